// Batch mode's output file, as root and as an ordinary user: the file the path finally names is
// written as the shell's redirection writes it (links followed and kept, devices, pipes and the
// process's own descriptors written in place, a file the user may not write refused), keeping its
// mode and owner, and nothing beside it changes; a temporary file left by a killed run goes with
// the next run; the file-size limit fails a run as a full disk does.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/dbcases.h"
#include "support/shell.h"

namespace {

namespace fs = std::filesystem;

// The ordinary user the cases also run as when the tests run as root.
constexpr const char *OrdinaryUser = "orva_output";

// Who runs the program: the shell command that starts a script as them, and the owner the other
// party's files get ("" when the tests do not run as root and there is no other party).
struct TRunner {
  const char *What;
  std::string Start;
  std::string User;
  std::string Other;
};

std::vector<TRunner> Runners() {
  if (geteuid() != 0)
    return {{"the user running the tests", "sh", "", ""}};
  const std::string made = RunCommand(std::string("id -u ") + OrdinaryUser +
                                      " >/dev/null 2>&1 || useradd --system --no-create-home " +
                                      OrdinaryUser + " 2>&1; id -u " + OrdinaryUser);
  EXPECT_NE(made, "0\n") << made;
  return {{"root", "sh", "root", OrdinaryUser},
          {"an ordinary user", std::string("runuser -u ") + OrdinaryUser + " -- sh", OrdinaryUser,
           "root"}};
}

// A folder of the runner's own, with the driver configuration that everyone may read, for the
// SQLite driver that answers the statement.
struct TCaseFolder {
  TTempDir Dir;
  explicit TCaseFolder(const TRunner &runner) {
    PrepareOdbcConfig();
    std::ofstream(Dir.Path / "odbcinst.ini")
        << ReadFile(fs::path(std::getenv("ODBCSYSINI")) / "odbcinst.ini");
    fs::permissions(Dir.Path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    if (!runner.User.empty())
      RunCommand("chown -R " + runner.User + " '" + Dir.Path.string() + "'");
  }
  // Runs the script as the runner in the folder, with OTHER set to the other party, the
  // program as ORVASQL and its connection as TARGET; returns what it wrote.
  std::string Run(const TRunner &runner, const std::string &script) const {
    const fs::path file = Dir.Path / "case.sh";
    std::ofstream(file) << "cd '" << Dir.Path.string() << "' || exit\n"
                        << "export ODBCSYSINI=\"$PWD\" ODBCINI=/dev/null OTHER='" << runner.Other
                        << "' ORVASQL='" << ORVASQL_PATH << "'\n"
                        << "TARGET=\"--driver " << SQLiteDriverName
                        << " --database $PWD/db --newline lf\"\n"
                        << script;
    return RunCommand(runner.Start + " '" + file.string() + "' 2>&1");
  }
  // The temporary files left in the folder.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(Dir.Path))
      if (entry.path().filename().string().find(".orvasql-") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }
};

struct TDestinationCase {
  const char *What;
  // Shell lines as the runner before the program; "$OTHER" lines as root, for the other party's
  // file (a case with one runs only where there is another party).
  const char *Setup, *RootSetup;
  // The -o argument and the redirections of the program's standard output.
  const char *Output, *Redirect;
  // Shell lines after it, whose output is compared; then the same for root and the ordinary user,
  // or for the ordinary user apart ("" for the same).
  const char *Check, *Expected, *ExpectedAsUser;
};

// The program writes "a\n1\n"; each case prints its status after it ("status=N").
const TDestinationCase DestinationCases[] = {
    {"/dev/stdout into a file", "", "", "/dev/stdout", "> f.txt",
     "cat f.txt; stat -c %F /dev/stdout", "status=0\na\n1\nsymbolic link\n", ""},
    {"/dev/fd/1 appended to a file", "echo old > f.txt", "", "/dev/fd/1", ">> f.txt", "cat f.txt",
     "status=0\nold\na\n1\n", ""},
    {"/proc/self/fd/3", "", "", "/proc/self/fd/3", "> other.txt 3> f.txt",
     "cat f.txt; wc -c < other.txt", "status=0\na\n1\n0\n", ""},
    {"- for standard output", "", "", "-", "> f.txt", "cat f.txt", "status=0\na\n1\n", ""},
    {"a symbolic link", "echo old > t.csv; ln -s t.csv l.csv", "", "l.csv", "",
     "cat t.csv; stat -c %F l.csv", "status=0\na\n1\nsymbolic link\n", ""},
    {"a link to a file still to make", "mkdir sub; ln -s sub/new.csv l.csv", "", "l.csv", "",
     "cat sub/new.csv; stat -c %F l.csv; ls -A sub", "status=0\na\n1\nsymbolic link\nnew.csv\n",
     ""},
    {"a file with two hard links", "echo old > h1.csv; ln h1.csv h2.csv", "", "h1.csv", "",
     "cat h2.csv; stat -c %h h1.csv; [ h1.csv -ef h2.csv ] && echo same",
     "status=0\na\n1\n2\nsame\n", ""},
    {"a file of mode 0640", "echo old > m.csv; chmod 640 m.csv", "", "m.csv", "",
     "cat m.csv; stat -c %a m.csv", "status=0\na\n1\n640\n", ""},
    {"a read-only file", "echo old > r.csv; chmod 444 r.csv", "", "r.csv", "",
     "cat r.csv; stat -c %a r.csv", "status=0\na\n1\n444\n",
     "orvasql: cannot write 'r.csv': Permission denied\nstatus=1\nold\n444\n"},
    {"the other party's file that the user may write", "",
     "echo old > o.csv; chmod 666 o.csv; chown \"$OTHER\" o.csv", "o.csv", "",
     "cat o.csv; [ \"$(stat -c %U o.csv)\" = \"$OTHER\" ] && echo kept; stat -c %a o.csv",
     "status=0\na\n1\nkept\n666\n", ""},
    {"a named pipe", "mkfifo p; cat p > f.txt &", "", "p", "", "cat f.txt; stat -c %F p",
     "status=0\na\n1\nfifo\n", ""},
    {"/dev/null", "", "", "/dev/null", "", "stat -c %F /dev/null",
     "status=0\ncharacter special file\n", ""},
};

TEST(BatchOutput, TheFileThePathNamesIsWrittenAsTheShellWritesIt) {
  for (const TRunner &runner : Runners()) {
    for (const TDestinationCase &c : DestinationCases) {
      SCOPED_TRACE(std::string(c.What) + ", as " + runner.What);
      const bool asUser = runner.User != "root";
      TCaseFolder folder(runner);
      if (*c.RootSetup) {
        ASSERT_FALSE(runner.Other.empty()) << "a case of two parties needs the tests run as root";
        const std::string out = RunCommand("cd '" + folder.Dir.Path.string() + "' && OTHER='" +
                                           runner.Other + "'; " + c.RootSetup + " 2>&1");
        ASSERT_EQ(out, "");
      }
      const std::string script = std::string(c.Setup) +
                                 "\n\"$ORVASQL\" -e 'SELECT 1 AS a' $TARGET -o '" + c.Output +
                                 "' " + c.Redirect + "\necho status=$?\nwait\n" + c.Check + "\n";
      EXPECT_EQ(folder.Run(runner, script),
                asUser && *c.ExpectedAsUser ? c.ExpectedAsUser : c.Expected);
      EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
    }
  }
}

// Without SIGXFSZ ignored the limit's signal would end the program with its temporary file left;
// ignored, the write fails (EFBIG) as on a full disk, on a file and on standard output.
TEST(BatchOutput, TheFileSizeLimitFailsTheRunAndLeavesNoFile) {
  const TRunner self = {"the user running the tests", "sh", "", ""};
  const std::string rows = "-e 'WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                           "WHERE i < 200000) SELECT i FROM c' $TARGET";
  const struct {
    const char *What;
    std::string Command, Expected;
  } cases[] = {
      {"a file", "-o big.csv", "orvasql: cannot write 'big.csv': File too large\nstatus=1\n"},
      {"standard output", "> big.csv",
       "orvasql: cannot write standard output: File too large\nstatus=1\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TCaseFolder folder(self);
    // 100 blocks of 512 bytes, far below the rows' size.
    EXPECT_EQ(folder.Run(self, "(ulimit -f 100; \"$ORVASQL\" " + rows + " " + c.Command +
                                   "; echo status=$?)\n"),
              c.Expected);
    EXPECT_EQ(folder.Leftovers(), std::vector<std::string>{});
  }
}

// A run killed while it writes leaves its temporary file; the next run writing the same
// destination removes it, but not one whose writer still runs (this test's process here).
TEST(BatchOutput, ATemporaryFileOfAKilledRunGoesWithTheNextRun) {
  const TRunner self = {"the user running the tests", "sh", "", ""};
  TCaseFolder folder(self);
  const std::string live = ".rows.csv.orvasql-" + std::to_string(getpid()) + "-abcdef";
  std::ofstream(folder.Dir.Path / live) << "being written";
  const std::string script =
      "\"$ORVASQL\" -e 'WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i "
      "FROM c' $TARGET --options StepAPI=1 -o rows.csv &\n"
      "until [ -n \"$(find . -name '.rows.csv.orvasql-*' -size +0 ! -name '" +
      live +
      "')\" ]; do sleep 0.01; done\n"
      "kill -KILL $!; { wait $!; } 2>/dev/null; echo killed=$?\n"
      "ls -A | grep '^.rows.csv.orvasql-' | grep -qv '" +
      live +
      "' && echo left\n"
      "\"$ORVASQL\" -e 'SELECT 1 AS a' $TARGET -o rows.csv; echo status=$?\n"
      "cat rows.csv; ls -A | grep orvasql\n";
  EXPECT_EQ(folder.Run(self, script), "killed=137\nleft\nstatus=0\na\n1\n" + live + "\n");
}

} // namespace
