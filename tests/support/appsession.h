// The built program end to end, as a user meets it: the helpers every end-to-end test program
// shares. The program runs as a process under the test X server and openbox, driven with real
// input (XTest clicks and keys, xdotool typing); its windows, titles and child windows are read
// back from the server. The data sources are the demo of scripts/demo-db.sh (SQLite) and the test
// PostgreSQL and MariaDB servers. Each test program includes this header once.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/shell.h"
#include "support/xharness.h"

namespace appsession {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path SourceDir = fs::path(__FILE__).parent_path().parent_path().parent_path();

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls cond every 10 ms until it holds or the time is up; returns cond().
template <class F> bool Eventually(F cond, int timeoutMs = 5000) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (Clock::now() > end)
      return cond();
    Sleep(10);
  }
  return true;
}

inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// --- the test's ODBC world --------------------------------------------------------------------

// A TCP server on 127.0.0.1 that accepts connections and never says a word: a client that waits
// for its greeting waits for ever.
class TSilentServer {
public:
  TSilentServer() {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(FSocket, 16) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      std::abort();
    Port = std::to_string(ntohs(address.sin_port));
    // The accepted connections stay open, unanswered, until the test process ends.
    std::thread([socket = FSocket] {
      for (;;)
        accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
    }).detach();
  }
  std::string Port;

private:
  int FSocket = -1;
};

struct TPg {
  std::string Host, Port, User, Db;
};

inline TPg Pg() {
  auto get = [](const char *name) {
    const char *v = std::getenv(name);
    return std::string(v ? v : "");
  };
  TPg pg{get("ORVA_PG_HOST"), get("ORVA_PG_PORT"), get("ORVA_PG_USER"), get("ORVA_PG_DB")};
  if (pg.Port.empty()) {
    ADD_FAILURE() << "no test PostgreSQL server (run under scripts/services.sh)";
    std::abort();
  }
  return pg;
}

// The test MariaDB server (ORVA_MARIA_*); a missing server ends the test run.
inline TPg Maria() {
  auto get = [](const char *name) {
    const char *v = std::getenv(name);
    return std::string(v ? v : "");
  };
  TPg maria{get("ORVA_MARIA_HOST"), get("ORVA_MARIA_PORT"), get("ORVA_MARIA_USER"),
            get("ORVA_MARIA_DB")};
  if (maria.Port.empty()) {
    ADD_FAILURE() << "no test MariaDB server (run under scripts/services.sh)";
    std::abort();
  }
  return maria;
}

constexpr const char *DemoDsn = "ORVA demo";
constexpr const char *PgDsn = "e2e postgres";
// A PostgreSQL source whose server accepts and never answers.
constexpr const char *SilentDsn = "e2e silent";
constexpr const char *MariaDsn = "e2e mariadb";
// Values beyond ASCII (in UTF-8) that the MariaDB cases read back, in their table's order.
const char *const MariaNames[] = {"Gr\xC3\xB6\xC3\x9F"
                                  "e \xC5\x91 \xE2\x82\xAC",
                                  "caf\xC3\xA9 \xF0\x9F\x98\x80"};

// The demo folder written by the project's own script, with a user configuration that holds a
// PostgreSQL source of the test server: the private odbc.ini must carry it beside the demo.
struct TOdbcWorld {
  fs::path Dir;
  std::map<std::string, std::string> Env;

  TSilentServer Silent;

  TOdbcWorld() {
    char name[] = "/tmp/orva-e2e.XXXXXX";
    Dir = mkdtemp(name);
    TPg pg = Pg();
    TPg maria = Maria();
    std::ofstream(Dir / "user-odbc.ini")
        << "[" << PgDsn << "]\nDriver=PostgreSQL Unicode\nServername=" << pg.Host
        << "\nPort=" << pg.Port << "\nDatabase=" << pg.Db << "\nUsername=" << pg.User
        << "\nUseDeclareFetch=1\n\n[" << MariaDsn
        << "]\nDriver=MariaDB Unicode\nServer=" << maria.Host << "\nPort=" << maria.Port
        << "\nDatabase=" << maria.Db << "\n\n[" << SilentDsn
        << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << Silent.Port
        << "\nDatabase=" << pg.Db << "\nUsername=" << pg.User << "\n";
    std::string out = RunCommand("ODBCINI='" + (Dir / "user-odbc.ini").string() + "' '" +
                                 (SourceDir / "scripts/demo-db.sh").string() + "' '" +
                                 (Dir / "demo").string() + "'");
    for (const std::string &line : Lines(out)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos)
        Env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // The server field of driver mode names the host; the port comes from libpq's variable.
    Env["PGPORT"] = pg.Port;
    // ... and that of the MariaDB client library.
    Env["MYSQL_TCP_PORT"] = maria.Port;
    // A data source picked in the form connects with the form's user name, "root" at start.
    RunCommand("psql -q -h " + pg.Host + " -p " + pg.Port + " -U " + pg.User + " -d " + pg.Db +
               " -c 'CREATE ROLE root LOGIN' >/dev/null 2>&1");
    std::string rows;
    for (size_t i = 0; i < std::size(MariaNames); ++i)
      rows +=
          std::string(i ? ", " : "") + "(" + std::to_string(i + 1) + ", '" + MariaNames[i] + "')";
    RunCommand("mariadb --no-defaults --default-character-set=utf8mb4 -h " + maria.Host + " -P " +
               maria.Port + " -u " + maria.User + " " + maria.Db +
               " -e \"CREATE USER IF NOT EXISTS root; GRANT ALL ON " + maria.Db +
               ".* TO root; CREATE TABLE IF NOT EXISTS e2e_names (n INTEGER, label VARCHAR(20)); "
               // Test programs start side by side: the table is filled under a lock, so that
               // two fillings never add up.
               "LOCK TABLES e2e_names WRITE; DELETE FROM e2e_names; INSERT INTO e2e_names VALUES " +
               rows + "; UNLOCK TABLES\"");
  }
  ~TOdbcWorld() {
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }
  std::string DemoFile() const { return (Dir / "demo" / "demo.sqlite").string(); }
  // "NAME=value ..." for a shell command that must see the same configuration.
  std::string ShellEnv() const {
    std::string s;
    for (const auto &[k, v] : Env)
      s += k + "='" + v + "' ";
    return s;
  }
};

inline TOdbcWorld &World() {
  static TOdbcWorld world;
  return world;
}

// The 1-based place of the name among the lines odbcinst prints as "[name]".
inline int ListPosition(const std::string &odbcinstArgs, const std::string &name) {
  auto lines = Lines(RunCommand(World().ShellEnv() + "odbcinst " + odbcinstArgs));
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == "[" + name + "]")
      return static_cast<int>(i) + 1;
  ADD_FAILURE() << name << " is not listed by odbcinst " << odbcinstArgs;
  return 1;
}

// --- the program as a process -----------------------------------------------------------------

class TProgram {
public:
  // extraEnv: variables set for the program on top of the test's ODBC world.
  // The program's own files (configuration, history, editor texts) go to a fresh home folder of
  // its own, unless extraEnv names the folders.
  explicit TProgram(std::vector<std::string> args = {},
                    const std::map<std::string, std::string> &extraEnv = {}) {
    char home[] = "/tmp/orva-e2e-home.XXXXXX";
    FHome = mkdtemp(home);
    int out[2];
    if (pipe(out) != 0)
      std::abort();
    FPid = fork();
    if (FPid == 0) {
      dup2(out[1], 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      close(out[0]);
      close(out[1]);
      for (const auto &[k, v] : World().Env)
        setenv(k.c_str(), v.c_str(), 1);
      setenv("HOME", FHome.c_str(), 1);
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("XDG_STATE_HOME");
      for (const auto &[k, v] : extraEnv)
        setenv(k.c_str(), v.c_str(), 1);
      std::vector<char *> argv{const_cast<char *>(ORVASQL_PATH)};
      for (auto &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(ORVASQL_PATH, argv.data());
      _exit(127);
    }
    close(out[1]);
    FOut = out[0];
    fcntl(FOut, F_SETFL, O_NONBLOCK);
  }
  ~TProgram() {
    if (FPid > 0 && !FExited) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
    std::error_code ignored;
    fs::remove_all(FHome, ignored);
  }

  // Everything written to standard output so far.
  const std::string &Output() {
    char buffer[4096];
    ssize_t n;
    while ((n = read(FOut, buffer, sizeof buffer)) > 0)
      FText.append(buffer, n);
    return FText;
  }
  // What was written since the last call.
  std::string NewOutput() {
    Output();
    std::string fresh = FText.substr(FTaken);
    FTaken = FText.size();
    return fresh;
  }
  bool WaitOutput(const std::string &text, int timeoutMs = 5000) {
    return Eventually([&] { return Output().find(text, FTaken) != std::string::npos; }, timeoutMs);
  }
  bool Running() {
    if (FExited)
      return false;
    int status;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      FExited = true;
      FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return !FExited;
  }
  pid_t Pid() const { return FPid; }
  // The exit code, or -1 when the program is still running after the time.
  int WaitExit(int timeoutMs = 5000) {
    Eventually([&] { return !Running(); }, timeoutMs);
    return FExited ? FExitCode : -1;
  }

private:
  fs::path FHome;
  pid_t FPid = -1;
  int FOut = -1;
  std::string FText;
  size_t FTaken = 0;
  bool FExited = false;
  int FExitCode = -1;
};

// --- windows on the server, seen as another client sees them ----------------------------------

inline std::string Title(Window w) { return ReadProperty(w, "WM_NAME"); }

// The managed client windows, in the order the window manager lists them (oldest first).
inline std::vector<Window> ClientWindows() {
  std::string bytes = ReadProperty(DefaultRootWindow(Peer()), "_NET_CLIENT_LIST");
  std::vector<Window> windows;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t id = 0;
    for (int b = 0; b < 4; ++b)
      id |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + b])) << (8 * b);
    windows.push_back(id);
  }
  return windows;
}

inline bool Shown(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(Peer(), w, &a) && a.map_state == IsViewable;
}

// The viewable client windows whose title starts with the prefix.
inline std::vector<Window> WindowsTitled(const std::string &prefix) {
  std::vector<Window> found;
  for (Window w : ClientWindows())
    if (Title(w).rfind(prefix, 0) == 0 && Shown(w))
      found.push_back(w);
  return found;
}

// Waits for the count-th viewable window with the title prefix; 0 when it does not come.
inline Window WaitWindow(const std::string &prefix, size_t count = 1, int timeoutMs = 5000) {
  std::vector<Window> found;
  Eventually(
      [&] {
        found = WindowsTitled(prefix);
        return found.size() >= count;
      },
      timeoutMs);
  return found.size() >= count ? found[count - 1] : 0;
}

inline bool WaitTitle(Window w, const std::string &title, int timeoutMs = 5000) {
  return Eventually([&] { return Title(w) == title; }, timeoutMs);
}

// A block of the window's pixels as the server holds them (the program is another process, so
// there is no toolkit connection of our own to synchronise first).
inline std::vector<unsigned long> Pixels(Window w, int x, int y, int width, int height) {
  std::vector<unsigned long> pixels;
  XImage *image = XGetImage(Peer(), w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image)
    return pixels;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      pixels.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return pixels;
}

// Writes the window as a PPM file (a 24-bit TrueColor visual, as the test server has).
inline void SavePPM(Window w, const std::string &path) {
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), w, &a);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << a.width << " " << a.height << "\n255\n";
  for (unsigned long p : Pixels(w, 0, 0, a.width, a.height)) {
    char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

struct TRect {
  int X, Y, W, H;
  bool operator==(const TRect &o) const { return X == o.X && Y == o.Y && W == o.W && H == o.H; }
};
inline std::ostream &operator<<(std::ostream &out, const TRect &r) {
  return out << "(" << r.X << "," << r.Y << " " << r.W << "x" << r.H << ")";
}

// The mapped child windows of a form's window: one per visible widget.
inline std::vector<TRect> MappedChildren(Window w) {
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<TRect> rects;
  XQueryTree(Peer(), w, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(Peer(), children[i], &a) && a.map_state == IsViewable)
      rects.push_back({a.x, a.y, a.width, a.height});
  }
  if (children)
    XFree(children);
  return rects;
}

inline bool HasChildAt(Window w, int x, int y) {
  for (const TRect &r : MappedChildren(w))
    if (r.X == x && r.Y == y)
      return true;
  return false;
}

inline TRect ChildAt(Window w, int x, int y) {
  for (const TRect &r : MappedChildren(w))
    if (r.X == x && r.Y == y)
      return r;
  return {0, 0, 0, 0};
}

// The query window's status bar: the mapped child at its left edge that ends at its bottom.
inline TRect StatusBarOf(Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), w, &a);
  for (const TRect &r : MappedChildren(w))
    if (r.X == 0 && r.Y + r.H == a.height && r.W == a.width)
      return r;
  return {0, 0, 0, 0};
}

// The mapped child window of w at (x, y) as a window id, or 0.
inline Window ChildWindowAt(Window w, int x, int y) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  XQueryTree(Peer(), w, &root, &parent, &children, &count);
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(Peer(), children[i], &a) && a.map_state == IsViewable && a.x == x &&
        a.y == y)
      found = children[i];
  }
  if (children)
    XFree(children);
  return found;
}

inline std::string Clipboard() { return RunCommand("xclip -o -selection clipboard"); }

// Raises and focuses the window through the window manager, as a click on its frame would.
inline void Activate(Window w) {
  RunCommand("xdotool windowactivate --sync " + std::to_string(w) + " >/dev/null 2>&1");
  Eventually([&] {
    Window focus;
    int revert;
    XGetInputFocus(Peer(), &focus, &revert);
    return focus == w;
  });
}

// A click at a point of the window (window coordinates).
inline void ClickAt(Window w, int x, int y) {
  int rx, ry;
  WindowRootPosition(w, rx, ry);
  FakeClick(rx + x, ry + y);
  Sleep(30);
}

// Types ASCII text into whatever has the focus, through xdotool.
inline void Type(const std::string &text) {
  std::string quoted;
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  RunCommand("xdotool type --delay 1 -- '" + quoted + "'");
}

inline void Key(KeySym key, unsigned modifiers = 0) {
  TypeKey(key, modifiers);
  Sleep(20);
}

// Closes a message box with its own key (Escape) and waits until it is gone.
inline void CloseBox(Window box) {
  Activate(box);
  Key(XK_Escape);
  Eventually([&] { return !Shown(box); });
}

// --- the forms' geometry (pixels of the form's client area) -----------------------------------

// Selection form: input widgets at x 10, y 30 + 50 per row; buttons at x 230.
constexpr int RowY(int row) { return 30 + 50 * row; }
enum { ROW_MODE, ROW_SOURCE, ROW_SERVER, ROW_DATABASE, ROW_USER, ROW_PASSWORD };
constexpr int CONNECT_X = 275, CONNECT_Y = 40, CANCEL_Y = 70;

// Picks item n (1-based) of the choice list in the row: opens it with a click, goes to the top
// with Home and down with Down, and chooses with Return.
inline void PickChoice(Window form, int row, int n) {
  // The drop-down list: an unmanaged window as wide as the choice list, mapped below it.
  auto popupShown = [] {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool shown = false;
    XQueryTree(Peer(), DefaultRootWindow(Peer()), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !shown; ++i) {
      XWindowAttributes a;
      shown = XGetWindowAttributes(Peer(), children[i], &a) && a.map_state == IsViewable &&
              a.override_redirect && a.width == 200;
    }
    if (children)
      XFree(children);
    return shown;
  };
  ClickAt(form, 100, RowY(row) + 8);
  EXPECT_TRUE(Eventually(popupShown)) << "the list of row " << row << " did not drop down";
  Key(XK_Home);
  for (int i = 1; i < n; ++i)
    Key(XK_Down);
  Key(XK_Return);
  EXPECT_TRUE(Eventually([&] { return !popupShown(); })) << "the list of row " << row << " stayed";
  Sleep(50);
}

// Replaces the text of the edit in the row with the given text.
inline void SetEditText(Window form, int row, const std::string &text) {
  ClickAt(form, 100, RowY(row) + 8);
  Key(XK_End);
  Key(XK_Home, ShiftMask);
  Key(XK_Delete);
  Type(text);
}

inline void SetDriverMode(Window form, bool on) { PickChoice(form, ROW_MODE, on ? 2 : 1); }

// Query form: memo at (1, 1) 70 high, grid from y 74.
constexpr int MEMO_Y = 1, GRID_Y = 74;

// Connects to the demo source from the selection form and returns the n-th query form.
inline Window ConnectDemo(Window selForm, size_t n = 1) {
  Activate(selForm);
  PickChoice(selForm, ROW_SOURCE, ListPosition("-q -s", DemoDsn));
  ClickAt(selForm, CONNECT_X, CONNECT_Y);
  return WaitWindow("SQL query", n);
}

// Types the statement into the query form's memo and presses F9.
inline void RunSql(Window queryForm, const std::string &sql) {
  Activate(queryForm);
  ClickAt(queryForm, 100, MEMO_Y + 30);
  Type(sql);
  Key(XK_F9);
}

// Clears the query form's memo, types the statement and runs it.
inline void ReplaceSqlAndRun(Window query, const std::string &sql) {
  ClickAt(query, 100, MEMO_Y + 30);
  Key(XK_Home, ControlMask);
  Key(XK_End, ControlMask | ShiftMask);
  Key(XK_Delete);
  Type(sql);
  Key(XK_F9);
}

// Drags the slider of the grid's vertical bar to the bottom, clicks the first row shown there
// and presses PgDn: the focus is on the last row.
inline void GoToLastRow(Window query) {
  Window grid = ChildWindowAt(query, 1, GRID_Y);
  ASSERT_NE(grid, 0u);
  TRect bar{0, 0, 0, 0};
  for (const TRect &r : MappedChildren(grid))
    if (r.H > r.W)
      bar = r;
  ASSERT_GT(bar.H, 0) << "no vertical scroll bar";
  int gx, gy;
  WindowRootPosition(grid, gx, gy);
  FakeMotion(gx + bar.X + bar.W / 2, gy + bar.Y + bar.W + 3);
  FakeButton(1, true);
  for (int y = bar.W + 3; y <= bar.H + 40; y += 20) {
    FakeMotion(gx + bar.X + bar.W / 2, gy + bar.Y + y);
    Sleep(10);
  }
  FakeButton(1, false);
  ClickAt(grid, 20, 40);
  Key(XK_Next);
}

// Covers the top of the form (the query form's memo, the selection form's first row) with a red
// window of another client, takes it away again, and waits until the text there is painted back
// into the exposed area.
inline bool CoveredTopIsRepainted(Window query) {
  int mx, my;
  WindowRootPosition(query, mx, my);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0xFF0000;
  Window cover =
      XCreateWindow(Peer(), DefaultRootWindow(Peer()), mx, my, 300, 60, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(Peer(), cover);
  XSync(Peer(), False);
  Sleep(50);
  XDestroyWindow(Peer(), cover);
  XSync(Peer(), False);
  return Eventually(
      [&] {
        auto pixels = Pixels(query, 4, 4, 250, 16);
        return std::count(pixels.begin(), pixels.end(), 0xFF0000ul) == 0 &&
               std::any_of(pixels.begin(), pixels.end(),
                           [](unsigned long p) { return (p & 0xFF) < 0x80; });
      },
      2000);
}

// The program started and its selection form on screen.
struct TSession {
  TProgram App;
  Window SelForm = 0;
  explicit TSession(std::vector<std::string> args = {},
                    const std::map<std::string, std::string> &extraEnv = {})
      : App(std::move(args), extraEnv) {
    SelForm = WaitWindow("Select ODBC database");
    EXPECT_NE(SelForm, 0u) << "the selection form did not appear";
  }
};

// The program's windows come and go while we look at them: a window destroyed between listing
// and asking is simply not there any more.
inline int IgnoreXErrors(Display *, XErrorEvent *) { return 0; }

class App : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    XSetErrorHandler(IgnoreXErrors);
    World();
  }
};

// A generated result far bigger than the demo's tables, made by the database itself.
inline std::string ManyRows(int n) {
  return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
         std::to_string(n) + ") SELECT i, 'row ' || i AS label FROM n";
}

inline bool StartsWith(const std::string &text, const std::string &prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The number at the start of a title like "1234 rows (...)".
inline long LeadingNumber(const std::string &title) {
  return std::strtol(title.c_str(), nullptr, 10);
}

// A generated result on each driver: a recursive CTE on SQLite, generate_series on PostgreSQL.
struct TBigResult {
  const char *Source;
  std::string Sql;
};

inline std::vector<TBigResult> BigResults(int rows) {
  return {{DemoDsn, ManyRows(rows)},
          {PgDsn, "SELECT i, 'row ' || i AS label FROM generate_series(1, " + std::to_string(rows) +
                      ") AS i"}};
}

// Rows that never end, on both drivers: a fetch of it only ends when it is stopped, however fast
// the machine is. (PostgreSQL evaluates the recursion as rows are asked for, and the test source
// reads through a cursor.)
const std::string EndlessRows = "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL "
                                "SELECT i+1 FROM n) SELECT i, 'row ' || i AS label FROM n";

// A statement that never returns on its own, per data source: it only ends when cancelled.
const std::map<std::string, std::string> EndlessStatement = {
    {DemoDsn, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) "
              "SELECT count(*) AS c FROM n"},
    {PgDsn, "SELECT pg_sleep(3600) AS slept"},
    {MariaDsn, "SELECT SLEEP(60) AS slept"},
};

// Rows that come slowly and never end: the database works through millions of steps between two
// of them, so that a thousand rows would take far longer than any test.
const std::string SlowEndlessRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) SELECT i FROM n "
    "WHERE i % 3000000 = 0";

// The row count of a progress title, or -1 for any other title.
inline long ProgressRows(const std::string &title) {
  std::smatch m;
  static const std::regex progress("Fetching records\\.\\.\\. ([0-9]+) rows");
  return std::regex_match(title, m, progress) ? std::stol(m[1]) : -1;
}

// Continues a stopped process when the test ends, however it ends.
struct TStoppedProcess {
  pid_t Pid;
  explicit TStoppedProcess(pid_t pid) : Pid(pid) { kill(Pid, SIGSTOP); }
  ~TStoppedProcess() { Resume(); }
  void Resume() { kill(Pid, SIGCONT); }
};

// Configuration and state folders that outlive one session of the program.
struct TXdgFolders {
  TTempDir Folder;
  const fs::path &Dir = Folder.Path;
  std::map<std::string, std::string> Env() const {
    return {{"XDG_CONFIG_HOME", (Dir / "config").string()},
            {"XDG_STATE_HOME", (Dir / "state").string()}};
  }
  fs::path Config() const { return Dir / "config/orvasql/orvasql.conf"; }
};

// Gives the query form's memo the focus with a click and puts the cursor at the start of the text.
// The window manager looks at a click before it passes it on: keys sent at once would overtake it.
inline void FocusMemoAtTheStart(Window query) {
  ClickAt(query, 30, MEMO_Y + 5);
  Sleep(200);
  Key(XK_Home, ControlMask);
}

// The pixels of the area that differ from its most frequent one (the background).
inline size_t Ink(const std::vector<unsigned long> &pixels) {
  std::map<unsigned long, size_t> counts;
  for (unsigned long p : pixels)
    ++counts[p];
  size_t most = 0;
  for (const auto &[pixel, count] : counts)
    most = std::max(most, count);
  return pixels.size() - most;
}

// 3,000,000 rows made by the database, after which it looks on for ever without another row: the
// fetch of them ends only when it is stopped, however fast the machine is.
inline std::string EndlessAfter(int rows) {
  return "WITH RECURSIVE n(i) AS (SELECT CAST(1 AS BIGINT) UNION ALL SELECT i+1 FROM n) "
         "SELECT i, 'row ' || i AS label FROM n WHERE i <= " +
         std::to_string(rows);
}

constexpr int ThreeMillion = 3000000;

// The query form's grid cells below its first rows, left of the vertical bar.
inline std::vector<unsigned long> GridBody(Window query) {
  Window grid = ChildWindowAt(query, 1, GRID_Y);
  return grid ? Pixels(grid, 4, 50, 300, 150) : std::vector<unsigned long>();
}

// Whether the pixels hold dark ones: text drawn on the white cells.
inline bool HasText(const std::vector<unsigned long> &pixels) {
  return std::any_of(pixels.begin(), pixels.end(), [](unsigned long p) {
    return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
  });
}

inline bool Fetching(Window query) { return StartsWith(Title(query), "Fetching records... "); }

// The message box's picture: what it shows for the value.
inline std::vector<unsigned long> BoxPixels(Window box) {
  XWindowAttributes a;
  XGetWindowAttributes(Peer(), box, &a);
  return Pixels(box, 0, 0, a.width, a.height);
}

// F4 on the focused cell: the box's title and picture, closed again.
inline std::pair<std::string, std::vector<unsigned long>> FieldBox(Window query) {
  Key(XK_F4);
  Window box = WaitWindow("Field: ");
  if (!box)
    return {};
  // Mapped is not yet painted: the picture is taken once its text is there.
  Eventually([&] { return HasText(BoxPixels(box)); });
  Sleep(100);
  auto shown = std::make_pair(Title(box), BoxPixels(box));
  CloseBox(box);
  Activate(query);
  return shown;
}
// Types the path into the path dialog titled so, in place of what it offers, and accepts it;
// the dialog, or 0 when it did not appear.
inline Window AnswerPathDialog(const std::string &title, const std::string &path) {
  Window dialog = WaitWindow(title);
  EXPECT_NE(dialog, 0u) << "no path dialog " << title;
  if (!dialog)
    return 0;
  Activate(dialog);
  Key(XK_End);
  Key(XK_Home, ShiftMask);
  Key(XK_Delete);
  Type(path);
  Key(XK_Return);
  return dialog;
}

} // namespace appsession
