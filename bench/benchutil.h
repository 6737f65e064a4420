// Helpers shared by the benchmark programs: ending with a message, timing samples, the order
// statistics and tables they print, and the child processes they time (a fresh process per run,
// or a peer program).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Prints "<program>: <what>" on standard error and ends the program with status 1.
[[noreturn]] inline void Fail(const std::string &what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  std::exit(1);
}

// Milliseconds since the start.
inline double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Seconds(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double>(to - from).count();
}

// The middle sample, or the mean of the two middle ones. At least one sample.
inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// The median over the rounds of each round's time of one side divided by its time of the other,
// so that a round the machine ran slowly in slows both sides of its ratio.
inline double MedianRoundRatio(const std::vector<double> &times, const std::vector<double> &by) {
  std::vector<double> ratios;
  for (size_t r = 0; r < times.size(); ++r)
    ratios.push_back(times[r] / by[r]);
  return Median(ratios);
}

// Median, 90th percentile and maximum of samples; the percentile is the sample 90% of the way
// through the sorted samples (index 0.9 * (n - 1)). At least one sample.
struct TSampleStats {
  double Median, P90, Max;
};

inline TSampleStats Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {Median(samples), samples[static_cast<size_t>(0.9 * (samples.size() - 1))],
          samples.back()};
}

// The samples of one case on two sides, in milliseconds; the second side may have none.
struct TTWOSIDES {
  const char *Name;
  std::vector<double> Ms[2];
};

// A case's row: the count, median and 90th percentile of each side and the ratio of the
// percentiles (second / first), the name in nameWidth columns, times with the given decimals.
inline void PrintTwoSides(const TTWOSIDES &c, int nameWidth, int decimals) {
  const TSampleStats a = Summarize(c.Ms[0]);
  if (c.Ms[1].empty()) {
    std::printf("%-*s %5zu %8.*f %8.*f %5s %8s %8s %7s\n", nameWidth, c.Name, c.Ms[0].size(),
                decimals, a.Median, decimals, a.P90, "", "", "", "");
    return;
  }
  const TSampleStats b = Summarize(c.Ms[1]);
  std::printf("%-*s %5zu %8.*f %8.*f %5zu %8.*f %8.*f %7.2f\n", nameWidth, c.Name, c.Ms[0].size(),
              decimals, a.Median, decimals, a.P90, c.Ms[1].size(), decimals, b.Median, decimals,
              b.P90, a.P90 > 0 ? b.P90 / a.P90 : 0.0);
}

// The number with the given count of decimals.
inline std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// One column of a printed table: a negative width aligns it left (texts), a positive one right
// (figures), as in printf; the unit, when there is one, is printed in brackets under the name.
struct TColumn {
  std::string Name, Unit;
  int Width;
};

// A table printed line by line: the header once, then the rows as they are measured (also by
// child processes that print their rows into the same table).
class TTable {
public:
  explicit TTable(std::vector<TColumn> columns) : Columns(std::move(columns)) {}

  // The names, and a line with the units when any column has one.
  void PrintHeader() const {
    std::vector<std::string> names, units;
    bool anyUnit = false;
    for (const TColumn &c : Columns) {
      names.push_back(c.Name);
      units.push_back(c.Unit.empty() ? "" : "[" + c.Unit + "]");
      anyUnit = anyUnit || !c.Unit.empty();
    }
    PrintRow(names);
    if (anyUnit)
      PrintRow(units);
  }

  // One cell per column.
  void PrintRow(const std::vector<std::string> &cells) const {
    std::string line;
    for (size_t i = 0; i < Columns.size(); ++i) {
      // A negative field width pads on the right, as the column's width means.
      char cell[256];
      std::snprintf(cell, sizeof cell, "%s%*s", i ? " " : "", Columns[i].Width,
                    cells.at(i).c_str());
      line += cell;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

private:
  std::vector<TColumn> Columns;
};

// What a child process did: its standard output (when read), its wall time from the start to
// its end, and its peak resident size.
struct TProcessRun {
  std::string Output;
  double Seconds = 0;
  long PeakKiB = 0;
};

// Runs a program (searched in PATH like a shell does) with the arguments, a short input on its
// standard input, and its standard output read or thrown away, and waits for it. A program that
// does not end with status 0 ends the benchmark.
inline TProcessRun RunProcess(const std::vector<std::string> &args, bool readOutput,
                              const std::string &input = "") {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
    Fail("pipe: " + std::string(std::strerror(errno)));
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0)
    Fail("fork: " + std::string(std::strerror(errno)));
  if (pid == 0) {
    const int sink = readOutput ? out[1] : open("/dev/null", O_WRONLY);
    dup2(in[0], STDIN_FILENO);
    dup2(sink, STDOUT_FILENO);
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "%s: cannot start %s\n", program_invocation_short_name, argv[0]);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size()))
    Fail("cannot write the input of " + args[0]);
  close(in[1]);
  TProcessRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    run.Output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.Seconds = Seconds(start);
  run.PeakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string &a : args)
      command += (command.empty() ? "" : " ") + a;
    Fail(command + " failed");
  }
  return run;
}

// The main of a benchmark that measures each driver in a process of its own: "PROGRAM run DRIVER
// N" measures one (run(whether the driver is PostgreSQL's, N)); "PROGRAM N DRIVER..." starts such
// a process per driver, prints the table's header and their rows, then the targets.
inline int RunEachDriverInAProcess(int argc, char **argv, const TTable &table,
                                   void (*run)(bool postgres, int n), const char *usage,
                                   const char *targets) {
  if (argc == 4 && std::string(argv[1]) == "run") {
    run(std::string(argv[2]) == "postgres", std::max(1, std::atoi(argv[3])));
    return 0;
  }
  if (argc < 3)
    Fail(usage);
  table.PrintHeader();
  for (int i = 2; i < argc; ++i)
    std::fputs(RunProcess({argv[0], "run", argv[i], argv[1]}, true).Output.c_str(), stdout);
  std::printf("%s\n", targets);
  return 0;
}
