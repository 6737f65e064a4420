// Start-up and query benchmark of the program on the current X server (with a window manager).
//
//   startbench start ORVASQL [RUNS]   time from fork to the first window mapped and painted, for
//                                     ORVA SQL's selection form, xmessage and xterm, in RUNS
//                                     rounds of one run each (the order rotating from round to
//                                     round); prints a table of the median and minimum of each
//                                     and the medians of the per-round ratios of ORVA SQL's time
//                                     to each peer's and to the faster peer's of that round.
//   startbench f9 ORVASQL DSN SQL ROWS [RUNS]
//                                     time from the F9 key press to the title "ROWS rows (DSN)"
//                                     and the grid painted with the result.
//   startbench first ORVASQL BASELINE PAIRS (DSN ROWS SQL)...
//                                     time from the F9 key press to the first screen of rows
//                                     painted in the grid and to the title "ROWS rows (DSN)",
//                                     for ORVASQL and for an earlier build of it (BASELINE), a
//                                     fresh process per run, in PAIRS pairs of one run each (the
//                                     order alternating from pair to pair), for each query; prints
//                                     a table of the medians and of the median per-pair ratio of
//                                     the final titles' times.
//   startbench copy ORVASQL PAIRS (DSN ROWS SQL)...
//                                     time to copy a whole result out of the program: with the
//                                     rows shown (the title "ROWS rows (DSN)"), Ctrl+A, then from
//                                     the Ctrl+C key press until `xclip -o` has written every row
//                                     to a file; against isql running the same query on the same
//                                     data source and writing its rows (tab-separated) to a file,
//                                     the whole process. A fresh program per run, in PAIRS pairs
//                                     (the order alternating); prints the medians and the median
//                                     per-pair ratio.
//
// "Painted" means: the window's pixels, read back from the server, hold at least two colours (a
// window that shows only its background, or the solid root behind a window without one, has
// one; scripts/bench-start.sh makes the root solid). The same test is used for every program,
// so the comparison is fair whatever each program draws first.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchutil.h"

namespace {

Display *Dpy = nullptr;

std::string WindowTitle(Window w) {
  std::string title;
  XTextProperty property;
  if (XGetWMName(Dpy, w, &property) && property.value) {
    title.assign(reinterpret_cast<char *>(property.value), property.nitems);
    XFree(property.value);
  }
  return title;
}

std::vector<Window> ClientWindows() {
  Atom list = XInternAtom(Dpy, "_NET_CLIENT_LIST", False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char *data = nullptr;
  std::vector<Window> windows;
  if (XGetWindowProperty(Dpy, DefaultRootWindow(Dpy), list, 0, 4096, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    auto *ids = reinterpret_cast<Window *>(data);
    windows.assign(ids, ids + count);
    XFree(data);
  }
  return windows;
}

bool Shown(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(Dpy, w, &a) && a.map_state == IsViewable;
}

// Distinct colours in a region of the window, counted up to limit.
size_t Colours(Window w, int x, int y, int width, int height, size_t limit) {
  XImage *image = XGetImage(Dpy, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image)
    return 0;
  std::set<unsigned long> seen;
  for (int j = 0; j < height && seen.size() < limit; ++j)
    for (int i = 0; i < width && seen.size() < limit; ++i)
      seen.insert(XGetPixel(image, i, j));
  XDestroyImage(image);
  return seen.size();
}

bool Painted(Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(Dpy, w, &a) || a.map_state != IsViewable)
    return false;
  return Colours(w, 0, 0, a.width, a.height, 2) >= 2;
}

// A viewable client window that was not there before (and has the title prefix, when given).
Window NewWindow(const std::set<Window> &before, const std::string &prefix) {
  for (Window w : ClientWindows())
    if (!before.count(w) && Shown(w) && WindowTitle(w).rfind(prefix, 0) == 0)
      return w;
  return 0;
}

std::set<Window> CurrentWindows() {
  auto list = ClientWindows();
  return {list.begin(), list.end()};
}

// The program's own files (configuration, history, the editor's text) go to a folder of the
// benchmark's, emptied before every run: a run must not start with the text the last one typed.
std::string UserFolder;

void FreshUserFiles() {
  if (UserFolder.empty()) {
    char folder[] = "/tmp/startbench-home.XXXXXX";
    if (!mkdtemp(folder))
      Fail("cannot make a folder for the program's files");
    UserFolder = folder;
    setenv("XDG_STATE_HOME", (UserFolder + "/state").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (UserFolder + "/config").c_str(), 1);
  }
  std::filesystem::remove_all(UserFolder + "/state");
  std::filesystem::remove_all(UserFolder + "/config");
}

pid_t Spawn(const std::vector<std::string> &args) {
  FreshUserFiles();
  // The child's freopen would otherwise write our buffered lines a second time.
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char *> argv;
    for (const auto &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Polls the condition every half millisecond; false after ten seconds.
template <class F> bool WaitFor(F cond) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!cond()) {
    if (Clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// Milliseconds from fork to the first new window mapped and painted; negative on a time-out.
double TimeStart(const std::vector<std::string> &args, const std::string &titlePrefix) {
  auto before = CurrentWindows();
  auto start = Clock::now();
  pid_t pid = Spawn(args);
  Window w = 0;
  bool ok = WaitFor([&] { return (w = NewWindow(before, titlePrefix)) != 0; }) &&
            WaitFor([&] { return Painted(w); });
  double ms = ok ? MsSince(start) : -1;
  Stop(pid);
  // The next run starts with the window gone, so that it cannot be mistaken for the new one.
  WaitFor([&] { return !CurrentWindows().count(w); });
  return ms;
}

double Min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

struct TProgramCase {
  const char *Name;
  std::vector<std::string> Args;
  std::string Title;
};

// Each round starts every program once, beginning one program later than the round before, so
// that a stretch of a busy machine slows all three alike; times[c][round] in milliseconds.
bool RunRounds(const std::vector<TProgramCase> &cases, int runs,
               std::vector<std::vector<double>> &times) {
  times.assign(cases.size(), {});
  for (const auto &c : cases)
    TimeStart(c.Args, c.Title); // warm the caches once
  for (int round = 0; round < runs; ++round)
    for (size_t k = 0; k < cases.size(); ++k) {
      const size_t c = (round + k) % cases.size();
      const double ms = TimeStart(cases[c].Args, cases[c].Title);
      if (ms < 0) {
        std::fprintf(stderr, "startbench: %s showed no painted window\n", cases[c].Name);
        return false;
      }
      times[c].push_back(ms);
    }
  return true;
}

// The median over the rounds of the first program's time divided by the faster of the peers.
double MedianRoundRatio(const std::vector<std::vector<double>> &times,
                        const std::vector<size_t> &peers) {
  std::vector<double> ratios;
  for (size_t round = 0; round < times[0].size(); ++round) {
    double best = times[peers[0]][round];
    for (size_t peer : peers)
      best = std::min(best, times[peer][round]);
    ratios.push_back(times[0][round] / best);
  }
  return Median(ratios);
}

int BenchStart(const std::string &orvasql, int runs) {
  const std::vector<TProgramCase> cases = {
      {"orvasql", {orvasql}, "Select ODBC database"},
      {"xmessage", {"xmessage", "ORVA SQL start-up benchmark"}, ""},
      {"xterm", {"xterm", "-e", "sleep", "30"}, ""},
  };
  std::vector<std::vector<double>> times;
  if (!RunRounds(cases, runs, times))
    return 1;
  const TTable table(
      {{"program", "", -10}, {"median", "ms", 8}, {"min", "ms", 8}, {"rounds", "", 6}});
  table.PrintHeader();
  for (size_t c = 0; c < cases.size(); ++c)
    table.PrintRow(
        {cases[c].Name, Fixed(Median(times[c]), 1), Fixed(Min(times[c]), 1), std::to_string(runs)});
  std::printf("per-round ratios, medians: orvasql/xmessage %.2f, orvasql/xterm %.2f, "
              "orvasql/min(xmessage, xterm) %.2f (target <= 1.5)\n",
              MedianRoundRatio(times, {1}), MedianRoundRatio(times, {2}),
              MedianRoundRatio(times, {1, 2}));
  return 0;
}

void PressKey(KeySym key, KeySym modifier = NoSymbol) {
  KeyCode code = XKeysymToKeycode(Dpy, key);
  KeyCode held = modifier == NoSymbol ? 0 : XKeysymToKeycode(Dpy, modifier);
  if (held)
    XTestFakeKeyEvent(Dpy, held, True, CurrentTime);
  XTestFakeKeyEvent(Dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(Dpy, code, False, CurrentTime);
  if (held)
    XTestFakeKeyEvent(Dpy, held, False, CurrentTime);
  XFlush(Dpy);
}

void Focus(Window w) {
  XSetInputFocus(Dpy, w, RevertToParent, CurrentTime);
  XSync(Dpy, False);
}

// The grid is the child window of the query form that starts below the memo.
Window GridWindow(Window form) {
  Window root, parent, *children = nullptr, grid = 0;
  unsigned count = 0;
  XQueryTree(Dpy, form, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(Dpy, children[i], &a) && a.map_state == IsViewable && a.y > 50)
      grid = children[i];
  }
  if (children)
    XFree(children);
  return grid;
}

int BenchF9(const std::string &orvasql, const std::string &dsn, const std::string &sql,
            const std::string &rows, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto before = CurrentWindows();
    pid_t pid = Spawn({orvasql, dsn});
    Window form = 0;
    if (!WaitFor([&] { return (form = NewWindow(before, "SQL query")) != 0; })) {
      std::fprintf(stderr, "startbench: no query form for %s\n", dsn.c_str());
      Stop(pid);
      return 1;
    }
    Focus(form);
    std::string typing = "xdotool type --delay 0 -- \"" + sql + "\"";
    if (std::system(typing.c_str()) != 0) {
      Stop(pid);
      return 1;
    }
    std::string title = rows + " rows (" + dsn + ")";
    auto start = Clock::now();
    PressKey(XK_F9);
    Window grid = 0;
    bool ok = WaitFor([&] { return WindowTitle(form) == title; }) && WaitFor([&] {
                grid = GridWindow(form);
                // Header and body text: many more colours than background and lines.
                return grid && Colours(grid, 0, 0, 200, 60, 6) >= 6;
              });
    double ms = MsSince(start);
    Stop(pid);
    if (!ok) {
      std::fprintf(stderr, "startbench: the title \"%s\" did not come (it is \"%s\")\n",
                   title.c_str(), WindowTitle(form).c_str());
      return 1;
    }
    times.push_back(ms);
    WaitFor([&] { return !CurrentWindows().count(form); });
  }
  std::printf(
      "F9 on %s rows: median %.1f ms   min %.1f ms   (%d runs, key press to painted grid)\n",
      rows.c_str(), Median(times), Min(times), runs);
  return 0;
}

// Whether the grid shows a whole first screen of rows: its last rows hold text (more colours
// than the background, the grid lines and the selection).
bool GridShowsAScreen(Window form) {
  Window grid = GridWindow(form);
  XWindowAttributes a;
  if (!grid || !XGetWindowAttributes(Dpy, grid, &a) || a.height < 120)
    return false;
  return Colours(grid, 4, a.height - 70, 140, 40, 3) >= 3;
}

struct TF9Times {
  double FirstRows = -1, FinalTitle = -1;
};

// One run in a fresh process: the query typed into the memo, then F9; false on a time-out.
bool TimeFirstRows(const std::string &orvasql, const std::string &dsn, const std::string &sql,
                   const std::string &rows, TF9Times &times) {
  auto before = CurrentWindows();
  pid_t pid = Spawn({orvasql, dsn});
  Window form = 0;
  if (!WaitFor([&] { return (form = NewWindow(before, "SQL query")) != 0; })) {
    Stop(pid);
    return false;
  }
  Focus(form);
  std::string typing = "xdotool type --delay 0 -- \"" + sql + "\"";
  if (std::system(typing.c_str()) != 0) {
    Stop(pid);
    return false;
  }
  const std::string title = rows + " rows (" + dsn + ")";
  times = TF9Times();
  auto start = Clock::now();
  PressKey(XK_F9);
  const auto end = start + std::chrono::seconds(120);
  while ((times.FirstRows < 0 || times.FinalTitle < 0) && Clock::now() < end) {
    if (times.FirstRows < 0 && GridShowsAScreen(form))
      times.FirstRows = MsSince(start);
    if (times.FinalTitle < 0 && WindowTitle(form) == title)
      times.FinalTitle = MsSince(start);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  Stop(pid);
  WaitFor([&] { return !CurrentWindows().count(form); });
  return times.FirstRows >= 0 && times.FinalTitle >= 0;
}

int BenchFirstRows(const std::string &orvasql, const std::string &baseline, int pairs,
                   const std::vector<std::string> &queries) {
  const TTable table({{"source", "", -16},
                      {"rows", "", 8},
                      {"first rows", "ms", 10},
                      {"final title", "ms", 11},
                      {"before: first", "ms", 13},
                      {"before: final", "ms", 13},
                      {"final/before", "", 12}});
  table.PrintHeader();
  for (size_t q = 0; q + 2 < queries.size(); q += 3) {
    const std::string &dsn = queries[q], &rows = queries[q + 1], &sql = queries[q + 2];
    std::vector<double> first, title, baseFirst, baseTitle;
    for (int pair = 0; pair < pairs; ++pair)
      for (int side = 0; side < 2; ++side) {
        const bool live = (pair + side) % 2 == 0;
        TF9Times t;
        if (!TimeFirstRows(live ? orvasql : baseline, dsn, sql, rows, t))
          Fail("no rows or no title \"" + rows + " rows (" + dsn + ")\" from " +
               (live ? orvasql : baseline));
        (live ? first : baseFirst).push_back(t.FirstRows);
        (live ? title : baseTitle).push_back(t.FinalTitle);
      }
    table.PrintRow({dsn, rows, Fixed(Median(first), 1), Fixed(Median(title), 1),
                    Fixed(Median(baseFirst), 1), Fixed(Median(baseTitle), 1),
                    Fixed(::MedianRoundRatio(title, baseTitle), 3)});
  }
  std::printf("medians of %d pairs; targets: first rows under 100 ms, final/before <= 1.05\n",
              pairs);
  return 0;
}

// The lines of a file, the last one counted also without a line break after it.
long FileLines(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file)
    return -1;
  long lines = 0;
  int last = '\n';
  for (int c; (c = std::fgetc(file)) != EOF; last = c)
    lines += c == '\n';
  std::fclose(file);
  return lines + (last != '\n');
}

// A click into the window at (x, y), which gives the widget there the focus; back once the
// server has handled it.
void ClickIn(Window w, int x, int y) {
  Window child;
  int rootX = 0, rootY = 0;
  XTranslateCoordinates(Dpy, w, DefaultRootWindow(Dpy), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(Dpy, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(Dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(Dpy, 1, False, CurrentTime);
  XSync(Dpy, False);
  // The window manager looks at a click before it passes it on.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// A fresh program shows the query's rows; then Ctrl+A and, timed, Ctrl+C and `xclip -o` writing
// the clipboard to the file. Milliseconds; negative when a step did not happen.
double TimeCopy(const std::string &orvasql, const std::string &dsn, const std::string &sql,
                const std::string &rows, const std::string &file) {
  auto before = CurrentWindows();
  pid_t pid = Spawn({orvasql, dsn});
  Window form = 0;
  const std::string typing = "xdotool type --delay 0 -- \"" + sql + "\"";
  const Atom clipboard = XInternAtom(Dpy, "CLIPBOARD", False);
  double ms = -1;
  if (WaitFor([&] { return (form = NewWindow(before, "SQL query")) != 0; }) &&
      (Focus(form), std::system(typing.c_str()) == 0) && (PressKey(XK_F9), true) &&
      WaitFor([&] { return WindowTitle(form) == rows + " rows (" + dsn + ")"; })) {
    ClickIn(GridWindow(form), 20, 30);
    PressKey(XK_a, XK_Control_L);
    const auto start = Clock::now();
    PressKey(XK_c, XK_Control_L);
    const std::string read = "xclip -o -selection clipboard >" + file;
    if (WaitFor([&] { return XGetSelectionOwner(Dpy, clipboard) != None; }) &&
        std::system(read.c_str()) == 0)
      ms = MsSince(start);
  }
  Stop(pid);
  WaitFor([&] { return !CurrentWindows().count(form); });
  return ms;
}

// isql on the data source, its tab-separated rows written to the file: the whole process.
double TimeIsql(const std::string &dsn, const std::string &sql, const std::string &file) {
  const std::string command = "echo \"" + sql + "\" | isql \"" + dsn + "\" -b -x0x09 >" + file;
  const auto start = Clock::now();
  return std::system(command.c_str()) == 0 ? MsSince(start) : -1;
}

int BenchCopy(const std::string &orvasql, int pairs, const std::vector<std::string> &queries) {
  const TTable table({{"source", "", -16},
                      {"rows", "", 8},
                      {"Ctrl+C to xclip done", "ms", 20},
                      {"isql to a file", "ms", 14},
                      {"copy/isql", "", 10}});
  table.PrintHeader();
  const std::string file = "/tmp/startbench-copy." + std::to_string(getpid());
  for (size_t q = 0; q + 2 < queries.size(); q += 3) {
    const std::string &dsn = queries[q], &rows = queries[q + 1], &sql = queries[q + 2];
    std::vector<double> copy, isql;
    for (int pair = 0; pair < pairs; ++pair)
      for (int side = 0; side < 2; ++side) {
        const bool ours = (pair + side) % 2 == 0;
        const double ms = ours ? TimeCopy(orvasql, dsn, sql, rows, file) : TimeIsql(dsn, sql, file);
        // The copy has no title line; isql's rows are all there as lines too, with its own.
        if (ms < 0 || FileLines(file) < std::atol(rows.c_str()))
          Fail(std::string(ours ? "the copy" : "isql") + " of \"" + sql + "\" on " + dsn +
               " did not give every row");
        (ours ? copy : isql).push_back(ms);
      }
    table.PrintRow({dsn, rows, Fixed(Median(copy), 1), Fixed(Median(isql), 1),
                    Fixed(::MedianRoundRatio(copy, isql), 3)});
  }
  std::remove(file.c_str());
  std::printf("medians of %d pairs; the copy starts from the rows already in the grid, isql "
              "connects, runs the query and fetches\n",
              pairs);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "startbench: cannot open the display\n");
    return 1;
  }
  // The program's windows come and go while they are looked at (the grid's window is destroyed
  // when it is hidden): a window gone between listing and asking is simply not there.
  XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
  // Whatever the mode, the program's files go away with the benchmark.
  std::atexit([] {
    if (!UserFolder.empty())
      std::filesystem::remove_all(UserFolder);
  });
  if (mode == "start" && argc >= 3)
    return BenchStart(argv[2], argc > 3 ? std::atoi(argv[3]) : 10);
  if (mode == "f9" && argc >= 6)
    return BenchF9(argv[2], argv[3], argv[4], argv[5], argc > 6 ? std::atoi(argv[6]) : 5);
  if (mode == "first" && argc >= 8)
    return BenchFirstRows(argv[2], argv[3], std::atoi(argv[4]),
                          std::vector<std::string>(argv + 5, argv + argc));
  if (mode == "copy" && argc >= 7)
    return BenchCopy(argv[2], std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  std::fprintf(stderr, "usage: startbench start ORVASQL [RUNS] | "
                       "startbench f9 ORVASQL DSN SQL ROWS [RUNS] | "
                       "startbench first ORVASQL BASELINE PAIRS (DSN ROWS SQL)... | "
                       "startbench copy ORVASQL PAIRS (DSN ROWS SQL)...\n");
  return 2;
}
