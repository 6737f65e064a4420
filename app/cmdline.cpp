#include "app/cmdline.h"

#include <charconv>
#include <cstdint>

namespace {

constexpr const char *Version = ORVASQL_VERSION;
constexpr const char *MemoryLimitOption = "--memory-limit=";

// The mebibytes of --memory-limit=MIB in bytes; 0 for anything but a whole number from 1 up.
size_t ParseMebibytes(const std::string &text) {
  size_t mib = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mib);
  if (error != std::errc() || end != text.data() + text.size() || mib == 0 ||
      mib > (SIZE_MAX >> 20))
    return 0;
  return mib << 20;
}

} // namespace

TCOMMANDLINE ParseCommandLine(int argc, const char *const *argv) {
  TCOMMANDLINE line;
  bool optionsEnded = false;
  bool haveName = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      line.Action = caHelp;
      return line;
    } else if (!optionsEnded && (arg == "--version" || arg == "-V")) {
      line.Action = caVersion;
      return line;
    } else if (!optionsEnded && arg.rfind(MemoryLimitOption, 0) == 0) {
      line.FetchMemoryLimit = ParseMebibytes(arg.substr(std::string(MemoryLimitOption).size()));
      if (line.FetchMemoryLimit == 0) {
        line.Action = caError;
        line.Error = "--memory-limit needs a whole number of mebibytes, not '" + arg + "'";
        return line;
      }
    } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      line.Action = caError;
      line.Error = "unknown option '" + arg + "' (see --help)";
      return line;
    } else if (haveName) {
      line.Action = caError;
      line.Error = "only one data source name can be given, not also '" + arg + "'";
      return line;
    } else {
      line.DataSource = arg;
      haveName = true;
    }
  }
  return line;
}

std::string UsageText(const std::string &name) {
  return "Usage: " + name +
         " [OPTION] [DSN]\n"
         "A small SQL query tool for ODBC databases on X11.\n"
         "\n"
         "Opens the database selection form; with DSN it also connects to that data source\n"
         "at once, as if it had been picked there, and opens a query window for it.\n"
         "In a query window: F9 runs the SQL text, F4 shows the focused value, F1 shows help;\n"
         "Escape cancels a statement that runs long, or stops a long fetch keeping its rows.\n"
         "\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "  --memory-limit=MIB    stop fetching before a result takes more than MIB\n"
         "                        mebibytes (never more than half the memory available)\n"
         "  --                    treat the next argument as DSN even if it starts with '-'\n"
         "\n"
         "The data sources and drivers are those of the ODBC driver manager (odbcinst -j).\n"
         "The X display is taken from DISPLAY.\n";
}

std::string VersionLine() { return std::string("orvasql (ORVA SQL) ") + Version + "\n"; }
