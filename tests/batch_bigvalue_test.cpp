// A value of some tens of megabytes in batch mode costs about its size: the peak resident memory
// of the program writing one stored value (ASCII, beyond ASCII, bytes) in each format stays
// within a small multiple of the value beyond what isql takes on the same driver, and the value
// arrives whole; a first row that was kept as a record is exported whole as well.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "db/exportresult.h"
#include "db/odbctext.h"
#include "support/dbcases.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// Runs the program (by default ours) with the arguments, its input from the file in, its output
// to the file out; returns its peak resident memory in KiB, -1 when it failed.
long PeakKiB(const std::vector<std::string> &args, const fs::path &out,
             const char *program = ORVASQL_PATH, const fs::path &in = "/dev/null") {
  const pid_t pid = fork();
  if (pid == 0) {
    const int input = open(in.c_str(), O_RDONLY);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(input, STDIN_FILENO);
    dup2(fd, STDOUT_FILENO);
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// The escaped form of a UTF-8 statement, as the connection takes it.
std::string FromUtf8Text(const std::string &utf8) { return FromUtf8(utf8.data(), utf8.size()); }

class BatchBigValue : public TDbTest {
protected:
  // The connection string of the same target, for isql.
  std::string ConnectionString() const {
    if (IsPg()) {
      TPgServer pg = PgServer();
      return std::string("DRIVER={") + PgDriverName + "};SERVER=" + pg.Host + ";PORT=" + pg.Port +
             ";DATABASE=" + pg.Database + ";UID=" + pg.User +
             ";UseDeclareFetch=1;ConnSettings=SET search_path TO " + Schema;
    }
    if (IsMaria()) {
      TMariaServer maria = MariaServer();
      return std::string("DRIVER={") + MariaDriverName + "};SERVER=" + maria.Host +
             ";PORT=" + maria.Port + ";DATABASE=" + Schema + ";UID=" + maria.User;
    }
    return std::string("DRIVER={") + SQLiteDriverName + "};DATABASE=" + SQLiteFile + ";StepAPI=1";
  }
  // The table big of one row: t, ValueSize() of ASCII; u, t and two characters beyond ASCII;
  // b, ValueSize() bytes.
  void CreateBigTable() {
    Exec(Pick("CREATE TABLE big (t TEXT, u TEXT, b BLOB)",
              "CREATE TABLE big (t TEXT, u TEXT, b BYTEA)",
              "CREATE TABLE big (t LONGTEXT, u LONGTEXT, b LONGBLOB)"));
    // A 64th of the value, doubled six times: the database makes the value, not the statement's
    // text. u has two characters beyond ASCII at its end, which the whole value's conversions
    // then see.
    const std::string start = std::to_string(ValueSize() / 64);
    Exec(Pick("INSERT INTO big VALUES (replace(hex(zeroblob(" + std::to_string(ValueSize() / 128) +
                  ")), '0', 'x'), NULL, zeroblob(" + start + "))",
              "INSERT INTO big VALUES (repeat('x', " + start + "), NULL, decode(repeat('00', " +
                  start + "), 'hex'))",
              "INSERT INTO big VALUES (REPEAT('x', " + start + "), NULL, REPEAT(x'00', " + start +
                  "))"));
    for (int i = 0; i < 6; ++i)
      Exec(Pick("UPDATE big SET t = t || t, b = zeroblob(2 * length(b))",
                "UPDATE big SET t = t || t, b = b || b",
                "UPDATE big SET t = CONCAT(t, t), b = CONCAT(b, b)"));
    Exec(FromUtf8Text(
        Pick("UPDATE big SET u = t || 'é' || 'ő'", "UPDATE big SET u = CONCAT(t, 'é', 'ő')")));
  }
  // The test's MariaDB server takes no packet beyond 16 MiB.
  size_t ValueSize() const { return IsMaria() ? 12 << 20 : 40 << 20; }
};

TEST_P(BatchBigValue, OneLongValueCostsAboutItsSize) {
  CreateBigTable();
  const double mib = ValueSize() / 1048576.0;
  TTempDir dir;
  const fs::path out = dir.Path / "out";
  const struct {
    const char *Name, *Select, *Format;
    size_t Written;
  } cases[] = {
      {"ASCII", "SELECT t FROM big", "csv", ValueSize()},
      // A character beyond ASCII makes the whole value take the conversions.
      {"beyond ASCII", "SELECT u FROM big", "jsonl", ValueSize() + 4},
      {"bytes", "SELECT b FROM big", "tsv", 2 * ValueSize() + 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = {"-e", c.Select, "--format", c.Format};
    for (const std::string &t : BatchTarget())
      args.push_back(t);
    const long peak = PeakKiB(args, out);
    ASSERT_GT(peak, 0);
    // The value arrives whole: its line (less the header or the JSON around it) is its size.
    EXPECT_GT(fs::file_size(out), c.Written);
    EXPECT_LT(fs::file_size(out), c.Written + 32);
    // What the driver takes shows in isql, which reads the value as UTF-8 and shows its start.
    // Beyond that: the value once and its pieces, never in several encodings at once. The
    // PostgreSQL driver gives characters as UTF-16 (as UTF-8 they would pass through the
    // locale), which it holds whole beside its own copy; SQLite's driver reads bytes through a
    // copy that isql's reading them as text does not make.
    std::ofstream(dir.Path / "sql") << c.Select << "\n";
    const long isql = PeakKiB({ConnectionString(), "-k", "-b", "-d,"}, dir.Path / "isql", "isql",
                              dir.Path / "sql");
    ASSERT_GT(isql, 0);
    const bool bytes = std::string(c.Name) == "bytes";
    const double driver = IsPg() && !bytes ? 2 : !IsServer() && bytes ? 1 : 0;
    EXPECT_LT((peak - isql) / 1024.0, (1.5 + driver) * mib + 8)
        << peak << " KiB for " << mib << " MiB, isql " << isql << " KiB";
  }
}

// A reader that passes rows on may also get a result whose first row was kept as a record: its
// long value, which the staging let go of, is written from the record.
TEST_P(BatchBigValue, AKeptFirstRowIsWrittenWhole) {
  CreateBigTable();
  auto result = Query("SELECT t FROM big");
  ASSERT_TRUE(result);
  std::string out;
  TEXPORTWRITER writer(efCsv, ExportColumns(*result), [&](std::string_view bytes) {
    out += bytes;
    return true;
  });
  int64_t rows = 0;
  EXPECT_EQ(ExportRows(*result, writer, rows), xeComplete);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(out.size(), std::string("t\r\n").size() + ValueSize() + 2);
}

INSTANTIATE_DB_TEST(BatchBigValue);

} // namespace
