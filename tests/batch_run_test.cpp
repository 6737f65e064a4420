// Batch mode as a process on the real drivers: awkward values written in each format and read
// back by readers of their own (PostgreSQL loading the CSV and TSV files with COPY, Python's
// json module reading JSON Lines), equal to the database's own texts of the values and keeping
// NULL apart from ''; exit statuses and messages of the failures, with no output file left
// behind; a statement from a pipe and a script of statements; flat memory whatever the row
// count; the password never on the command line nor in a message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/stringlist.h"
#include "db/exportresult.h"
#include "db/odbctext.h"
#include "support/dbcases.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  std::string Out, Err;
  // -1 when a signal ended the process: then Signal is that signal.
  int ExitCode = -1;
  int Signal = 0;
  long PeakKiB = 0;
};

// The program as a child process with the arguments, the environment changes ("NAME=value" sets,
// "NAME" removes) and an input on its standard input; standard error goes to a file so that
// standard output can be read as it comes.
class TChild {
public:
  TChild(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
         const std::string &input = "") {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    char errName[] = "/tmp/orva-batch-err.XXXXXX";
    const int err = mkostemp(errName, O_CLOEXEC);
    FErrPath = errName;
    FPid = fork();
    if (FPid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      for (const std::string &e : env)
        if (e.find('=') == std::string::npos)
          unsetenv(e.c_str());
        else
          putenv(const_cast<char *>(e.c_str()));
      std::vector<char *> argv{const_cast<char *>(ORVASQL_PATH)};
      for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err);
    if (!input.empty()) {
      EXPECT_EQ(write(in[1], input.data(), input.size()), ssize_t(input.size()));
    }
    close(in[1]);
    Out = out[0];
  }
  ~TChild() {
    if (Out >= 0)
      close(Out);
    unlink(FErrPath.c_str());
  }

  // Reads standard output to its end and waits for the process.
  TRun Wait() {
    TRun run;
    char buffer[65536];
    for (ssize_t n; (n = read(Out, buffer, sizeof buffer)) > 0;)
      run.Out.append(buffer, static_cast<size_t>(n));
    int status = 0;
    rusage usage{};
    wait4(FPid, &status, 0, &usage);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.PeakKiB = usage.ru_maxrss;
    std::ifstream err(FErrPath, std::ios::binary);
    run.Err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
  }

  void Signal(int sig) { kill(FPid, sig); }
  pid_t Pid() const { return FPid; }
  // Whether the process has not ended yet; once it has, Wait still gives its run.
  bool Running() {
    if (FEnded)
      return false;
    FEnded = waitid(P_PID, FPid, &FInfo, WEXITED | WNOHANG | WNOWAIT) == 0 && FInfo.si_pid == FPid;
    return !FEnded;
  }

  int Out = -1;

private:
  bool FEnded = false;
  siginfo_t FInfo{};
  pid_t FPid = -1;
  std::string FErrPath;
};

TRun RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                const std::string &input = "") {
  return TChild(args, env, input).Wait();
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder for output files, removed at the end.
struct TOutDir {
  fs::path Path;
  TOutDir() {
    char name[] = "/tmp/orva-batch.XXXXXX";
    EXPECT_NE(mkdtemp(name), nullptr);
    Path = name;
  }
  ~TOutDir() { fs::remove_all(Path); }
  // The names in the folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Path))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The mark of NULL in the texts the tests compare.
constexpr const char *NullMark = "<NULL>";
using TRows = std::vector<std::vector<std::string>>;

// The rows of a query on the connection as UTF-8 texts, NULL (its column read as
// COALESCE(x, NullMark)) included.
TRows QueryRows(TSQLDBCONNECTION &conn, const std::string &sql) {
  TRows rows;
  auto res = conn.OpenQuery(FromUtf8(sql.data(), sql.size()));
  EXPECT_TRUE(res) << sql << ": " << conn.LastErrorMessage;
  if (!res)
    return rows;
  res->FetchAll();
  for (int n = 1; n <= res->RowCount; ++n) {
    res->GotoRecord(n);
    std::vector<std::string> row;
    for (int i = 1; i <= res->FieldCount; ++i)
      row.push_back(ToUtf8(res->AsString(i)));
    rows.push_back(row);
  }
  return rows;
}

// The columns of the table of awkward values and the values of its rows, as SQL literals of each
// driver (in UTF-8).
struct TAwkwardRow {
  const char *Txt, *Num, *Big, *Ts, *Bin;
};
const char *const AwkwardColumns[] = {"id", "txt", "num", "big", "ts", "bin"};
const TAwkwardRow AwkwardRows[] = {
    {"NULL", "12345678901234567890123456.0123456789", "9223372036854775807",
     "'2024-02-29 13:45:01.123456'", "x'00ff0a0d22'"},
    {"''", "-0.0000000001", "-9223372036854775808", "NULL", "NULL"},
    {"' x '", "NULL", "NULL", "'1999-12-31 23:59:59.5'", "x''"},
    {"'a,b'", "0", "0", "NULL", "NULL"},
    {"'say \"hi\"'", "NULL", "NULL", "NULL", "NULL"},
    {"'line one\r\nline two'", "NULL", "NULL", "NULL", "NULL"},
    {"'a\tb'", "NULL", "NULL", "NULL", "NULL"},
    {"'back\\slash \\N'", "NULL", "NULL", "NULL", "NULL"},
    {"'emoji \xF0\x9F\x98\x80 caf\xC3\xA9'", "NULL", "NULL", "NULL", "NULL"},
};

class BatchRun : public TDbTest {
protected:
  // The options that connect batch mode to the test's database, streaming.
  std::vector<std::string> Target(const std::string &extra = "") const {
    return BatchTarget(extra);
  }
  TRun Batch(std::vector<std::string> args, const std::vector<std::string> &env = {},
             const std::string &input = "") {
    for (const std::string &t : Target())
      args.push_back(t);
    return RunProgram(args, env, input);
  }

  void CreateAwkwardTable() {
    Exec(Pick("CREATE TABLE awkward (id INTEGER, txt TEXT, num DECIMAL(38,10), big BIGINT, "
              "ts TIMESTAMP, bin BLOB)",
              "CREATE TABLE awkward (id INTEGER, txt TEXT, num NUMERIC(38,10), big BIGINT, "
              "ts TIMESTAMP(6), bin BYTEA)",
              "CREATE TABLE awkward (id INTEGER, txt TEXT, num DECIMAL(38,10), big BIGINT, "
              "ts DATETIME(6), bin LONGBLOB)"));
    int id = 0;
    for (const TAwkwardRow &r : AwkwardRows) {
      std::string txt = r.Txt;
      // MariaDB reads a backslash in a literal as an escape.
      if (IsMaria())
        for (size_t p = 0; (p = txt.find('\\', p)) != std::string::npos; p += 2)
          txt.insert(p, "\\");
      std::string bin = r.Bin;
      if (IsPg() && bin != "NULL")
        bin = "decode('" + bin.substr(2, bin.size() - 3) + "', 'hex')";
      const std::string sql = "INSERT INTO awkward VALUES (" + std::to_string(++id) + ", " + txt +
                              ", " + r.Num + ", " + r.Big + ", " + r.Ts + ", " + bin + ")";
      Exec(FromUtf8(sql.data(), sql.size()));
    }
  }
  // The database's own texts of the table's values, binary data in hex.
  TRows AwkwardTexts() {
    const std::string text = Pick("TEXT", "TEXT", "CHAR");
    std::string sql = "SELECT ";
    for (const char *column : AwkwardColumns) {
      std::string value = std::string("CAST(") + column + " AS " + text + ")";
      if (std::string(column) == "bin")
        // PostgreSQL's text of bytea, which every driver's export writes; SQLite's hex of NULL
        // is ''.
        value = Pick("CASE WHEN bin IS NOT NULL THEN '\\x' || lower(hex(bin)) END",
                     "'\\x' || encode(bin, 'hex')", "CONCAT('\\\\x', LOWER(HEX(bin)))");
      sql += std::string(column == AwkwardColumns[0] ? "" : ", ") + "COALESCE(" + value + ", '" +
             NullMark + "')";
    }
    return QueryRows(*Conn, sql + " FROM awkward ORDER BY id");
  }
};

// The rows of a CSV or TSV file as PostgreSQL's COPY reads them, into a table of text columns
// whose names COPY matches against the header.
TRows LoadedByPostgres(const fs::path &file, const char *format) {
  auto pg = ConnectDriver(TDbDriver::PostgreSQL, "");
  if (!pg)
    return {};
  const std::string table = "orva_loaded_" + std::to_string(getpid());
  pg->ExecSQL("DROP TABLE IF EXISTS " + table);
  std::string columns, values;
  for (const char *column : AwkwardColumns) {
    columns += std::string(columns.empty() ? "" : ", ") + column + " TEXT";
    values +=
        std::string(values.empty() ? "" : ", ") + "COALESCE(" + column + ", '" + NullMark + "')";
  }
  EXPECT_TRUE(pg->ExecSQL("CREATE TABLE " + table + " (" + columns + ")"));
  TPgServer server = PgServer();
  const std::string copy = "psql -X -q -v ON_ERROR_STOP=1 -h " + server.Host + " -p " +
                           server.Port + " -U " + server.User + " -d " + server.Database +
                           " -c \"\\copy " + table + " FROM '" + file.string() + "' WITH (FORMAT " +
                           format + ", HEADER match)\" 2>&1 && echo loaded";
  const std::string out = RunCommand(copy);
  EXPECT_EQ(out, "loaded\n") << copy;
  TRows rows = QueryRows(*pg, "SELECT " + values + " FROM " + table + " ORDER BY id::int");
  pg->ExecSQL("DROP TABLE " + table);
  return rows;
}

// The rows of a JSON Lines file as Python's json module reads them: per row the keys, then per
// value its type and text (N for null, S and the hex of a string's UTF-8, I or F and the number).
const char *const JsonReader = R"(
import json, sys
for line in open(sys.argv[1], encoding='utf-8', newline='\n'):
    row = json.loads(line)
    print(','.join(row.keys()))
    def show(v):
        if v is None: return 'N'
        if isinstance(v, bool): return 'B' + str(v)
        if isinstance(v, str): return 'S' + v.encode('utf-8').hex()
        if isinstance(v, int): return 'I' + str(v)
        return 'F' + repr(v)
    print(' '.join(show(v) for v in row.values()))
)";

std::string Unhex(const std::string &hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// The rows Python read, with the type letter of each value beside its text.
TRows ReadByPython(const fs::path &file, TRows &types) {
  fs::path script = file.parent_path() / "read.py";
  std::ofstream(script) << JsonReader;
  std::istringstream out(RunCommand("python3 " + script.string() + " " + file.string() + " 2>&1"));
  TRows rows;
  std::string keys, values;
  while (std::getline(out, keys) && std::getline(out, values)) {
    EXPECT_EQ(keys, "id,txt,num,big,ts,bin");
    std::vector<std::string> row, type;
    std::istringstream fields(values);
    for (std::string v; fields >> v;) {
      type.push_back(v.substr(0, 1));
      row.push_back(v[0] == 'N' ? NullMark : v[0] == 'S' ? Unhex(v.substr(1)) : v.substr(1));
    }
    rows.push_back(row);
    types.push_back(type);
  }
  return rows;
}

TEST_P(BatchRun, AwkwardValuesRoundTripInEveryFormat) {
  CreateAwkwardTable();
  const TRows expected = AwkwardTexts();
  ASSERT_EQ(expected.size(), std::size(AwkwardRows));
  // What the test means by awkward is in the database as meant.
  EXPECT_EQ(expected[0][1], NullMark);
  EXPECT_EQ(expected[1][1], "");
  EXPECT_EQ(expected[5][1], "line one\r\nline two");
  EXPECT_EQ(expected[0][5], "\\x00ff0a0d22");
  EXPECT_EQ(expected[2][5], "\\x");
  TOutDir dir;
  const std::string select = "SELECT * FROM awkward ORDER BY id";
  for (const char *format : {"csv", "tsv"}) {
    const fs::path file = dir.Path / (std::string("out.") + format);
    TRun run = Batch({"--execute", select, "--format", format, "--output", file.string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(LoadedByPostgres(file, format == std::string("csv") ? "csv" : "text"), expected)
        << format;
  }
  const fs::path file = dir.Path / "out.jsonl";
  TRun run = Batch({"-e", select, "--format", "jsonl", "-o", file.string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  TRows types;
  EXPECT_EQ(ReadByPython(file, types), expected);
  // Whole numbers within 2^53 are JSON numbers, the BIGINT extremes and decimals exact strings.
  ASSERT_EQ(types.size(), expected.size());
  EXPECT_EQ(types[0][0], "I");
  EXPECT_EQ(types[0][2], "S");
  EXPECT_EQ(types[0][3], "S");
  EXPECT_EQ(types[3][3], "I");
  // LF lines on request, and the same rows on standard output as in the file.
  TRun lf = Batch({"-e", select, "--newline", "lf"});
  ASSERT_EQ(lf.ExitCode, 0) << lf.Err;
  TRun crlf = Batch({"-e", select});
  EXPECT_EQ(crlf.Out, ReadFile(dir.Path / "out.csv"));
  EXPECT_EQ(crlf.Out.substr(0, 26), "id,txt,num,big,ts,bin\r\n1,,");
  EXPECT_EQ(lf.Out.substr(0, 25), "id,txt,num,big,ts,bin\n1,,");
  EXPECT_EQ(lf.Out.find('\r'), lf.Out.find("line one\r\n") + 8) << "only inside the value";
}

TEST_P(BatchRun, FailuresExitWithOneAndLeaveNoOutputFile) {
  TOutDir dir, folder;
  const std::string out = (dir.Path / "rows.csv").string();
  struct TCase {
    const char *What;
    std::vector<std::string> Args;
    std::string Message;
  } cases[] = {
      {"bad statement", {"-e", "SELECT * FROM no_such_table", "-o", out}, "the statement failed: "},
      {"bad statement in a script",
       {"--file", (dir.Path / "script.sql").string(), "-o", out},
       "statement 2 failed: "},
      {"missing password file",
       {"-e", "SELECT 1", "--password-file", "/nonexistent/pw", "-o", out},
       "cannot read the password file '/nonexistent/pw': No such file or directory"},
      // A folder opens, but reading it fails: that is no empty password.
      {"password file is a folder",
       {"-e", "SELECT 1", "--password-file", folder.Path.string(), "-o", out},
       "cannot read the password file '" + folder.Path.string() + "': Is a directory"},
      {"missing script", {"--file", "/nonexistent/s.sql"}, "cannot read the script"},
      {"output folder missing",
       {"-e", "SELECT 1", "-o", "/nonexistent/rows.csv"},
       "cannot write '/nonexistent/rows.csv': No such file or directory"},
  };
  std::ofstream(dir.Path / "script.sql") << "SELECT 1;\nSELECT * FROM no_such_table;\nSELECT 3;\n";
  for (const TCase &c : cases) {
    TRun run = Batch(c.Args);
    EXPECT_EQ(run.ExitCode, 1) << c.What;
    EXPECT_EQ(run.Err.rfind("orvasql: " + c.Message, 0), 0u) << c.What << ": " << run.Err;
    EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << c.What << ": one line: " << run.Err;
    EXPECT_EQ(run.Out, "") << c.What;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"script.sql"}) << c.What;
  }
  // A full disk on standard output.
  const std::string command = std::string(ORVASQL_PATH) + " -e 'SELECT 1'";
  std::string args;
  for (const std::string &t : Target())
    args += " '" + t + "'";
  EXPECT_EQ(RunCommand(command + args + " 2>&1 >/dev/full; echo \" status $?\""),
            "orvasql: cannot write standard output: No space left on device\n status 1\n");
}

// A failed statement is one line for people: the SQLSTATE and the driver's message (with the
// statement's number in a script); the database layer's diagnostic lines come only with
// --verbose.
TEST_P(BatchRun, AnErrorIsOneLineWithItsSqlStateAndDiagnosticsOnlyOnRequest) {
  const std::string state = Pick("HY000", "42P01", "42S02");
  TOutDir dir;
  const fs::path script = dir.Path / "script.sql";
  std::ofstream(script) << "SELECT 1 AS one;\nSELECT * FROM no_such_table;\n";
  const struct {
    std::vector<std::string> Args;
    std::string Line;
    bool Diagnostics;
  } cases[] = {
      {{"-e", "SELECT * FROM no_such_table"},
       "orvasql: the statement failed: " + state + " ",
       false},
      {{"--file", script.string()}, "orvasql: statement 2 failed: " + state + " ", false},
      {{"--verbose", "-e", "SELECT * FROM no_such_table"},
       "orvasql: the statement failed: " + state + " ",
       true},
  };
  for (const auto &c : cases) {
    TRun run = Batch(c.Args);
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    const size_t line = run.Err.find(c.Line);
    ASSERT_NE(line, std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find('\n', line), run.Err.size() - 1) << "one line, the last: " << run.Err;
    EXPECT_NE(run.Err.find("no_such_table", line), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("SQL ERROR: ") != std::string::npos, c.Diagnostics) << run.Err;
    EXPECT_EQ(line == 0, !c.Diagnostics) << run.Err;
  }
}

// Every result set of a statement, each with its header: two SELECTs in one text on PostgreSQL,
// a procedure with two SELECTs on MariaDB; SQLite's driver takes one statement at a time, so
// there a script of the two.
TEST_P(BatchRun, EveryResultSetOfAStatementIsWrittenWithItsHeader) {
  TOutDir dir;
  const std::string two = "SELECT 1 AS a; SELECT 'x' AS b, 2 AS c";
  std::vector<std::string> args = {"-e", two};
  if (IsMaria()) {
    Exec("CREATE PROCEDURE two() BEGIN " + two + "; END");
    args = {"-e", "CALL two()"};
  } else if (!IsServer()) {
    std::ofstream(dir.Path / "two.sql") << two;
    args = {"--file", (dir.Path / "two.sql").string()};
  }
  for (const auto &[format, expected] :
       {std::pair{"csv", "a\r\n1\r\nb,c\r\nx,2\r\n"}, std::pair{"tsv", "a\n1\nb\tc\nx\t2\n"}}) {
    std::vector<std::string> withFormat = args;
    withFormat.insert(withFormat.end(), {"--format", format});
    TRun run = Batch(withFormat);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, expected) << format;
  }
}

// The options users reach for, on a real result: no header, a semicolon between the fields, a text
// for NULL (and a value of that text quoted), to "-", standard output.
TEST_P(BatchRun, NoHeaderDelimiterAndNullTextAsAsked) {
  TRun run = Batch({"-e", "SELECT 1 AS a, NULL AS b, 'x;y' AS c, 'NULL' AS d", "--no-header",
                    "--delimiter", ";", "--null", "NULL", "--newline", "lf", "-o", "-"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "1;NULL;\"x;y\";\"NULL\"\n");
}

// Batch mode streams: on SQLite a write that starts as a query does (WITH, PRAGMA) still happens
// once and says what it changed. The servers' drivers take their plain forms (see DbConn).
TEST_P(BatchRun, WritesThatStartLikeQueriesRunOnceAndSayWhatTheyChanged) {
  Exec("CREATE TABLE batch_deferred (id INTEGER)");
  Exec("INSERT INTO batch_deferred VALUES (1), (2), (3), (4)");
  TOutDir dir;
  std::ofstream(dir.Path / "writes.sql")
      << Pick("WITH gone(n) AS (SELECT 3) DELETE FROM batch_deferred WHERE id < "
              "(SELECT n FROM gone);\nPRAGMA user_version = 3",
              "DELETE FROM batch_deferred WHERE id < 3;\nUPDATE batch_deferred SET id = 7");
  TRun run = Batch({"--file", (dir.Path / "writes.sql").string()});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err.find("2 rows affected\n"), 0u) << run.Err;
  auto left = Query("SELECT COUNT(*) FROM batch_deferred");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->AsString(1), "2");
  auto set = Query(Pick("PRAGMA user_version", "SELECT MIN(id) FROM batch_deferred"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->AsString(1), Pick("3", "7"));
}

TEST_P(BatchRun, StatementFromAPipeAndAScriptOfThreeStatements) {
  TRun piped = Batch({"-e", "-", "--format", "tsv"}, {}, "SELECT 'from' AS a,\n 'the pipe' AS b\n");
  EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
  EXPECT_EQ(piped.Out, "a\tb\nfrom\tthe pipe\n");
  TOutDir dir;
  std::ofstream(dir.Path / "script.sql") << "CREATE TABLE three (n INTEGER, t VARCHAR(10));\n"
                                            "-- two rows; one statement\n"
                                            "INSERT INTO three VALUES (1, 'a;b'), (2, NULL);\n"
                                            "SELECT n, t FROM three ORDER BY n";
  TRun run = Batch({"--file", (dir.Path / "script.sql").string(), "--format", "jsonl"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "{\"n\":1,\"t\":\"a;b\"}\n{\"n\":2,\"t\":null}\n");
  // The statements without a result set say what they changed; the CREATE counts as the driver
  // counts it.
  EXPECT_NE(run.Err.find("2 rows affected\n"), std::string::npos) << run.Err;
}

// Rows that the driver hands over in blocks (every column of a modest size) arrive byte for byte
// as the database holds them, across several blocks: characters beyond ASCII and beyond 16 bits,
// and values longer than the size the driver reports for their column, which are read again
// whole (PostgreSQL reports 255 for a VARCHAR without length and 28 digits for a NUMERIC without
// precision; SQLite keeps values longer than the declared size; MariaDB keeps to its sizes).
TEST_P(BatchRun, RowsReadInBlocksArriveWhole) {
  std::string pattern;
  for (int i = 0; i < 300; ++i)
    pattern += static_cast<char>('a' + i % 26);
  const struct {
    const char *What;
    bool OnMaria;
    std::string Type, Value; // the value in UTF-8
  } cases[] = {
      {"characters beyond ASCII and 16 bits", true, "VARCHAR(8)",
       "\xc3\xa9\xe6\xbc\xa2\xf0\x9f\x98\x80\xf0\x9f\x98\x81z"},
      {"text beyond the reported size", false, Pick("VARCHAR(2)", "VARCHAR", ""), pattern},
      {"a decimal of many digits", false, Pick("VARCHAR(2)", "NUMERIC", ""),
       std::string(90, '7') + "." + std::string(40, '3')},
  };
  const int rows = 2500;
  for (const auto &c : cases) {
    if (IsMaria() && !c.OnMaria)
      continue;
    SCOPED_TRACE(c.What);
    const std::string value = "CASE WHEN x % 7 = 3 THEN '" + c.Value + "' ELSE '1' END";
    Exec("DROP TABLE IF EXISTS batch_blocks");
    Exec("CREATE TABLE batch_blocks (n INTEGER, v " + c.Type + ")");
    const std::string insert =
        "INSERT INTO batch_blocks WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r "
        "WHERE x < " +
        std::to_string(rows) + ") SELECT x, CAST(" + value + " AS " + c.Type + ") FROM r";
    Exec(FromUtf8(insert.data(), insert.size()));
    std::string expected = "n,v\r\n";
    for (int x = 1; x <= rows; ++x)
      expected += std::to_string(x) + "," + (x % 7 == 3 ? c.Value : "1") + "\r\n";
    TRun run = Batch({"-e", "SELECT n, v FROM batch_blocks ORDER BY n"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(run.Out == expected) << run.Out.substr(0, 400);
  }
  Exec("DROP TABLE batch_blocks");
}

// --single-transaction: a script whose third statement fails leaves nothing of the first two,
// as another connection sees; without it each statement commits as it ends; a script that runs
// through is committed once, and sees its own changes before.
TEST_P(BatchRun, SingleTransactionCommitsAtTheEndAndNothingAfterAnError) {
  Exec(Pick("CREATE TABLE single_tx (n INTEGER)", "CREATE TABLE single_tx (n INTEGER)",
            "CREATE TABLE single_tx (n INTEGER) ENGINE=InnoDB"));
  TOutDir dir;
  const std::string failing = (dir.Path / "failing.sql").string();
  const std::string passing = (dir.Path / "passing.sql").string();
  std::ofstream(failing) << "INSERT INTO single_tx VALUES (1);\n"
                            "UPDATE single_tx SET n = 2 WHERE n = 1;\n"
                            "INSERT INTO single_tx_missing VALUES (3);\n"
                            "INSERT INTO single_tx VALUES (4)";
  std::ofstream(passing) << "INSERT INTO single_tx VALUES (5);\n"
                            "INSERT INTO single_tx VALUES (6);\n"
                            "SELECT COUNT(*) AS c FROM single_tx";
  const std::string count = "SELECT COUNT(*) FROM single_tx";
  struct TCase {
    bool Single;
    std::string Script;
    int Exit;
    std::string Out;
    const char *Rows;
  };
  const TCase cases[] = {
      {true, failing, 1, "", "0"},
      {false, failing, 1, "", "1"},
      {true, passing, 0, "3\n", "3"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::string(c.Single ? "single transaction, " : "each statement, ") + c.Script);
    std::vector<std::string> args{"--file", c.Script, "--format", "tsv", "--no-header"};
    if (c.Single)
      args.insert(args.begin(), "--single-transaction");
    TRun run = Batch(args);
    EXPECT_EQ(run.ExitCode, c.Exit) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    if (c.Exit != 0) {
      // Two statements ran before the one that failed, which is the last line.
      EXPECT_NE(run.Err.find("1 rows affected\n1 rows affected\norvasql: statement 3 failed: "),
                std::string::npos)
          << run.Err;
    }
    EXPECT_EQ(QueryRows(*Conn, count), TRows{{c.Rows}});
  }
}

TEST_P(BatchRun, PeakMemoryDoesNotGrowWithTheRowCount) {
  auto rows = [&](int n) {
    const std::string count = std::to_string(n);
    return Pick("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
                    count + ") SELECT i, 'row ' || i AS t, i * 0.5 AS h FROM c",
                "SELECT i, 'row ' || i AS t, i * 0.5 AS h FROM generate_series(1, " + count +
                    ") AS i",
                "SELECT seq AS i, CONCAT('row ', seq) AS t, seq * 0.5 AS h FROM seq_1_to_" + count);
  };
  TOutDir dir;
  const std::string out = (dir.Path / "rows").string();
  // Under AddressSanitizer freed memory is held back for a while, which would grow with the rows.
  const char *sanitizer = std::getenv("ASAN_OPTIONS");
  const std::vector<std::string> env = {std::string("ASAN_OPTIONS=") +
                                        (sanitizer ? sanitizer : "") + ":quarantine_size_mb=0"};
  TRun small = Batch({"-e", rows(10000), "--format", "jsonl", "-o", out}, env);
  ASSERT_EQ(small.ExitCode, 0) << small.Err;
  const std::string written = ReadFile(out);
  EXPECT_EQ(written.substr(written.rfind('{')),
            // SQLite gives the columns of an expression no type: they are text.
            Pick("{\"i\":\"10000\",\"t\":\"row 10000\",\"h\":\"5000.0\"}\n",
                 "{\"i\":10000,\"t\":\"row 10000\",\"h\":\"5000.0\"}\n"));
  TRun big = Batch({"-e", rows(1000000), "--format", "jsonl", "-o", out}, env);
  ASSERT_EQ(big.ExitCode, 0) << big.Err;
  EXPECT_GT(fs::file_size(out), 100 * written.size());
  if (!IsMaria()) {
    EXPECT_LT(big.PeakKiB, small.PeakKiB + 10 * 1024)
        << "10,000 rows: " << small.PeakKiB << " KiB, 1,000,000 rows: " << big.PeakKiB << " KiB";
    return;
  }
  // The MariaDB driver (3.1) reads every result whole while the statement executes, whatever
  // its options: batch mode may take no more than the driver's own copy. isql, which also hands
  // each row on as it comes, shows what the driver takes.
  auto isql = [&](int n) {
    const std::string command = "echo \"" + rows(n) + "\" | /usr/bin/time -f %M isql -b -d, " +
                                MariaDsn + " 2>&1 >/dev/null | tail -n 1";
    return std::stol(RunCommand(command));
  };
  const long driverGrowth = isql(1000000) - isql(10000);
  EXPECT_LT(big.PeakKiB - small.PeakKiB, driverGrowth + 10 * 1024)
      << "10,000 rows: " << small.PeakKiB << " KiB, 1,000,000 rows: " << big.PeakKiB
      << " KiB, isql grows by " << driverGrowth << " KiB";
}

// Values whose driver renders them otherwise than the database (a boolean as 1, a UUID in upper
// case), a negative zero, bytes, and an expression (SQLite's have no type, whatever its driver
// guesses from the first row) come back as they were: CSV and TSV loaded by COPY into columns of
// their types, JSON Lines read by Python with the type of each value by the README's rule.
TEST_P(BatchRun, ValuesLoadBackIntoColumnsOfTheirTypes) {
  Exec(Pick("CREATE TABLE typed (id INTEGER, flag BOOLEAN, u VARCHAR(36), z DOUBLE, bin BLOB)",
            "CREATE TABLE typed (id INTEGER, flag BOOLEAN, u UUID, z FLOAT8, bin BYTEA)",
            "CREATE TABLE typed (id INTEGER, flag BOOLEAN, u UUID, z DOUBLE, bin LONGBLOB)"));
  const std::string uuid = "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'";
  Exec("INSERT INTO typed VALUES (1, " + Pick("1", "true") + ", " + uuid + ", " +
       Pick("-0.0", "'-0'", "-0e0") + ", " + Pick("x'00ff10'", "'\\x00ff10'", "x'00ff10'") + ")");
  Exec("INSERT INTO typed VALUES (2, " + Pick("0", "false") + ", NULL, 2, " +
       Pick("x''", "''", "x''") + ")");
  const std::string select = "SELECT id, flag, u, z, bin, id * 2 AS twice FROM typed ORDER BY id";
  // PostgreSQL keeps the sign of zero; SQLite and MariaDB make it 0.
  const std::string zero = Pick("0", "-0", "0");
  const TRows expected = {
      {"1", "true", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", zero, "00ff10", "2"},
      {"2", "false", NullMark, "2", "", "4"}};
  TOutDir dir;
  auto pg = ConnectDriver(TDbDriver::PostgreSQL, "");
  ASSERT_TRUE(pg);
  const std::string table = "orva_typed_" + std::to_string(getpid());
  for (const char *format : {"csv", "tsv"}) {
    SCOPED_TRACE(format);
    const fs::path file = dir.Path / (std::string("typed.") + format);
    TRun run = Batch({"-e", select, "--format", format, "-o", file.string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    pg->ExecSQL("DROP TABLE IF EXISTS " + table);
    ASSERT_TRUE(pg->ExecSQL("CREATE TABLE " + table + " (id INTEGER, flag BOOLEAN, u UUID, " +
                            "z FLOAT8, bin BYTEA, twice INTEGER)"));
    TPgServer server = PgServer();
    const std::string copy = "psql -X -q -v ON_ERROR_STOP=1 -h " + server.Host + " -p " +
                             server.Port + " -U " + server.User + " -d " + server.Database +
                             " -c \"\\copy " + table + " FROM '" + file.string() +
                             "' WITH (FORMAT " + (format == std::string("csv") ? "csv" : "text") +
                             ", HEADER match)\" 2>&1 && echo loaded";
    EXPECT_EQ(RunCommand(copy), "loaded\n") << copy;
    EXPECT_EQ(QueryRows(*pg, "SELECT id, flag::text, COALESCE(u::text, '" + std::string(NullMark) +
                                 "'), z::text, encode(bin, 'hex'), twice FROM " + table +
                                 " ORDER BY id"),
              expected);
  }
  pg->ExecSQL("DROP TABLE IF EXISTS " + table);
  // SQLite's driver reports an expression as an integer when it reads the first row ahead
  // (StepAPI=0), as text while it streams; JSON has it as a string either way.
  std::vector<std::vector<std::string>> targets = {Target()};
  if (!IsServer())
    targets.push_back(
        {"--driver", SQLiteDriverName, "--database", SQLiteFile, "--options", "StepAPI=0"});
  for (const auto &target : targets) {
    SCOPED_TRACE(target.back());
    std::vector<std::string> args = {"-e", select, "--format", "jsonl"};
    args.insert(args.end(), target.begin(), target.end());
    TRun run = RunProgram(args);
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::string flags = Pick("true", "true", "1"), flagf = Pick("false", "false", "0");
    const std::string twice = IsServer() ? "2" : "\"2\"";
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
              "{\"id\":1,\"flag\":" + flags + ",\"u\":\"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11\"," +
                  "\"z\":" + (IsPg() ? "-0.0" : "0.0") +
                  ",\"bin\":\"\\\\x00ff10\",\"twice\":" + twice + "}");
    const fs::path file = dir.Path / "typed.jsonl";
    std::ofstream(file) << run.Out;
    TRows types;
    std::istringstream out(RunCommand("python3 -c \"import json,sys\nfor l in open(sys.argv[1]): "
                                      "r=json.loads(l); print(repr(r['flag']), repr(r['z']))\" " +
                                      file.string()));
    std::string line;
    std::getline(out, line);
    EXPECT_EQ(line, (IsMaria() ? "1 " : "True ") + std::string(IsPg() ? "-0.0" : "0.0"));
    std::getline(out, line);
    EXPECT_EQ(line, (IsMaria() ? "0 " : "False ") + std::string("2.0"));
  }
}

INSTANTIATE_DB_TEST(BatchRun);

// The rows a result holds once fetched, exported as the window does, against batch mode
// streaming the same statement: on both fetch paths, as the stored rows keep numbers and
// date-times parsed.
class BatchHeld : public BatchRun {};

TEST_P(BatchHeld, HeldRowsExportAsBatchModeWritesThem) {
  CreateAwkwardTable();
  // Floats whose digits go beyond those shown, beside the date-times with fractions.
  const std::string select =
      "SELECT a.*, CAST(CASE id WHEN 1 THEN 0.30000000000000004 WHEN 2 THEN 1e300 WHEN 3 THEN "
      "-2.5 END AS " +
      Pick("REAL", "DOUBLE PRECISION", "DOUBLE") + ") AS f FROM awkward a ORDER BY id";
  // On SQLite batch mode's option decides how expression columns are described.
  auto sqliteStep = IsServer() ? nullptr : ConnectAgain("StepAPI=1");
  TSQLDBCONNECTION &conn = sqliteStep ? *sqliteStep : *Conn;
  auto held = conn.OpenQuery(select);
  ASSERT_TRUE(held) << conn.LastErrorMessage;
  held->FetchAll();
  ASSERT_EQ(held->RowCount, static_cast<int32_t>(std::size(AwkwardRows)));
  // What the grid shows of them stays as it was.
  EXPECT_EQ(held->AsStringAt(1, 5), "2024-02-29 13:45:01");
  const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<int32_t> binAndId = {6, 1};
  const int32_t count = held->RowCount;
  const struct {
    const char *Format;
    TExportFormat Kind;
    const std::vector<int32_t> &Fields;
    std::function<int32_t(int32_t)> RecordAt;
    std::string Sql;
  } cases[] = {
      {"csv", efCsv, all, [](int32_t r) { return r; }, select},
      {"tsv", efTsv, all, [](int32_t r) { return r; }, select},
      {"jsonl", efJsonLines, all, [](int32_t r) { return r; }, select},
      {"csv", efCsv, binAndId, [count](int32_t r) { return count + 1 - r; },
       "SELECT bin, id FROM awkward ORDER BY id DESC"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql + " as " + c.Format);
    TRun run = Batch({"-e", c.Sql, "--format", c.Format});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::string bytes;
    TEXPORTWRITER writer(c.Kind, ExportColumns(*held, c.Fields), [&](std::string_view piece) {
      bytes += piece;
      return true;
    });
    std::atomic<bool> stop = false;
    std::atomic<int32_t> written = 0;
    EXPECT_EQ(ExportStoredRows(*held, c.Fields, count, c.RecordAt, writer, stop, written),
              xeComplete);
    EXPECT_EQ(written.load(), count);
    EXPECT_EQ(bytes, run.Out);
  }
}

INSTANTIATE_DB_PATHS_TEST(BatchHeld);

// A session that ends while rows are flowing: killed from a second connection on the servers,
// a value that overflows on SQLite. The statement would run for ever otherwise.
TEST_P(BatchRun, LostSessionMidFetchExitsWithOneAndNoFile) {
  TOutDir dir;
  const fs::path out = dir.Path / "rows.csv";
  const std::string marker = "orva_endless_" + std::to_string(getpid());
  const std::string endless =
      Pick("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i, "
           "CASE WHEN i = 200000 THEN abs(-9223372036854775808) ELSE i END FROM c",
           // In the select list, where PostgreSQL hands the rows on as they come.
           "SELECT generate_series(1, 9223372036854775807) AS i",
           "SELECT seq FROM seq_1_to_18446744073709551615 /* " + marker + " */");
  std::vector<std::string> args{"-e", endless, "-o", out.string()};
  for (const std::string &t : Target(IsPg() ? "pqopt={application_name=" + marker + "}" : ""))
    args.push_back(t);
  TChild child(args);
  if (IsServer()) {
    // On PostgreSQL rows flow once the file beside the output has grown; the MariaDB driver
    // reads the whole result before it hands out any, so there the session is killed while the
    // server sends it.
    auto admin = ConnectDriver(Driver(), "");
    ASSERT_TRUE(admin);
    const std::string find =
        IsPg() ? "SELECT pid FROM pg_stat_activity WHERE application_name = '" + marker + "'"
               : "SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%" + marker +
                     " */%' AND ID <> CONNECTION_ID()";
    TStringList pid;
    while (child.Running()) {
      bool flowing = !IsPg();
      for (const std::string &name : dir.Names())
        flowing = flowing || fs::file_size(dir.Path / name) > 0;
      if (flowing)
        admin->FillStringList(find, pid, false, false);
      if (pid.Count() > 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(pid.Count(), 1) << "the batch ended before it was killed: " << child.Wait().Err;
    ASSERT_TRUE(
        admin->ExecSQL(IsPg() ? "SELECT pg_terminate_backend(" + pid[0] + ")" : "KILL " + pid[0]))
        << admin->LastErrorMessage;
  }
  TRun run = child.Wait();
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_NE(run.Err.find(IsMaria() ? "orvasql: the statement failed: "
                                   : "orvasql: fetching the rows of the statement failed after "),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{});
}

// A run stopped by a signal while it writes removes its temporary file.
TEST(BatchSignal, AnInterruptedRunLeavesNoFile) {
  PrepareOdbcConfig();
  TOutDir dir;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const fs::path out = dir.Path / "rows.csv";
    TChild child({"-e",
                  "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c",
                  "-o", out.string(), "--driver", SQLiteDriverName, "--database",
                  (dir.Path / "db").string(), "--options", "StepAPI=1"});
    // Rows are flowing once the file beside the output has grown.
    auto flowing = [&] {
      for (const auto &entry : fs::directory_iterator(dir.Path))
        if (entry.path().filename().string().rfind(".rows.csv.", 0) == 0 && entry.file_size() > 0)
          return true;
      return false;
    };
    while (child.Running() && !flowing())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    child.Signal(sig);
    TRun run = child.Wait();
    // The status shells give a program that a signal ended: 128 + the signal.
    EXPECT_EQ(run.ExitCode, 128 + sig) << sig << ": " << run.Err;
    EXPECT_EQ(run.Err, "") << sig;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"db"}) << sig;
  }
}

// The signals cancel the statement on the server before the program ends: pg_sleep is gone long
// before it could have ended on its own, as the server's clock tells.
TEST(BatchSignal, AnInterruptCancelsTheStatementOnTheServer) {
  PrepareOdbcConfig();
  const TPgServer pg = PgServer();
  auto admin = ConnectDriver(TDbDriver::PostgreSQL, "");
  ASSERT_TRUE(admin);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string marker =
        "orva_cancel_" + std::to_string(getpid()) + "_" + std::to_string(sig);
    TChild child({"-e", "SELECT pg_sleep(100)", "--driver", PgDriverName, "--server", pg.Host,
                  "--database", pg.Database, "--user", pg.User, "--options",
                  "PORT=" + pg.Port + ";pqopt={application_name=" + marker + "}"});
    const std::string running = "SELECT to_char(query_start, 'YYYY-MM-DD HH24:MI:SS.US') || "
                                "to_char(query_start, 'OF') FROM pg_stat_activity WHERE "
                                "application_name = '" +
                                marker + "' AND state = 'active'";
    TStringList started, still;
    while (child.Running() && started.Count() == 0) {
      admin->FillStringList(running, started, false, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(started.Count(), 1) << "the batch ended before the signal: " << child.Wait().Err;
    child.Signal(sig);
    TRun run = child.Wait();
    EXPECT_EQ(run.ExitCode, 128 + sig) << run.Err;
    EXPECT_EQ(run.Err, "");
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      admin->FillStringList(running, still, false, false);
    } while (still.Count() > 0);
    TStringList ended;
    admin->FillStringList("SELECT CASE WHEN clock_timestamp() < timestamptz '" + started[0] +
                              "' + interval '100 seconds' THEN 'cancelled' ELSE 'ran out' END",
                          ended, false, false);
    ASSERT_EQ(ended.Count(), 1) << admin->LastErrorMessage;
    EXPECT_EQ(ended[0], "cancelled");
  }
}

// A reader that goes away (| head) ends the run at once and without a message, as it ends cat:
// the statement would give rows for ever.
TEST(BatchSignal, AReaderThatGoesAwayEndsTheRunSilently) {
  PrepareOdbcConfig();
  TOutDir dir;
  TChild child({"-e",
                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c",
                "--driver", SQLiteDriverName, "--database", (dir.Path / "db").string(), "--options",
                "StepAPI=1"});
  char buffer[4096];
  ASSERT_GT(read(child.Out, buffer, sizeof buffer), 0);
  close(child.Out);
  child.Out = -1;
  TRun run = child.Wait();
  EXPECT_EQ(run.Signal, SIGPIPE) << run.ExitCode << ": " << run.Err;
  EXPECT_EQ(run.Err, "");
}

// ORVA_PASSWORD is overwritten where the process's initial environment holds it, which others of
// the same user (and root) read in /proc/PID/environ, once it has been read.
TEST(BatchSignal, TheEnvironmentKeepsNoCopyOfThePassword) {
  PrepareOdbcConfig();
  TOutDir dir;
  const std::string secret = "orva-secret-" + std::to_string(getpid());
  TChild child({"-e",
                "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c",
                "--driver", SQLiteDriverName, "--database", (dir.Path / "db").string(), "--options",
                "StepAPI=1"},
               {"ORVA_PASSWORD=" + secret});
  // Rows flow once the password has been read and the connection made.
  char buffer[4096];
  ASSERT_GT(read(child.Out, buffer, sizeof buffer), 0);
  const std::string environment = ReadFile("/proc/" + std::to_string(child.Pid()) + "/environ");
  EXPECT_NE(environment.find("PATH="), std::string::npos) << "the environment was read";
  EXPECT_EQ(environment.find(secret), std::string::npos);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait().ExitCode, 128 + SIGTERM);
}

// The password comes from ORVA_PASSWORD or from a file only its owner reads, and never shows in
// a message. On the servers' users that log in with a password.
class BatchPassword : public testing::TestWithParam<TDbDriver> {};

TEST_P(BatchPassword, FromTheEnvironmentOrAPrivateFileAndNeverInAMessage) {
  const bool maria = GetParam() == TDbDriver::MariaDB;
  std::string user, password;
  std::vector<std::string> target;
  if (maria) {
    TMariaServer server = MariaServer();
    user = server.PasswordUser;
    password = server.Password;
    target = {"--driver",      MariaDriverName, "--server", server.Host, "--database",
              server.Database, "--user",        user,       "--options", "PORT=" + server.Port};
  } else {
    TPgServer server = PgServer();
    auto admin = ConnectDriver(TDbDriver::PostgreSQL, "");
    ASSERT_TRUE(admin);
    user = "orva_batch";
    password = "b;a{t}c%h+\xC3\xA9";
    admin->ExecSQL("DO $$BEGIN CREATE ROLE orva_batch LOGIN IN ROLE orva_pwusers; EXCEPTION WHEN "
                   "OTHERS THEN NULL; END$$");
    ASSERT_TRUE(admin->ExecSQL("ALTER ROLE orva_batch LOGIN PASSWORD '" +
                               FromUtf8(password.data(), password.size()) + "'"))
        << admin->LastErrorMessage;
    target = {"--driver",      PgDriverName, "--server", server.Host, "--database",
              server.Database, "--user",     user,       "--options", "PORT=" + server.Port};
  }
  auto batch = [&](std::vector<std::string> args, const std::vector<std::string> &env) {
    args.insert(args.begin(), {"-e", "SELECT 'in' AS x"});
    args.insert(args.end(), target.begin(), target.end());
    return RunProgram(args, env);
  };
  TOutDir dir;
  const fs::path file = dir.Path / "pw";
  std::ofstream(file) << password << "\n";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const std::string fileArg = file.string();
  struct TCase {
    const char *What;
    std::vector<std::string> Args, Env;
    int ExitCode;
  } cases[] = {
      {"environment", {}, {"ORVA_PASSWORD=" + password}, 0},
      {"private file", {"--password-file", fileArg}, {"ORVA_PASSWORD=wrong"}, 0},
      {"wrong password", {}, {"ORVA_PASSWORD=" + password + "x"}, 1},
      {"no password", {}, {"ORVA_PASSWORD"}, 1},
  };
  for (const TCase &c : cases) {
    TRun run = batch(c.Args, c.Env);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.What << ": " << run.Err;
    EXPECT_EQ(run.Out, c.ExitCode ? "" : "x\r\nin\r\n") << c.What;
    EXPECT_EQ(run.Err.find(password), std::string::npos) << c.What << ": " << run.Err;
    if (c.ExitCode) {
      EXPECT_NE(run.Err.find("orvasql: cannot connect: "), std::string::npos) << run.Err;
    }
  }
  // A file that others may read is refused before any connection is tried.
  fs::permissions(file, fs::perms::group_read, fs::perm_options::add);
  TRun run = batch({"--password-file", fileArg}, {});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "orvasql: the password file '" + fileArg +
                         "' is readable by other users: make it readable only by its owner "
                         "(chmod 600)\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, BatchPassword,
                         testing::Values(TDbDriver::PostgreSQL, TDbDriver::MariaDB),
                         [](const testing::TestParamInfo<TDbDriver> &info) {
                           return std::string(DriverTitle(info.param));
                         });

TEST(BatchCommandLine, MistakesAreRefusedWithStatusTwoBeforeAnythingRuns) {
  struct TCase {
    std::vector<std::string> Args;
    const char *Err;
  } cases[] = {
      {{"--password", "x", "-e", "SELECT 1", "dsn"},
       "orvasql: a password is not taken on the command line, where every user can read it: use "
       "ORVA_PASSWORD or --password-file\n"},
      {{"--format", "csv", "dsn"},
       "orvasql: the batch options need --execute or --file (see --help)\n"},
      {{"-e", "SELECT 1"}, "orvasql: batch mode needs a data source name or --driver\n"},
      {{"-e", "SELECT 1", "--driver", "D", "dsn"},
       "orvasql: a data source name and --driver cannot be given together\n"},
      {{"-e", "SELECT 1", "--file", "f", "dsn"},
       "orvasql: --execute and --file cannot be given together\n"},
      {{"-e", "SELECT 1", "--format", "xml", "dsn"},
       "orvasql: --format is csv, tsv or jsonl, not 'xml'\n"},
      {{"-e", "SELECT 1", "--newline=cr", "dsn"}, "orvasql: --newline is crlf or lf, not 'cr'\n"},
      {{"-e", "SELECT 1", "--server", "h", "dsn"},
       "orvasql: --server, --database and --options need --driver\n"},
      {{"dsn", "-e"}, "orvasql: option '-e' needs a value\n"},
      {{"-e", "SELECT 1", "--format", "tsv", "--delimiter", ";", "dsn"},
       "orvasql: --delimiter is for --format csv\n"},
      {{"-e", "SELECT 1", "--delimiter", ";;", "dsn"},
       "orvasql: --delimiter is one character other than a letter, a digit, '\"', '\\', CR or "
       "LF, not "
       "';;'\n"},
      {{"-e", "SELECT 1", "--delimiter=a", "dsn"},
       "orvasql: --delimiter is one character other than a letter, a digit, '\"', '\\', CR or "
       "LF, not "
       "'a'\n"},
      {{"-e", "SELECT 1", "--format", "jsonl", "--null", "x", "dsn"},
       "orvasql: --null and --no-header are for --format csv and tsv\n"},
      {{"-e", "SELECT 1", "--format", "jsonl", "--no-header", "dsn"},
       "orvasql: --null and --no-header are for --format csv and tsv\n"},
      {{"--no-header", "dsn"},
       "orvasql: the batch options need --execute or --file (see --help)\n"},
      {{"--single-transaction", "dsn"},
       "orvasql: the batch options need --execute or --file (see --help)\n"},
  };
  for (const TCase &c : cases) {
    TRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, 2) << c.Err;
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(run.Out, "");
  }
  TRun help = RunProgram({"--help"});
  for (const char *mention :
       {"--execute SQL", "--file SCRIPT", "--format FORMAT", "--output FILE",
        "--password-file FILE", "ORVA_PASSWORD", "jsonl", "--no-header", "--delimiter C",
        "--null TEXT", "--list", "--verbose", "'-'", "--single-transaction"})
    EXPECT_NE(help.Out.find(mention), std::string::npos) << mention;
}

TEST(BatchCommandLine, AnUnknownDataSourceFailsWithStatusOne) {
  PrepareOdbcConfig();
  TRun run = RunProgram({"-e", "SELECT 1", "no such source"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("orvasql: cannot connect: "), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
  // The data source of the private configuration works the same way.
  TRun dsn = RunProgram({"-e", "SELECT 'dsn' AS via", "--format", "tsv", SQLiteDsn});
  EXPECT_EQ(dsn.ExitCode, 0) << dsn.Err;
  EXPECT_EQ(dsn.Out, "via\ndsn\n");
}

TEST(BatchCommandLine, ListNamesTheDataSourcesAndTheDriversOnePerLine) {
  PrepareOdbcConfig();
  TRun run = RunProgram({"--list"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  for (const std::string &line :
       {std::string("dsn\t") + SQLiteDsn + "\n", std::string("driver\t") + SQLiteDriverName + "\n",
        std::string("driver\t") + PgDriverName + "\n"})
    EXPECT_NE(("\n" + run.Out).find("\n" + line), std::string::npos) << line << " in " << run.Out;
  EXPECT_LT(run.Out.rfind("dsn\t"), run.Out.find("driver\t")) << "the sources first";
}

// The demo data source, prepared as the run command prepares it, in batch mode: only the rows
// reach standard output.
TEST(BatchCommandLine, TheDemoSourceAnswersWithTheRowsAlone) {
  TOutDir home;
  const fs::path source = fs::path(__FILE__).parent_path().parent_path();
  const std::string out = RunCommand(
      "env -u ODBCINI -u ODBCSYSINI HOME='" + home.Path.string() + "' '" +
      (source / "scripts/demo-db.sh").string() + "' '" + (home.Path / "demo").string() + "' " +
      ORVASQL_PATH " --execute 'SELECT id, name, credit FROM customers WHERE id <= 3 ORDER BY id' "
                   "--newline lf 'ORVA demo' 2>/dev/null");
  EXPECT_EQ(out, "id,name,credit\n1,Anna Kov\xC3\xA1"
                 "cs,1250.5\n2,Jonas Berg,\n3,Maria Silva,80\n");
}

} // namespace
