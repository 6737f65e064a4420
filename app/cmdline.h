// The program's command line: the options every Unix program is expected to answer (--help,
// --version), an optional data source name to connect to at start, and the options of batch
// mode, which runs SQL without a display and writes the rows to a file or standard output.
#pragma once

#include <cstddef>
#include <string>

#include "db/exportformat.h"
#include "db/hostlist.h"

enum TCOMMANDACTION { caRun, caBatch, caList, caHelp, caVersion, caError };

// What batch mode runs, where it connects and where the rows go.
struct TBATCHOPTIONS {
  // --execute SQL: one statement ("-" reads it from standard input); --file F: a script run
  // statement by statement. Exactly one of the two is given.
  std::string Sql;
  std::string ScriptFile;
  TExportFormat Format = efCsv;
  // --newline lf (CSV lines end with LF instead of CR LF), --no-header, --delimiter C (CSV) and
  // --null TEXT.
  TExportOptions Export;
  // Empty for standard output (also given as "-").
  std::string OutputPath;
  // --verbose: the database layer's diagnostic lines go to standard error as well.
  bool Verbose = false;
  // --single-transaction: every statement in one transaction, committed once all have run and
  // the rows are written, rolled back at the first error; without it each commits as it ends.
  bool SingleTransaction = false;
  // Driver mode (--driver) instead of the data source name; --options are further attributes
  // of its connection string.
  std::string Driver, Server, Database, Options;
  // --port: the driver's port (also given as --server HOST:PORT); driver mode only.
  std::string Port;
  std::string User;
  // The file holding the password; without it the password comes from ORVA_PASSWORD.
  std::string PasswordFile;
  // --role WORD (see ServerRoleWord; driver mode only), --timeout SECONDS for each statement and
  // --login-timeout SECONDS for each host's connect, as given, and as read (0: none, the
  // driver's own).
  std::string RoleWord, TimeoutText, LoginTimeoutText;
  TSERVERROLE Role = srAny;
  int Timeout = 0;
  int LoginTimeout = 0;
};

struct TCOMMANDLINE {
  TCOMMANDACTION Action = caRun;
  // The data source to connect to once the selection form is shown (in batch mode: at once);
  // empty for none.
  std::string DataSource;
  // --open FILE: the .sql file that the first query window opens into its editor; empty for
  // none. Not taken in batch mode, whose --file is the script it runs.
  std::string OpenFile;
  // --memory-limit=MIB in bytes; 0 when not given.
  size_t FetchMemoryLimit = 0;
  TBATCHOPTIONS Batch;
  // For caError: the one line that goes to standard error.
  std::string Error;
};

// Reads argv[1..argc-1]: "--help"/"-h", "--version"/"-V", "--list" (caList: the data sources and
// drivers), "--memory-limit=MIB", "--open FILE", the batch options (each value as the next
// argument or after "="), "--" (the next argument is a name
// even when it starts with "-"), and at most one data source name. --execute or --file makes it
// batch mode, which needs a data source name or --driver, and only then takes the other batch
// options. A password is refused on the command line, where every user can read it.
TCOMMANDLINE ParseCommandLine(int argc, const char *const *argv);

// The usage text --help prints, for the program called as name.
std::string UsageText(const std::string &name);
// The line --version prints.
std::string VersionLine();
