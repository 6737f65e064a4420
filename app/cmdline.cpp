/*
 * Turns the program's arguments into a TCOMMANDLINE that names one action, and supplies the help
 * and version texts. ParseCommandLine runs a TPARSER, which walks the arguments once from left to
 * right, stores option values mostly as plain text and notes whether a batch option was seen. Only
 * after that walk does CheckBatch judge how the batch options fit together and convert the text to
 * numbers, a role and an export format, so their order on the command line does not matter.
 * Mistakes are not printed here: they travel back as the action caError with a message in
 * Line.Error.
 */
#include "app/cmdline.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace {

constexpr const char *Version = ORVASQL_VERSION;
constexpr const char *MemoryLimitOption = "--memory-limit=";

// The mebibytes of --memory-limit=MIB in bytes; 0 for anything but a whole number from 1 up.
size_t ParseMebibytes(const std::string &text) {
  // The type is unsigned, so from_chars accepts no minus sign, and it skips no leading blanks
  // either.
  size_t mib = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mib);
  // The comparison with the end of the text refuses trailing characters such as "64k". The bound
  // SIZE_MAX >> 20 keeps the shift below from losing high bits.
  if (error != std::errc() || end != text.data() + text.size() || mib == 0 ||
      mib > (SIZE_MAX >> 20))
    return 0;
  // A shift by 20 multiplies by 1048576: "512" becomes 536870912 bytes.
  return mib << 20;
}

// The help's lines are at most this long; a description goes on under its column.
constexpr size_t HelpWidth = 82;
constexpr size_t HelpColumn = 24;

// The option's help line: the option, then the description from the column on, broken at blanks
// into further lines under the column.
std::string HelpLines(const std::string &option, const std::string &description) {
  // The option text must not be longer than HelpColumn, because the subtraction is unsigned. "
  // --format FORMAT" has 17 characters, so 7 blanks follow it.
  std::string lines = option + std::string(HelpColumn - option.size(), ' ');
  // lineStart is the offset in lines where the current output line begins, and at is where the
  // next word of the description begins.
  size_t lineStart = 0, at = 0;
  while (at < description.size()) {
    size_t end = description.find(' ', at);
    if (end == std::string::npos)
      end = description.size();
    const size_t lineLength = lines.size() - lineStart;
    // The 1 counts the blank before the word. With 78 characters on the line, a word of 3 still
    // fits (82), while a word of 4 makes 83 and moves to a new line. The first word stays beside
    // the option whatever its length, as at is 0 then.
    if (at > 0 && lineLength + 1 + (end - at) > HelpWidth) {
      lines += "\n";
      lineStart = lines.size();
      lines += std::string(HelpColumn, ' ');
    } else if (at > 0) {
      lines += ' ';
    }
    lines.append(description, at, end - at);
    // Steps over the blank. After the last word this gives size + 1, which ends the loop.
    at = end + 1;
  }
  return lines + "\n";
}

// --format's help: what each format writes.
std::string FormatHelp() {
  return HelpLines("  --format FORMAT", ExportFormatList(&TEXPORTFORMATINFO::Help));
}

// The options of batch mode that take a value, and where the value goes.
struct TVALUEOPTION {
  const char *Long;
  const char *Short; // nullptr for none
  // A pointer to member, so the table can be constant and is applied to a particular TBATCHOPTIONS
  // only when an option is read. Each target is a string, which is why the role and the timeouts
  // first land in RoleWord, TimeoutText and LoginTimeoutText.
  std::string TBATCHOPTIONS::*Field;
};

// A row here is enough for ReadValueOption to accept an option, but its help has to be added to
// UsageText by hand. --format, --newline, --delimiter and --null are absent because their values
// stay in the parser until ReadExportOptions has checked them.
const TVALUEOPTION ValueOptions[] = {
    {"--execute", "-e", &TBATCHOPTIONS::Sql},
    {"--file", nullptr, &TBATCHOPTIONS::ScriptFile},
    {"--output", "-o", &TBATCHOPTIONS::OutputPath},
    {"--driver", nullptr, &TBATCHOPTIONS::Driver},
    {"--server", nullptr, &TBATCHOPTIONS::Server},
    {"--port", nullptr, &TBATCHOPTIONS::Port},
    {"--database", nullptr, &TBATCHOPTIONS::Database},
    {"--options", nullptr, &TBATCHOPTIONS::Options},
    {"--user", nullptr, &TBATCHOPTIONS::User},
    {"--password-file", nullptr, &TBATCHOPTIONS::PasswordFile},
    {"--role", nullptr, &TBATCHOPTIONS::RoleWord},
    {"--timeout", nullptr, &TBATCHOPTIONS::TimeoutText},
    {"--login-timeout", nullptr, &TBATCHOPTIONS::LoginTimeoutText},
};

// A count of seconds as an option gives it; false for anything but a whole number from 0 on.
bool ReadSeconds(const std::string &text, int &seconds) {
  const char *end = text.data() + text.size();
  // A signed target lets from_chars read "-5", so the sign is refused separately below. By then
  // seconds already holds -5; a caller must not use it after false.
  const auto [at, error] = std::from_chars(text.data(), end, seconds);
  return !text.empty() && error == std::errc() && at == end && seconds >= 0;
}

const TVALUEOPTION *FindValueOption(const std::string &name) {
  for (const TVALUEOPTION &option : ValueOptions)
    if (name == option.Long || (option.Short && name == option.Short))
      return &option;
  return nullptr;
}

// Reads the command line into a TCOMMANDLINE; each step that fails sets the error and returns
// false.
class TPARSER {
public:
  // argv is kept as a pointer, not copied, so it must outlive the parser.
  TPARSER(int argc, const char *const *argv) : FArgc(argc), FArgv(argv) {}

  TCOMMANDLINE Parse() {
    // Index 0 is the program name. The walk ends as soon as an action other than caRun is set, so
    // "--help --bogus" shows the help while "--bogus --help" is an error. Options that take the
    // next argument as their value advance FIndex themselves.
    for (FIndex = 1; FIndex < FArgc && Line.Action == caRun; ++FIndex)
      if (!ReadArgument(FArgv[FIndex]))
        return Line;
    // Skipped when --help, --version or --list has already decided the action, so batch options
    // before them are not checked.
    if (Line.Action == caRun && FBatchOptionSeen)
      CheckBatch();
    return Line;
  }

  TCOMMANDLINE Line;

private:
  int FArgc;
  const char *const *FArgv;
  int FIndex = 1;
  bool FOptionsEnded = false;
  bool FHaveName = false;
  // Set by each option that belongs to batch mode; it makes Parse call CheckBatch instead of
  // leaving the action at caRun.
  bool FBatchOptionSeen = false;
  // Kept apart from the values so that an option given with an empty value still counts as given.
  bool FHaveSql = false, FHaveScript = false;
  // Checked once every argument is read.
  std::string FFormat, FNewline, FDelimiter, FNull;
  // An empty --null is a valid choice of text and an empty --delimiter is a mistake to report, so
  // neither can be recognised by its string alone.
  bool FNoHeader = false, FDelimiterSeen = false, FNullSeen = false;

  // Returns false so that a reading step can report and stop in one statement. Setting the action
  // also ends the loop in Parse.
  bool Fail(const std::string &error) {
    Line.Action = caError;
    Line.Error = error;
    return false;
  }

  bool ReadArgument(const std::string &arg) {
    // A lone "-" and an empty argument are shorter than 2 characters and count as names, as does
    // everything after "--".
    if (FOptionsEnded || arg.size() < 2 || arg[0] != '-')
      return ReadName(arg);
    if (arg == "--") {
      FOptionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      Line.Action = caHelp;
    } else if (arg == "--version" || arg == "-V") {
      Line.Action = caVersion;
    } else if (arg == "--list") {
      Line.Action = caList;
    } else if (arg == "--no-header" || arg == "--verbose") {
      (arg == "--verbose" ? Line.Batch.Verbose : FNoHeader) = true;
      // Even a lone --verbose or --no-header asks for batch mode, so CheckBatch then insists on
      // --execute or --file.
      FBatchOptionSeen = true;
    } else if (arg == "--single-transaction") {
      Line.Batch.SingleTransaction = true;
      FBatchOptionSeen = true;
    } else if (arg == "--open" || arg.rfind("--open=", 0) == 0) {
      return ReadOpenFile(arg);
    } else if (arg.rfind(MemoryLimitOption, 0) == 0) {
      // The option constant includes the "=", so only the joined form matches; "--memory-limit 64"
      // goes on to ReadValueOption and is unknown there. The limit does not set FBatchOptionSeen,
      // so it can be used without batch mode.
      Line.FetchMemoryLimit = ParseMebibytes(arg.substr(std::string(MemoryLimitOption).size()));
      if (Line.FetchMemoryLimit == 0)
        return Fail("--memory-limit needs a whole number of mebibytes, not '" + arg + "'");
    } else {
      return ReadValueOption(arg);
    }
    return true;
  }

  bool ReadOpenFile(const std::string &arg) {
    // "--open=" has 7 characters, so a longer argument carries its value: "--open=a.sql" gives
    // "a.sql".
    if (arg.size() > 7) {
      Line.OpenFile = arg.substr(7);
    } else if (FIndex + 1 < FArgc) {
      // Advancing FIndex keeps Parse from reading the file name again as an argument of its own.
      Line.OpenFile = FArgv[++FIndex];
    } else {
      return Fail("option '--open' needs a value");
    }
    return true;
  }

  bool ReadName(const std::string &arg) {
    if (FHaveName)
      return Fail("only one data source name can be given, not also '" + arg + "'");
    Line.DataSource = arg;
    FHaveName = true;
    return true;
  }

  // "--name value" or "--name=value" (and "-e value").
  bool ReadValueOption(const std::string &arg) {
    // Only the first "=" splits, so "--options=A=1;B=2" gives the name "--options" and the value
    // "A=1;B=2". Short options are not split: "-e" takes its value from the next argument.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    // Tested on the name without its value, so "--password=..." is caught as well, and the message
    // does not repeat the argument.
    if (name == "--password")
      return Fail("a password is not taken on the command line, where every user can read it: "
                  "use ORVA_PASSWORD or --password-file");
    const TVALUEOPTION *option = FindValueOption(name);
    // One pointer serves both kinds of option: a field of Line.Batch for those in the table, a
    // string of the parser for the four that need ReadExportOptions.
    std::string *field = option                  ? &(Line.Batch.*option->Field)
                         : name == "--format"    ? &FFormat
                         : name == "--newline"   ? &FNewline
                         : name == "--delimiter" ? &FDelimiter
                         : name == "--null"      ? &FNull
                                                 : nullptr;
    if (!field)
      return Fail("unknown option '" + arg + "' (see --help)");
    // The next argument is taken as the value even when it starts with "-", which lets "-e -"
    // work. An option given twice keeps its last value.
    if (equals != std::string::npos) {
      *field = arg.substr(equals + 1);
    } else if (FIndex + 1 < FArgc) {
      *field = FArgv[++FIndex];
    } else {
      return Fail("option '" + name + "' needs a value");
    }
    FBatchOptionSeen = true;
    // Comparing addresses instead of names covers "-e" and "--execute" alike.
    FHaveSql = FHaveSql || field == &Line.Batch.Sql;
    FHaveScript = FHaveScript || field == &Line.Batch.ScriptFile;
    FDelimiterSeen = FDelimiterSeen || field == &FDelimiter;
    FNullSeen = FNullSeen || field == &FNull;
    return true;
  }

  // A letter, a digit or a backslash (binary values are written as "\x" and hex digits), a quote
  // or a line end cannot separate CSV fields.
  static bool IsDelimiter(const std::string &text) {
    // Counts bytes, so a character that takes several bytes in UTF-8 is refused here.
    if (text.size() != 1)
      return false;
    // std::isalnum needs a value in the range of unsigned char; a plain char may be negative.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    return c < 0x80 && !std::isalnum(c) && c != '"' && c != '\\' && c != '\r' && c != '\n';
  }

  // The options of the text of CSV and TSV; false (with the error) for a mistake.
  bool ReadExportOptions(TBATCHOPTIONS &batch) {
    // The format comes first because the checks below compare against batch.Format. Without
    // --format the field keeps the value it had.
    if (!FFormat.empty() && !ExportFormatByName(FFormat, batch.Format))
      return Fail("--format is " + ExportFormatList(&TEXPORTFORMATINFO::Name) + ", not '" +
                  FFormat + "'");
    if (!FNewline.empty() && FNewline != "crlf" && FNewline != "lf")
      return Fail("--newline is crlf or lf, not '" + FNewline + "'");
    if (FDelimiterSeen && batch.Format != efCsv)
      return Fail("--delimiter is for --format csv");
    if (FDelimiterSeen && !IsDelimiter(FDelimiter))
      return Fail("--delimiter is one character other than a letter, a digit, '\"', '\\', CR or "
                  "LF, not '" +
                  FDelimiter + "'");
    if ((FNullSeen || FNoHeader) && batch.Format == efJsonLines)
      return Fail("--null and --no-header are for --format csv and tsv");
    batch.Export.Crlf = FNewline != "lf";
    batch.Export.Header = !FNoHeader;
    // IsDelimiter has already established that the string holds exactly one byte.
    if (FDelimiterSeen)
      batch.Export.Delimiter = FDelimiter[0];
    if (FNullSeen)
      batch.Export.Null = FNull;
    // The batch run recognises standard output by an empty path, so "-" is turned into that.
    if (batch.OutputPath == "-")
      batch.OutputPath.clear();
    return true;
  }

  // Reports the first mistake only and leaves the action at either caBatch or caError. Some
  // conditions also do work: the RoleFromWord and ReadSeconds calls store the converted value, and
  // passing on to the next branch means that it succeeded or the option was empty. Moving a branch
  // can therefore change both the message shown and what has been converted.
  void CheckBatch() {
    TBATCHOPTIONS &batch = Line.Batch;
    if (!Line.OpenFile.empty()) {
      Fail("--open opens a file into the query window; batch mode runs a script with --file");
    } else if (FHaveSql == FHaveScript) {
      // The two flags are equal when both or neither were given; the message tells these cases
      // apart.
      Fail(FHaveSql ? "--execute and --file cannot be given together"
                    : "the batch options need --execute or --file (see --help)");
    } else if (!ReadExportOptions(batch)) {
      // ReadExportOptions has set the error already; another Fail would overwrite its message.
      return;
    } else if (batch.Driver.empty() == Line.DataSource.empty()) {
      // Exactly one of the driver and the data source name must be non-empty, so the branches
      // below can take an empty driver to mean data source mode.
      Fail(batch.Driver.empty() ? "batch mode needs a data source name or --driver"
                                : "a data source name and --driver cannot be given together");
    } else if (batch.Driver.empty() &&
               !(batch.Server.empty() && batch.Database.empty() && batch.Options.empty())) {
      Fail("--server, --database and --options need --driver");
    } else if (batch.Driver.empty() && !batch.Port.empty()) {
      Fail("--port needs --driver");
    } else if (!batch.RoleWord.empty() && !RoleFromWord(batch.RoleWord, batch.Role)) {
      Fail("--role is any, primary, standby or prefer-standby, not '" + batch.RoleWord + "'");
    } else if (batch.Driver.empty() && !batch.RoleWord.empty()) {
      Fail("--role needs --driver");
    } else if (!batch.TimeoutText.empty() && !ReadSeconds(batch.TimeoutText, batch.Timeout)) {
      Fail("--timeout needs a whole number of seconds, not '" + batch.TimeoutText + "'");
    } else if (!batch.LoginTimeoutText.empty() &&
               !ReadSeconds(batch.LoginTimeoutText, batch.LoginTimeout)) {
      Fail("--login-timeout needs a whole number of seconds, not '" + batch.LoginTimeoutText + "'");
    } else {
      // Reached only when every check above has passed; no other place sets caBatch.
      Line.Action = caBatch;
    }
  }
};

} // namespace

TCOMMANDLINE ParseCommandLine(int argc, const char *const *argv) {
  return TPARSER(argc, argv).Parse();
}

// The option lines in the literals are aligned by hand to column 24, the value of HelpColumn, so
// changing that constant means realigning them. FormatHelp's text ends with its own line break,
// which is why the next literal starts directly with an option.
std::string UsageText(const std::string &name) {
  return "Usage: " + name +
         " [OPTION] [DSN]\n"
         "  or:  " +
         name +
         " (--execute SQL | --file SCRIPT) [BATCH OPTION]... (DSN | --driver DRIVER ...)\n"
         "A small SQL query tool for ODBC databases on X11.\n"
         "\n"
         "Connecting: the selection form takes a data source, or a driver with server, port,\n"
         "database, user and password; with DSN the program connects to that data source at\n"
         "once, as if it had been picked there, and opens a query window for it.\n"
         "The query window: F9 runs the SQL text (or the selection), Ctrl+Return the\n"
         "statement under the cursor, Shift+F9 the text as a script; Escape cancels a\n"
         "statement that runs long, or stops a long fetch keeping its rows. Ctrl+Shift+T\n"
         "switches between auto-commit and manual commit, Ctrl+Shift+M commits and\n"
         "Ctrl+Shift+R rolls back.\n"
         "The grid: F4 shows the focused value, Ctrl+C copies it or the selected cells.\n"
         "Files and history: Ctrl+O opens a .sql file, Ctrl+S saves it, Ctrl+H shows the\n"
         "history; Ctrl+E exports the result. F2 shows the tables, F1 every key.\n"
         "\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "  --list                list the data sources (\"dsn\", a tab, the name) and the\n"
         "                        drivers (\"driver\", a tab, the name), one per line, and exit\n"
         "  --open FILE           open the SQL file FILE into the first query window\n"
         "  --memory-limit=MIB    stop fetching before a result takes more than MIB\n"
         "                        mebibytes (never more than half the memory available)\n"
         "  --                    treat the next argument as DSN even if it starts with '-'\n"
         "\n"
         "Batch mode runs SQL without a display and writes the rows as they are fetched:\n"
         "  -e, --execute SQL     run one statement; '-' reads it from standard input\n"
         "  --file SCRIPT         run the statements of a script (separated by ';') in turn\n" +
         FormatHelp() +
         "  --newline lf          end CSV lines with LF instead of CR LF\n"
         "  --no-header           write no line of column names (CSV and TSV)\n"
         "  --delimiter C         separate CSV fields with the character C instead of ','\n"
         "  --null TEXT           write NULL as TEXT (CSV and TSV; a CSV value equal to TEXT\n"
         "                        is quoted)\n"
         "  -o, --output FILE     write the rows to FILE ('-' or by default: standard output);\n"
         "                        a regular file gets its content only once every row is\n"
         "                        written, a link's target is written, never the link\n"
         "  --driver DRIVER       connect by driver instead of DSN, with --server HOST,\n"
         "                        --port PORT (or --server HOST:PORT), --database NAME and\n"
         "                        --options 'ATTR=VALUE;...' for further attributes of the\n"
         "                        connection string; --server may list hosts,\n"
         "                        HOST[:PORT],HOST[:PORT]..., tried in turn\n"
         "  --role ROLE           the server to settle on: any (the default), primary,\n"
         "                        standby or prefer-standby (driver mode)\n"
         "  --timeout SECONDS     stop each statement on the server after SECONDS\n"
         "  --login-timeout SECONDS  give up a host that does not answer after SECONDS\n"
         "  --user NAME           the user name (without it the data source's own, or the\n"
         "                        driver's default)\n"
         "  --password-file FILE  read the password from the first line of FILE, which only\n"
         "                        its owner may read; without it the password is taken from\n"
         "                        the environment variable ORVA_PASSWORD\n"
         "  --verbose             also write the database layer's diagnostic lines to\n"
         "                        standard error\n"
         "  --single-transaction  run every statement in one transaction, committed at the\n"
         "                        end and rolled back at the first error (nothing is\n"
         "                        committed); without it each statement commits as it ends\n"
         "Every result set of a statement is written in turn (CSV and TSV each with its\n"
         "header). A statement without a result set writes its count of affected rows to\n"
         "standard error. Any error is reported there in one line, with exit status 1;\n"
         "SIGINT, SIGTERM and SIGHUP cancel the running statement on the server and end\n"
         "with status 130, 143 and 129.\n"
         "\n"
         "Files: $XDG_CONFIG_HOME/orvasql/orvasql.conf (the last connection, never its\n"
         "password), $XDG_STATE_HOME/orvasql/history and editor-NAME.sql (the editor's\n"
         "texts).\n"
         "The data sources and drivers are those of the ODBC driver manager (odbcinst -j).\n"
         "The X display is taken from DISPLAY. The manual page orvasql(1) tells more.\n";
}

// Version is a plain character pointer, so the first literal is made a std::string for the + to
// join them.
std::string VersionLine() { return std::string("orvasql (ORVA SQL) ") + Version + "\n"; }
