// The program's command line: the options every Unix program is expected to answer (--help,
// --version) and an optional data source name to connect to at start.
#pragma once

#include <cstddef>
#include <string>

enum TCOMMANDACTION { caRun, caHelp, caVersion, caError };

struct TCOMMANDLINE {
  TCOMMANDACTION Action = caRun;
  // The data source to connect to once the selection form is shown; empty for none.
  std::string DataSource;
  // --memory-limit=MIB in bytes; 0 when not given.
  size_t FetchMemoryLimit = 0;
  // For caError: the one line that goes to standard error.
  std::string Error;
};

// Reads argv[1..argc-1]: "--help"/"-h", "--version"/"-V", "--memory-limit=MIB", "--" (the
// next argument is a name even when it starts with "-"), and at most one data source name.
TCOMMANDLINE ParseCommandLine(int argc, const char *const *argv);

// The usage text --help prints, for the program called as name.
std::string UsageText(const std::string &name);
// The line --version prints.
std::string VersionLine();
