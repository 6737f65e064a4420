// Export benchmark in whole processes: batch mode writing the benchmark table as CSV to a file,
// against the limit (limitexport: bound arrays of SQL_C_CHAR on the same driver, the same bytes),
// unixODBC's isql writing the same rows to a file (delimited output, -d,) and the database's own
// client with its CSV output (sqlite3 -csv, psql --csv, mariadb --batch, which writes
// tab-separated rows). For each driver it builds the table of fetchtable.h, checks that batch
// mode and the limit write the same bytes, then runs PASSES passes that start each side once
// (their order rotating from pass to pass) and prints the medians of the wall times and peak
// resident sizes, and the medians of the per-pass ratios between the sides. Batch mode, the
// limit and isql connect with the driver's streaming option; batch mode runs twice per pass:
// with --output (temporary file, synced, then renamed) and with its standard output redirected
// to the file, as the others write. A second build of the program (BEFORE, another revision)
// joins the passes as sides of its own, so that both builds meet the same load.
// Usage: exportbench ORVASQL LIMITEXPORT PASSES ROWS [BEFORE_ORVASQL]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/fetchtable.h"
#include "core/halt.h"

namespace {

namespace fs = std::filesystem;

std::string Env(const char *name) {
  const char *value = std::getenv(name);
  if (!value)
    Fail(std::string(name) + " is not set (run through scripts/services.sh)");
  return value;
}

// A driver as each side reaches it.
struct TDriver {
  std::string Name;
  // Batch mode's connection options and isql's connection string.
  std::vector<std::string> Batch;
  // isql's and the limit's connection string.
  std::string Isql;
  // The native client's command, writing to standard output.
  std::vector<std::string> Native;
};

TDriver SqliteDriver(const std::string &file) {
  return {"sqlite",
          {"--driver", "SQLite3", "--database", file, "--options", "StepAPI=1"},
          "DRIVER={SQLite3};DATABASE=" + file + ";StepAPI=1",
          {"sqlite3", "-csv", "-header", file, FetchQuery}};
}

TDriver PgDriver() {
  const std::string host = Env("ORVA_PG_HOST"), port = Env("ORVA_PG_PORT"), db = Env("ORVA_PG_DB"),
                    user = Env("ORVA_PG_USER");
  const std::string streaming = "UseDeclareFetch=1;Fetch=10000";
  return {"postgres",
          {"--driver", "PostgreSQL Unicode", "--server", host, "--database", db, "--user", user,
           "--options", "PORT=" + port + ";" + streaming},
          "DRIVER={PostgreSQL Unicode};SERVER=" + host + ";PORT=" + port + ";DATABASE=" + db +
              ";UID=" + user + ";PWD=;" + streaming,
          {"psql", "-X", "-q", "--csv", "-h", host, "-p", port, "-U", user, "-d", db, "-c",
           FetchQuery}};
}

// The MariaDB driver of Debian 12 reads the whole result whatever its options; the flag that
// asks it not to is given all the same.
TDriver MariaDriver() {
  const std::string host = Env("ORVA_MARIA_HOST"), port = Env("ORVA_MARIA_PORT"),
                    db = Env("ORVA_MARIA_DB"), user = Env("ORVA_MARIA_USER");
  return {"mariadb",
          {"--driver", "MariaDB Unicode", "--server", host, "--database", db, "--user", user,
           "--options", "PORT=" + port + ";OPTION=1048576"},
          "DRIVER={MariaDB Unicode};SERVER=" + host + ";PORT=" + port + ";DATABASE=" + db +
              ";UID=" + user + ";PWD=;OPTION=1048576",
          {"mariadb", "--no-defaults", "--batch", "-h", host, "-P", port, "-u", user, db, "-e",
           FetchQuery}};
}

TBenchDriver BenchDriverOf(const std::string &name) {
  return name == "mariadb"    ? TBenchDriver::MariaDB
         : name == "postgres" ? TBenchDriver::PostgreSQL
                              : TBenchDriver::SQLite;
}

void BuildTable(const std::string &driver, const std::string &sqliteFile, long rows) {
  BuildFetchTable(*ConnectBenchDatabase(BenchDriverOf(driver), sqliteFile), BenchDriverOf(driver),
                  rows);
}

void DropTable(const std::string &driver, const std::string &sqliteFile) {
  if (driver != "sqlite")
    Exec(*ConnectBenchDatabase(BenchDriverOf(driver), sqliteFile), "DROP TABLE fetchbench");
}

// The command run through the shell with its standard output in the file; the shell replaces
// itself with the program, whose peak size is then the process's.
std::vector<std::string> ToFile(const std::vector<std::string> &command, const std::string &file) {
  std::vector<std::string> args{"sh", "-c", "exec \"$0\" \"$@\" >'" + file + "'"};
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

struct TSide {
  std::string Name;
  std::vector<std::string> Args;
  std::string Input;
};

const TTable Table({{"driver", "", -9},
                    {"side", "", -22},
                    {"wall", "s", 7},
                    {"rows/s", "", 9},
                    {"peakRSS", "MiB", 8},
                    {"file", "MiB", 7}});

std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The programs compared beside isql and the native client.
struct TPrograms {
  std::string Orvasql, Limit, Before;
};

// Batch mode's sides of one build of the program, its name first.
std::vector<TSide> BatchSides(const std::string &name, const std::string &orvasql,
                              const TDriver &driver, const std::string &out) {
  std::vector<std::string> batch{orvasql, "-e", FetchQuery};
  batch.insert(batch.end(), driver.Batch.begin(), driver.Batch.end());
  std::vector<std::string> batchFile = batch;
  batchFile.insert(batchFile.end(), {"-o", out});
  return {{name + " -o (synced)", batchFile, ""}, {name + " > file", ToFile(batch, out), ""}};
}

// The limit writes what batch mode writes, byte for byte, or the comparison means nothing.
void CheckSameBytes(const TSide &batch, const TSide &limit, const std::string &out) {
  fs::remove(out);
  RunProcess(batch.Args, false);
  const std::string expected = FileText(out);
  fs::remove(out);
  RunProcess(limit.Args, false);
  if (FileText(out) != expected)
    Fail(limit.Name + " wrote other bytes than " + batch.Name);
}

void RunDriver(const TPrograms &programs, const TDriver &driver, int passes, long rows,
               const fs::path &work) {
  const std::string out = (work / "out").string();
  std::vector<TSide> sides = BatchSides("orvasql", programs.Orvasql, driver, out);
  if (!programs.Before.empty())
    for (TSide &side : BatchSides("before", programs.Before, driver, out))
      sides.push_back(side);
  const std::string limit = "limit > file", isql = "isql -b -d, > file",
                    native = driver.Native[0] + " > file";
  sides.push_back({limit, ToFile({programs.Limit, driver.Isql, FetchQuery}, out), ""});
  sides.push_back({isql, ToFile({"isql", "-k", driver.Isql, "-b", "-d,"}, out),
                   std::string(FetchQuery) + "\n"});
  sides.push_back({native, ToFile(driver.Native, out), ""});
  CheckSameBytes(sides[1], sides[sides.size() - 3], out);
  std::map<std::string, std::vector<double>> wall, peak, size;
  for (int pass = 0; pass < passes; ++pass)
    for (size_t k = 0; k < sides.size(); ++k) {
      const TSide &side = sides[(k + pass) % sides.size()];
      fs::remove(out);
      TProcessRun run = RunProcess(side.Args, false, side.Input);
      wall[side.Name].push_back(run.Seconds);
      peak[side.Name].push_back(run.PeakKiB / 1024.0);
      size[side.Name].push_back(fs::file_size(out) / 1048576.0);
    }
  fs::remove(out);
  for (const TSide &side : sides) {
    const double seconds = Median(wall[side.Name]);
    Table.PrintRow({driver.Name, side.Name, Fixed(seconds, 3), Fixed(rows / seconds, 0),
                    Fixed(Median(peak[side.Name]), 1), Fixed(Median(size[side.Name]), 1)});
  }
  auto ratio = [&](const std::string &side, const std::string &by) {
    return Fixed(MedianRoundRatio(wall[side], wall[by]), 2);
  };
  auto batchRatios = [&](const std::string &name) {
    std::printf("%-9s pass ratios of %s > file: /limit %s, /%s %s, /isql %s (-o: /limit %s)\n",
                driver.Name.c_str(), name.c_str(), ratio(name + " > file", limit).c_str(),
                driver.Native[0].c_str(), ratio(name + " > file", native).c_str(),
                ratio(name + " > file", isql).c_str(), ratio(name + " -o (synced)", limit).c_str());
  };
  batchRatios("orvasql");
  if (!programs.Before.empty()) {
    batchRatios("before");
    std::printf("%-9s pass ratios of orvasql > file / before > file: %s\n", driver.Name.c_str(),
                ratio("orvasql > file", "before > file").c_str());
  }
  std::printf("%-9s pass ratios of limit: /%s %s, /isql %s\n", driver.Name.c_str(),
              driver.Native[0].c_str(), ratio(limit, native).c_str(), ratio(limit, isql).c_str());
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6)
    Fail("usage: exportbench ORVASQL LIMITEXPORT PASSES ROWS [BEFORE_ORVASQL]");
  const TPrograms programs{argv[1], argv[2], argc == 6 ? argv[5] : ""};
  const int passes = std::max(1, std::atoi(argv[3]));
  const long rows = std::atol(argv[4]);
  char work[] = "/tmp/orva-exportbench.XXXXXX";
  if (!mkdtemp(work))
    Fail("cannot make a temporary folder");
  const std::string sqliteFile = std::string(work) + "/exportbench.sqlite";
  InitDatabase();
  std::printf("whole processes writing %ld rows as CSV to a file, medians of %d passes\n", rows,
              passes);
  Table.PrintHeader();
  for (const TDriver &driver : {SqliteDriver(sqliteFile), PgDriver(), MariaDriver()}) {
    BuildTable(driver.Name, sqliteFile, rows);
    RunDriver(programs, driver, passes, rows, work);
    DropTable(driver.Name, sqliteFile);
  }
  fs::remove_all(work);
  std::printf(R"(orvasql -o: batch mode with --output (a temporary file, synced to disk and renamed
at the end); > file: the program's standard output redirected to the file, as for the limit,
isql and the native clients (mariadb --batch writes tab-separated rows, the others CSV); limit:
bound arrays of 1,000 rows, every column SQL_C_CHAR, the same bytes as batch mode; before: the
program built from BEFORE, in the same passes; wall: the whole process, connect included; pass
ratios: one side's wall time divided by the other side's in the same pass, median over the
passes (the order of the sides rotates from pass to pass)
)");
  RunFinalizations();
  return 0;
}
