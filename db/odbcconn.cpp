#include "db/odbcconn.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <glob.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/halt.h"
#include "core/sqlsplit.h"
#include "core/stringlist.h"
#include "core/text16.h"
#include "db/odbcdiag.h"
#include "db/odbctext.h"
#include "db/sqlcancel.h"
#include "db/sqlconvert.h"
#include "db/sqlitetraits.h"
#include "db/sqlresult.h"
#include "db/timezone.h"

TOdbcHandle OdbcEnvironment;

const char *const AlreadyConnected =
    "Already connected: disconnect first to connect this connection elsewhere.";

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR holds one UTF-16 code unit");

SQLWCHAR *Wide(std::u16string &text) { return reinterpret_cast<SQLWCHAR *>(text.data()); }
SQLCHAR *Narrow(std::string &text) { return reinterpret_cast<SQLCHAR *>(text.data()); }

void DoneDatabase() { OdbcEnvironment.Reset(); }

// Runs one of the two listing calls (SQLDataSources or SQLDrivers shape) from the first entry
// to the first non-success code, handing each entry's two texts to add.
// The texts are UTF-8 as the configuration files hold them.
template <typename Call, typename Add> int ListEntries(Call call, Add add) {
  SQLCHAR first[250], second[1024];
  SQLSMALLINT firstLength = 0, secondLength = 0;
  int count = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (OdbcSucceeded(
      call(direction, first, sizeof first, &firstLength, second, sizeof second, &secondLength))) {
    auto text = [](SQLCHAR *buffer, SQLSMALLINT length, size_t size) {
      return std::string(reinterpret_cast<char *>(buffer), std::clamp<size_t>(length, 0, size - 1));
    };
    add(text(first, firstLength, sizeof first), text(second, secondLength, sizeof second));
    ++count;
    direction = SQL_FETCH_NEXT;
  }
  return count;
}

// Characters that would end the value or start another attribute, and blanks at either end,
// which the driver manager would trim. Judged on the characters, not on the escaped form, whose
// "^NNN;" holds a ";" that is no character.
bool NeedsBraces(const std::u16string &value) {
  if (value.empty())
    return false;
  return value.find_first_of(u";{}") != std::u16string::npos || value.front() == u' ' ||
         value.back() == u' ';
}

// The PostgreSQL driver decodes "%XX" and "+" in a plain value; a braced value it takes as is.
bool NeedsBracesAsPassword(const std::u16string &value) {
  return NeedsBraces(value) || value.find_first_of(u"%+") != std::u16string::npos;
}

std::u16string Braced(const std::u16string &value) {
  std::u16string result = u"{";
  for (char16_t c : value) {
    result += c;
    if (c == u'}')
      result += u'}';
  }
  return result + u"}";
}

std::u16string Quoted(const std::string &value, bool password) {
  std::u16string units = ToUtf16(value);
  return (password ? NeedsBracesAsPassword(units) : NeedsBraces(units)) ? Braced(units) : units;
}

bool HasNul(const std::string &text) { return TextHasNul(text); }

// The Driver= attribute among the "key=value" entries, separated by NULs, that SQLDrivers gives.
std::string DriverAttribute(const std::string &attributes) {
  size_t start = 0;
  while (start < attributes.size()) {
    size_t end = std::min(attributes.find('\0', start), attributes.size());
    std::string entry = attributes.substr(start, end - start);
    if (entry.rfind("Driver=", 0) == 0)
      return entry.substr(7);
    start = end + 1;
  }
  return "";
}

// The library the driver manager loads for a driver: the driver's Driver= attribute, or the name
// itself when it is a path.
std::string DriverLibraryPath(const std::string &driver) {
  if (driver.find('/') != std::string::npos)
    return driver;
  std::string path;
  auto call = [](SQLUSMALLINT direction, SQLCHAR *description, SQLSMALLINT descriptionSize,
                 SQLSMALLINT *descriptionLength, SQLCHAR *attributes, SQLSMALLINT attributesSize,
                 SQLSMALLINT *attributesLength) {
    return SQLDrivers(OdbcEnvironment.Get(), direction, description, descriptionSize,
                      descriptionLength, attributes, attributesSize, attributesLength);
  };
  ListEntries(call, [&](const std::string &name, const std::string &attributes) {
    if (path.empty() && name == driver)
      path = DriverAttribute(attributes);
  });
  return path;
}

using TProfileStringCall = decltype(&SQLGetPrivateProfileString);

// The driver manager's call that reads one entry of its configuration. It is in the installer
// library that comes with the driver manager, which the program does not link: it is looked up
// once, at first use, and stays loaded; null when that library is missing.
TProfileStringCall ProfileStringCall() {
  static const TProfileStringCall call = [] {
    void *library = dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL);
    return library
               ? reinterpret_cast<TProfileStringCall>(dlsym(library, "SQLGetPrivateProfileString"))
               : nullptr;
  }();
  return call;
}

// The data sources' configuration as the driver manager reads it when connecting: the user's
// sources ($ODBCINI, else ~/.odbc.ini), then those of the system that the user has not
// configured. Its calls read one entry, or all the names, in one pass over the files, where the
// driver manager's own listing (SQLDataSources) makes a pass per source and stops at 4 KB of
// names.
constexpr const char *DataSourcesFile = "odbc.ini";

// The entry of the source (both in UTF-8 as the files hold them); empty when either is missing.
std::string DataSourceEntry(const std::string &source, const char *entry) {
  TProfileStringCall call = ProfileStringCall();
  if (!call)
    return "";
  char value[1024] = {};
  call(source.c_str(), entry, "", value, sizeof value, DataSourcesFile);
  return std::string(value, strnlen(value, sizeof value));
}

// The names of all the data sources, in UTF-8, in the order of the driver manager's listing.
std::vector<std::string> DataSourceNames() {
  std::vector<std::string> names;
  TProfileStringCall call = ProfileStringCall();
  if (!call)
    return names;
  // The names come separated by NULs; one that does not fit is left out whole, so the buffer is
  // doubled until that adds no name.
  std::vector<char> buffer(64 * 1024);
  auto read = [&] {
    return std::clamp<int>(
        call(nullptr, nullptr, "", buffer.data(), static_cast<int>(buffer.size()), DataSourcesFile),
        0, static_cast<int>(buffer.size()) - 1);
  };
  int length = read();
  for (;;) {
    buffer.resize(2 * buffer.size());
    const int longer = read();
    if (longer == length)
      break;
    length = longer;
  }
  for (size_t start = 0; start < static_cast<size_t>(length);) {
    size_t end = strnlen(buffer.data() + start, length - start) + start;
    if (end > start)
      names.emplace_back(buffer.data() + start, end - start);
    start = end + 1;
  }
  return names;
}

// The driver a data source names, in UTF-8 (empty when there is no such source; an empty name is
// the driver manager's default source, left to it).
std::string DataSourceDriver(const std::string &dataSource) {
  return dataSource.empty() ? "" : DataSourceEntry(ToUtf8(dataSource), "Driver");
}

// Opens a driver library as the driver manager finds it: a bare file name, as distributions
// register their drivers ("Driver=libsqlite3odbc.so"), is also looked for in the driver
// manager's folders of drivers, which the dynamic loader does not search.
void *OpenDriverLibrary(const std::string &path) {
  void *library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library || path.find('/') != std::string::npos)
    return library;
  for (const char *folder : {"/usr/lib/*/odbc/", "/usr/lib/odbc/", "/usr/local/lib/odbc/"}) {
    glob_t found{};
    if (glob((folder + path).c_str(), 0, nullptr, &found) == 0)
      for (size_t i = 0; !library && i < found.gl_pathc; ++i)
        library = dlopen(found.gl_pathv[i], RTLD_LAZY | RTLD_LOCAL);
    globfree(&found);
    if (library)
      break;
  }
  return library;
}

// Whether the driver has the wide (UTF-16) entry points. Without them the driver manager would
// convert wide text through the process locale, losing characters, so such drivers get UTF-8
// through the narrow calls. A driver that cannot be found is left to the driver manager, which
// reports it, through the wide calls.
bool DriverHasWideCalls(const std::string &driver) {
  const std::string path = DriverLibraryPath(driver);
  void *library = path.empty() ? nullptr : OpenDriverLibrary(path);
  if (!library)
    return true;
  const bool wide = dlsym(library, "SQLExecDirectW") && dlsym(library, "SQLGetDiagRecW");
  dlclose(library);
  return wide;
}

// Why a value cannot go into the connection string, or "" when it can. Both drivers take braces
// around SERVER, DATABASE and UID as part of the name (the SQLite driver even splits at a ";"
// inside them and opens another file), so such a value is refused rather than sent braced.
std::string ConnectionValueProblem(const char *attribute, const std::string &value,
                                   bool bracesWork) {
  if (HasNul(value))
    return std::string("The ") + attribute + " value contains a NUL character.";
  if (!bracesWork && NeedsBraces(ToUtf16(value)))
    return std::string("The ") + attribute +
           " value cannot be passed to the driver: it contains \";\", \"{\" or \"}\" or starts "
           "or ends with a blank.";
  return "";
}

// Whether the driver is of a product's family, by its name or by its library's, before a
// connect has told its traits.
bool DriverIs(const std::string &driver, const char *name, const char *library) {
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  return lower(driver).find(name) != std::string::npos ||
         lower(DriverLibraryPath(driver)).find(library) != std::string::npos;
}

// psqlODBC hands libpq's options (pqopt) on.
bool IsPostgreSQLDriver(const std::string &driver) {
  return DriverIs(driver, "postgres", "psqlodbc");
}

// A value of libpq's "key=value" options: quoted where blanks, quotes or backslashes are in it.
std::string PqValue(const std::string &value) {
  if (!value.empty() && value.find_first_of(" '\\") == std::string::npos)
    return value;
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Whether the options ("key=value" pieces separated by ";", a value perhaps in braces) set the
// key, named in any case.
bool SetsAttribute(const std::string &options, const std::string &key) {
  size_t start = 0;
  while (start < options.size()) {
    const size_t equals = options.find('=', start);
    if (equals == std::string::npos)
      return false;
    std::string name = options.substr(start, equals - start);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    if (strcasecmp(name.c_str(), key.c_str()) == 0)
      return true;
    size_t end = equals + 1;
    if (end < options.size() && options[end] == '{')
      while ((end = options.find('}', end + 1)) != std::string::npos && end + 1 < options.size() &&
             options[end + 1] == '}')
        ++end;
    end = end == std::string::npos ? end : options.find(';', end);
    if (end == std::string::npos)
      return false;
    start = end + 1;
  }
  return false;
}

// The SQLite driver reads a whole result inside the execution, keeping its own copy, unless its
// streaming option is on: that is asked for where the data source or the options leave it unset,
// so that the first rows show at once; a StepAPI=0 of the user's stays. "" for other drivers.
// The SQLite library is readied before the driver first opens a database (TuneSQLiteLibrary).
std::string StreamingRequest(const std::string &driver, bool setByUser) {
  const std::string library = DriverLibraryPath(driver);
  if (!IsSQLiteDriverLibrary(library))
    return "";
  TuneSQLiteLibrary();
  return setByUser ? "" : std::string(SQLiteStreamingKey) + "=1";
}

} // namespace

// The name the server's views of its sessions show for this program's.
const char *const ProgramName = "orvasql";

void InitDatabase() {
  static bool registered = false;
  if (!registered) {
    AddFinalization(DoneDatabase);
    registered = true;
  }
  InitOdbcEnvironment();
}

void InitOdbcEnvironment() {
  if (OdbcEnvironment)
    return;
  if (!OdbcSucceeded(OdbcEnvironment.Allocate(ODBC_HANDLE_ENV, SQL_NULL_HANDLE)))
    return;
  SQLSetEnvAttr(OdbcEnvironment.Get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

int ListDataSources(TStringList &Names, TStringList *Descriptions) {
  Names.Clear();
  if (Descriptions)
    Descriptions->Clear();
  // As the driver manager's listing, this one needs the environment.
  if (!OdbcEnvironment)
    return 0;
  for (const std::string &name : DataSourceNames()) {
    Names.Add(FromUtf8(name.data(), name.size()));
    // The driver manager describes a source by its driver.
    if (Descriptions) {
      const std::string driver = DataSourceEntry(name, "Driver");
      Descriptions->Add(FromUtf8(driver.data(), driver.size()));
    }
  }
  return Names.Count();
}

std::unique_ptr<TStringList> GetDataSourceNames() {
  auto list = std::make_unique<TStringList>();
  ListDataSources(*list, nullptr);
  return list;
}

std::unique_ptr<TStringList> GetDriverNames() {
  auto list = std::make_unique<TStringList>();
  auto call = [](SQLUSMALLINT direction, SQLCHAR *description, SQLSMALLINT descriptionSize,
                 SQLSMALLINT *descriptionLength, SQLCHAR *attributes, SQLSMALLINT attributesSize,
                 SQLSMALLINT *attributesLength) {
    return SQLDrivers(OdbcEnvironment.Get(), direction, description, descriptionSize,
                      descriptionLength, attributes, attributesSize, attributesLength);
  };
  ListEntries(call, [&](const std::string &description, const std::string &) {
    list->Add(FromUtf8(description.data(), description.size()));
  });
  return list;
}

std::string QuoteConnectionValue(const std::string &value) {
  std::u16string units = Quoted(value, false);
  return FromUtf16(units.data(), units.size());
}

std::string QuotePassword(const std::string &value) {
  std::u16string units = Quoted(value, true);
  return FromUtf16(units.data(), units.size());
}

std::string DriverConnectionString(const std::string &Driver, const std::string &Server,
                                   const std::string &Database, const std::string &UserName,
                                   const std::string &Password, const std::string &ExtraOptions,
                                   const std::string &Port) {
  // Joined as characters: joining escaped texts could glue a ";" to a "^NNN" before it.
  // Appended piece by piece: a chain of operator+ makes GCC 12 warn of overlapping copies
  // (-Wrestrict) in a Release build.
  struct TAttribute {
    const char16_t *Key;
    std::u16string Value;
    bool Given;
  };
  const TAttribute attributes[] = {{u"DRIVER=", Braced(ToUtf16(Driver)), true},
                                   {u";SERVER=", Quoted(Server, false), true},
                                   {u";PORT=", Quoted(Port, false), !Port.empty()},
                                   {u";DATABASE=", Quoted(Database, false), true},
                                   {u";UID=", Quoted(UserName, false), !UserName.empty()},
                                   {u";PWD=", Quoted(Password, true), true}};
  std::u16string text;
  for (const auto &[key, value, given] : attributes) {
    if (!given)
      continue;
    text += key;
    text += value;
  }
  if (!ExtraOptions.empty()) {
    text += u';';
    text += ToUtf16(ExtraOptions);
  }
  return FromUtf16(text.data(), text.size());
}

bool SplitServerPort(const std::string &server, std::string &host, std::string &port) {
  host = server;
  port.clear();
  const size_t colon = server.rfind(':');
  if (colon == std::string::npos || colon + 1 == server.size() ||
      !std::all_of(server.begin() + static_cast<std::ptrdiff_t>(colon) + 1, server.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::string name = server.substr(0, colon);
  // An IPv6 address has colons of its own: it carries a port only inside brackets.
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  else if (name.find(':') != std::string::npos)
    return false;
  host = name;
  port = server.substr(colon + 1);
  return true;
}

// The first of the entries that the data source gives, in the escaped form.
std::string DataSourceText(const std::string &dataSource,
                           std::initializer_list<const char *> keys) {
  for (const char *key : keys) {
    const std::string value = DataSourceEntry(ToUtf8(dataSource), key);
    if (!value.empty())
      return FromUtf8(value.data(), value.size());
  }
  return "";
}

std::string DataSourceUser(const std::string &dataSource) {
  // psqlODBC writes Username, MariaDB's driver User (or UID); the driver manager's reading
  // ignores the case of the key.
  return dataSource.empty() ? "" : DataSourceText(dataSource, {"UID", "Username", "User"});
}

TSQLDBCONNECTION::TSQLDBCONNECTION() {
  short ret = DbcHandle.Allocate(ODBC_HANDLE_DBC, OdbcEnvironment.Get());
  if (!DbcHandle)
    throw EDatabaseError("ODBC ERROR: " + std::to_string(ret) +
                         " = Could not create database handle");
}

TSQLDBCONNECTION::~TSQLDBCONNECTION() { Disconnect(); }

bool TSQLDBCONNECTION::Connect(const std::string &DataSource, const std::string &UserName,
                               const std::string &Password) {
  if (Connected)
    return Refuse(AlreadyConnected);
  FConnectAgain = [DataSource, UserName, Password](TSQLDBCONNECTION &c) {
    return c.Connect(DataSource, UserName, Password);
  };
  FConnectHere = FConnectAgain;
  FHosts.clear();
  Place = {};
  if (HasNul(DataSource) || HasNul(UserName) || HasNul(Password))
    return Refuse("The data source, user name or password contains a NUL character.");
  const std::string driver = DataSourceDriver(DataSource);
  FWideDriver = DriverHasWideCalls(driver);
  // A source's list of hosts (Server, psqlODBC's Servername) is tried here, one connect each:
  // psqlODBC would hand its lists to libpq, but cuts a Port list at nine characters.
  FHosts = ParseHostList(DataSourceText(DataSource, {"Server", "Servername"}),
                         DataSourceText(DataSource, {"Port"}));
  if (FHosts.size() > 1)
    return ConnectHostByHost([&](const THOSTPORT &host) {
      return ConnectSourceHost(DataSource, UserName, Password, host);
    });
  const std::string streaming =
      StreamingRequest(driver, !DataSourceEntry(ToUtf8(DataSource), SQLiteStreamingKey).empty());
  if (UserName.empty() || !streaming.empty()) {
    // Named in a connection string, the source's own user and password (when none is given)
    // stay the driver's to read from the configuration.
    // Joined as characters: joining escaped texts could glue a ";" to a "^NNN" before it.
    std::u16string text = u"DSN=" + Quoted(DataSource, false);
    if (!UserName.empty())
      text += u";UID=" + Quoted(UserName, false);
    if (!Password.empty())
      text += u";PWD=" + Quoted(Password, true);
    if (!streaming.empty())
      text += u";" + ToUtf16(streaming);
    return ConnectWithString(FromUtf16(text.data(), text.size()));
  }
  SQLRETURN ret;
  if (FWideDriver) {
    std::u16string source = ToUtf16(DataSource), user = ToUtf16(UserName),
                   password = ToUtf16(Password);
    ret = SQLConnectW(DbcHandle.Get(), Wide(source), SQL_NTS, Wide(user), SQL_NTS, Wide(password),
                      SQL_NTS);
  } else {
    std::string source = ToUtf8(DataSource), user = ToUtf8(UserName), password = ToUtf8(Password);
    ret = SQLConnect(DbcHandle.Get(), Narrow(source), SQL_NTS, Narrow(user), SQL_NTS,
                     Narrow(password), SQL_NTS);
  }
  Connected = OdbcSucceeded(ret);
  if (Connected)
    ConnectSucceeded();
  else
    FetchConnectionError();
  return Connected;
}

bool TSQLDBCONNECTION::DriverConnect(const std::string &Driver, const std::string &Server,
                                     const std::string &Database, const std::string &UserName,
                                     const std::string &Password, const std::string &ExtraOptions,
                                     const std::string &Port) {
  Disconnect();
  FConnectAgain = [Driver, Server, Database, UserName, Password, ExtraOptions,
                   Port](TSQLDBCONNECTION &c) {
    return c.DriverConnect(Driver, Server, Database, UserName, Password, ExtraOptions, Port);
  };
  FHosts = ParseHostList(Server, Port);
  Place = {};
  if (IsPostgreSQLDriver(Driver) && (FHosts.size() > 1 || Role != srAny))
    return ConnectThroughLibpq(Driver, Database, UserName, Password, ExtraOptions);
  return ConnectHostByHost([&](const THOSTPORT &host) {
    return ConnectToHost(Driver, host, Database, UserName, Password, ExtraOptions);
  });
}

bool TSQLDBCONNECTION::ConnectToHost(const std::string &Driver, const THOSTPORT &server,
                                     const std::string &Database, const std::string &UserName,
                                     const std::string &Password, const std::string &ExtraOptions,
                                     const std::string &pqopt) {
  const std::string &host = server.Host, &port = server.Port;
  std::string extra = ExtraOptions;
  if (!pqopt.empty()) {
    const std::u16string braced = Braced(ToUtf16(pqopt));
    extra += (extra.empty() ? "pqopt=" : ";pqopt=") + FromUtf16(braced.data(), braced.size());
  }
  struct TValue {
    const char *Attribute;
    const std::string &Value;
    bool BracesWork;
  };
  const TValue values[] = {{"DRIVER", Driver, true},      {"SERVER", host, false},
                           {"PORT", port, false},         {"DATABASE", Database, false},
                           {"UID", UserName, false},      {"PWD", Password, true},
                           {"extra options", extra, true}};
  for (const TValue &v : values) {
    std::string problem = ConnectionValueProblem(v.Attribute, v.Value, v.BracesWork);
    if (!problem.empty()) {
      OutConnectionString.clear();
      return Refuse(problem);
    }
  }
  FWideDriver = DriverHasWideCalls(ToUtf8(Driver));
  // A session that must meet this one (the cancel's kill) goes to this very server.
  FConnectHere = [=](TSQLDBCONNECTION &c) {
    return c.ConnectToHost(Driver, server, Database, UserName, Password, ExtraOptions, pqopt);
  };
  const std::string streaming =
      StreamingRequest(ToUtf8(Driver), SetsAttribute(ExtraOptions, SQLiteStreamingKey));
  if (!streaming.empty())
    extra += (extra.empty() ? "" : ";") + streaming;
  SetLoginTimeout();
  extra += LoginTimeoutOption(Driver, extra.empty());
  if (!ConnectWithString(
          DriverConnectionString(Driver, host, Database, UserName, Password, extra, port)))
    return false;
  if (Place.Host == "-")
    Place.Host = host;
  return true;
}

bool TSQLDBCONNECTION::ConnectSourceHost(const std::string &DataSource, const std::string &UserName,
                                         const std::string &Password, const THOSTPORT &host) {
  std::string text =
      "DSN=" + QuoteConnectionValue(DataSource) + ";SERVER=" + QuoteConnectionValue(host.Host);
  if (!host.Port.empty())
    text += ";PORT=" + QuoteConnectionValue(host.Port);
  if (!UserName.empty())
    text += ";UID=" + QuoteConnectionValue(UserName);
  if (!Password.empty())
    text += ";PWD=" + QuotePassword(Password);
  FConnectHere = [=](TSQLDBCONNECTION &c) {
    return c.ConnectSourceHost(DataSource, UserName, Password, host);
  };
  SetLoginTimeout();
  text += LoginTimeoutOption(DataSourceDriver(DataSource), false);
  if (!ConnectWithString(text))
    return false;
  if (Place.Host == "-")
    Place.Host = host.Host;
  return true;
}

void TSQLDBCONNECTION::SetLoginTimeout() {
  if (LoginSeconds() > 0)
    SQLSetConnectAttr(DbcHandle.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginSeconds())),
                      SQL_IS_UINTEGER);
}

std::string TSQLDBCONNECTION::LoginTimeoutOption(const std::string &driver, bool first) const {
  // MariaDB's driver takes SQL_ATTR_LOGIN_TIMEOUT and waits for a silent server's greeting all
  // the same; its own option bounds that wait.
  if (LoginSeconds() <= 0 || !DriverIs(driver, "mariadb", "maodbc"))
    return "";
  return (first ? "CONN_TIMEOUT=" : ";CONN_TIMEOUT=") + std::to_string(LoginSeconds());
}

int TSQLDBCONNECTION::LoginSeconds() const {
  return LoginTimeout > 0 ? LoginTimeout : FHosts.size() > 1 ? ListLoginTimeout : 0;
}

bool TSQLDBCONNECTION::ConnectHostByHost(
    const std::function<bool(const THOSTPORT &host)> &connectTo) {
  std::vector<std::string> reasons;
  // For "prefer standby": the first primary that answered, taken when no standby does.
  std::optional<size_t> primary;
  const size_t count = FHosts.size();
  for (size_t step = 0; step < count; ++step) {
    const size_t i = (FHostStart + step) % count;
    if (!connectTo(FHosts[i])) {
      // One server: the driver's own failure, as it says it.
      if (count == 1)
        return false;
      reasons.push_back(HostPortText(FHosts[i]) + ": " + LastErrorMessage);
      continue;
    }
    FHostIndex = i;
    // A server that cannot tell its role is taken as it is.
    const std::string mismatch = Place.Known ? RoleMismatch(Place, Role) : "";
    if (mismatch.empty())
      return true;
    if (Role == srPreferStandby && !primary && RoleMismatch(Place, srPrimary).empty())
      primary = i;
    Disconnect();
    reasons.push_back(mismatch);
  }
  if (primary && connectTo(FHosts[*primary]) &&
      (!Place.Known || RoleMismatch(Place, srPrimary).empty())) {
    FHostIndex = *primary;
    return true;
  }
  Disconnect();
  return RefuseHosts(reasons);
}

bool TSQLDBCONNECTION::ConnectThroughLibpq(const std::string &Driver, const std::string &Database,
                                           const std::string &UserName, const std::string &Password,
                                           const std::string &ExtraOptions) {
  // libpq's lists, from the host to start at: psqlODBC passes the options on as they are, and
  // refuses them beside its own SERVER and PORT, which stay empty.
  std::string hosts, ports;
  bool anyPort = false;
  for (size_t step = 0; step < FHosts.size(); ++step) {
    const THOSTPORT &h = FHosts[(FHostStart + step) % FHosts.size()];
    hosts += (step ? "," : "") + h.Host;
    ports += (step ? "," : "") + h.Port;
    anyPort = anyPort || !h.Port.empty();
  }
  std::string pqopt = "host=" + PqValue(hosts);
  if (anyPort)
    pqopt += " port=" + PqValue(ports);
  pqopt += std::string(" target_session_attrs=") + TargetSessionAttrs(Role) +
           " application_name=" + ProgramName;
  if (LoginSeconds() > 0)
    pqopt += " connect_timeout=" + std::to_string(LoginSeconds());
  if (!ConnectToHost(Driver, {}, Database, UserName, Password, ExtraOptions, pqopt)) {
    LastErrorMessage =
        "No host could be used (tried " + HostListText(FHosts) + "): " + LastErrorMessage;
    return false;
  }
  FHostIndex = FHostStart % FHosts.size();
  for (size_t i = 0; i < FHosts.size(); ++i)
    if (FHosts[i].Port == Place.Port && (FHosts[i].Host == Place.Host || FHosts.size() == 1))
      FHostIndex = i;
  return true;
}

bool TSQLDBCONNECTION::RefuseHosts(const std::vector<std::string> &reasons) {
  std::string message = "No host could be used (tried " + HostListText(FHosts) + ")";
  for (size_t i = 0; i < reasons.size(); ++i)
    message += (i ? "; " : ": ") + reasons[i];
  return Refuse(message);
}

bool TSQLDBCONNECTION::TimedOut() const {
  // The driver's own expiry (HYT00), PostgreSQL's statement_timeout (57014, also the state of
  // a cancel, which the caller tells apart) and MariaDB's max_statement_time (1969, 3024).
  return QueryTimeout > 0 && (LastSqlState == "HYT00" || LastSqlState == "57014" ||
                              LastError == 1969 || LastError == 3024);
}

bool TSQLDBCONNECTION::RetryAdvised() const {
  return ServerAsksToRetry(LastSqlState, LastError, LastErrorMessage);
}

bool TSQLDBCONNECTION::ConnectWithString(const std::string &text) {
  constexpr SQLSMALLINT size = 1024;
  SQLSMALLINT outLength = 0;
  SQLRETURN ret;
  // Without a returned string there is nothing to keep; a longer one was cut to the buffer.
  auto kept = [&] { return Connected ? std::clamp<size_t>(outLength, 0, size - 1) : 0; };
  if (FWideDriver) {
    std::u16string in = ToUtf16(text);
    SQLWCHAR out[size];
    ret = SQLDriverConnectW(DbcHandle.Get(), nullptr, Wide(in), SQL_NTS, out, size, &outLength,
                            SQL_DRIVER_NOPROMPT);
    Connected = OdbcSucceeded(ret);
    OutConnectionString = FromUtf16(reinterpret_cast<char16_t *>(out), kept());
  } else {
    std::string in = ToUtf8(text);
    SQLCHAR out[size];
    ret = SQLDriverConnect(DbcHandle.Get(), nullptr, Narrow(in), SQL_NTS, out, size, &outLength,
                           SQL_DRIVER_NOPROMPT);
    Connected = OdbcSucceeded(ret);
    OutConnectionString = FromUtf8(reinterpret_cast<char *>(out), kept());
  }
  if (Connected)
    ConnectSucceeded();
  else
    FetchConnectionError();
  return Connected;
}

void TSQLDBCONNECTION::Disconnect() {
  // A driver may refuse to leave a transaction open (SQLite's, in manual commit): what was not
  // committed is rolled back, as a server does with a session that goes, and then the link goes.
  if (Connected && !OdbcSucceeded(SQLDisconnect(DbcHandle.Get())) &&
      OdbcSucceeded(SQLEndTran(ODBC_HANDLE_DBC, DbcHandle.Get(), SQL_ROLLBACK)))
    SQLDisconnect(DbcHandle.Get());
  Connected = false;
}

bool TSQLDBCONNECTION::ConnectionLost() const {
  return FDead || FTraits.MeansConnectionLost(LastSqlState);
}

bool TSQLDBCONNECTION::Reconnect() {
  if (!FConnectAgain)
    return Refuse("Not connected");
  // The old link is dead; its disconnect only frees what the driver still holds for it.
  Disconnect();
  // A copy: the connect replaces the stored way with an equal one while it runs.
  const auto connect = FConnectAgain;
  FHostStart = FHostIndex + 1;
  const bool connected = connect(*this);
  FHostStart = 0;
  return connected;
}

bool TSQLDBCONNECTION::ExecSQL(const std::string &Sql) {
  TOdbcHandle stmt = NewStatement(Sql);
  if (!stmt)
    return false;
  TSQLCANCELSCOPE running(*FCancel, stmt.Get());
  return Execute(running, stmt, Sql);
}

namespace {

// A parameter's value as the driver reads it, kept alive until the statement has executed.
struct TBOUNDVALUE {
  std::u16string Wide;
  std::string Bytes;
  SQLLEN Length = 0;
};

} // namespace

bool TSQLDBCONNECTION::ExecBound(const std::string &Sql, const std::vector<TSQLPARAM> &params,
                                 int64_t &changed) {
  changed = -1;
  TOdbcHandle stmt = NewStatement(Sql);
  if (!stmt)
    return false;
  SQLRETURN ret;
  if (FWideDriver) {
    std::u16string text = ToUtf16(Sql);
    ret = SQLPrepareW(stmt.Get(), Wide(text), SQL_NTS);
  } else {
    std::string text = ToUtf8(Sql);
    ret = SQLPrepare(stmt.Get(), Narrow(text), SQL_NTS);
  }
  std::vector<TBOUNDVALUE> values(params.size());
  for (size_t i = 0; i < params.size() && OdbcSucceeded(ret); ++i) {
    const TSQLPARAM &param = params[i];
    TBOUNDVALUE &value = values[i];
    SQLSMALLINT cType = SQL_C_BINARY;
    void *data = nullptr;
    if (param.Binary) {
      value.Bytes = param.Value;
      data = value.Bytes.data();
      value.Length = static_cast<SQLLEN>(value.Bytes.size());
    } else if (FWideDriver) {
      value.Wide = ToUtf16(param.Value);
      cType = SQL_C_WCHAR;
      data = value.Wide.data();
      value.Length = static_cast<SQLLEN>(value.Wide.size() * sizeof(char16_t));
    } else {
      value.Bytes = ToUtf8(param.Value);
      cType = SQL_C_CHAR;
      data = value.Bytes.data();
      value.Length = static_cast<SQLLEN>(value.Bytes.size());
    }
    if (param.IsNull)
      value.Length = SQL_NULL_DATA;
    const SQLULEN size =
        param.ColumnSize ? param.ColumnSize : std::max<SQLULEN>(1, param.Value.size());
    ret = SQLBindParameter(stmt.Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType,
                           param.SqlType, size, param.DecimalDigits, data,
                           std::max<SQLLEN>(value.Length, 0), &value.Length);
  }
  if (OdbcSucceeded(ret))
    ret = SQLExecute(stmt.Get());
  // SQL_NO_DATA: an UPDATE or DELETE that matched no row, which ran successfully.
  if (!OdbcSucceeded(ret) && ret != SQL_NO_DATA) {
    FetchStatementError(stmt.Get());
    CheckConnectionDead();
    return false;
  }
  SQLLEN count = -1;
  if (ret != SQL_NO_DATA && !OdbcSucceeded(SQLRowCount(stmt.Get(), &count)))
    count = -1;
  changed = ret == SQL_NO_DATA ? 0 : count;
  SetSucceeded();
  return true;
}

std::unique_ptr<TSQLRESULT> TSQLDBCONNECTION::OpenQuery(const std::string &Sql) {
  TOdbcHandle stmt = NewStatement(Sql);
  if (!stmt)
    return nullptr;
  TSQLCANCELSCOPE running(*FCancel, stmt.Get());
  if (!Execute(running, stmt, Sql))
    return nullptr;
  // The first row is part of the execution for the user: many drivers do the work there.
  auto result = std::make_unique<TSQLRESULT>(std::move(stmt), ResultOptions());
  if (result->FetchFailed())
    TakeFetchError(*result);
  CountChangedRows(Sql, *result);
  return result;
}

std::unique_ptr<TSQLRESULT>
TSQLDBCONNECTION::OpenCatalog(const std::function<short(void *stmt)> &call) {
  TOdbcHandle stmt = NewStatement("");
  if (!stmt)
    return nullptr;
  TSQLCANCELSCOPE running(*FCancel, stmt.Get());
  if (!running.Entered()) {
    Refuse("The statement was cancelled before it was sent.");
    return nullptr;
  }
  short ret;
  {
    TSQLCANCELCALL calling(FCancel.get());
    if (!calling.Allowed()) {
      Refuse("The statement was cancelled before it was sent.");
      return nullptr;
    }
    ret = call(stmt.Get());
  }
  if (!OdbcSucceeded(ret)) {
    FetchStatementError(stmt.Get());
    CheckConnectionDead();
    return nullptr;
  }
  SetSucceeded();
  return std::make_unique<TSQLRESULT>(std::move(stmt), ResultOptions());
}

void TSQLDBCONNECTION::FetchAll(TSQLRESULT &result) {
  TSQLCANCELSCOPE fetching(*FCancel, result.StmtHandle.Get());
  if (!fetching.Entered())
    result.RequestStop();
  result.FetchAll();
  if (result.FetchFailed())
    TakeFetchError(result);
}

void TSQLDBCONNECTION::TakeFetchError(const TSQLRESULT &result) {
  LastError = result.FetchError().NativeError;
  LastErrorMessage = result.FetchError().Message;
  LastSqlState = result.FetchError().SqlState;
  CheckConnectionDead();
}

void TSQLDBCONNECTION::CheckConnectionDead() {
  FDead = false;
  if (FTraits.MeansConnectionLost(LastSqlState))
    return;
  SQLUINTEGER dead = SQL_CD_FALSE;
  FDead = OdbcSucceeded(
              SQLGetConnectAttr(DbcHandle.Get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
          dead == SQL_CD_TRUE;
}

bool TSQLDBCONNECTION::SetAutoCommit(bool on) {
  if (!Connected)
    return Refuse("Not connected");
  const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (!OdbcSucceeded(SQLSetConnectAttr(DbcHandle.Get(), SQL_ATTR_AUTOCOMMIT,
                                       reinterpret_cast<SQLPOINTER>(value), SQL_IS_UINTEGER))) {
    FetchConnectionError();
    return false;
  }
  FAutoCommit = on;
  SetSucceeded();
  return true;
}

bool TSQLDBCONNECTION::EndTransaction(bool commit) {
  if (!Connected)
    return Refuse("Not connected");
  if (!OdbcSucceeded(
          SQLEndTran(ODBC_HANDLE_DBC, DbcHandle.Get(), commit ? SQL_COMMIT : SQL_ROLLBACK))) {
    FetchConnectionError();
    CheckConnectionDead();
    return false;
  }
  SetSucceeded();
  return true;
}

void TSQLDBCONNECTION::FetchConnectionError() {
  FetchError(ODBC_HANDLE_DBC, DbcHandle.Get(), "DB ERROR: ");
}

void TSQLDBCONNECTION::FetchStatementError(void *Stmt) {
  FetchError(ODBC_HANDLE_STMT, Stmt, "SQL ERROR: ");
}

void TSQLDBCONNECTION::FillStringList(const std::string &Sql, TStringList &List, bool AsText16,
                                      bool WithIds) {
  List.Clear();
  std::unique_ptr<TSQLRESULT> res = OpenQuery(Sql);
  if (!res)
    return;
  while (!res->Eof) {
    intptr_t id = WithIds ? TextToInt(res->AsString(2), -1) : 0;
    std::string text = res->AsString(1);
    List.AddValue(AsText16 ? Str8To16(text) : text, id);
    res->FetchNext();
  }
}

void TSQLDBCONNECTION::ConnectSucceeded() {
  FTraits = ReadDriverTraits(DbcHandle.Get(), FWideDriver);
  FSessionZone.reset();
  ReadSessionZone();
  FCancel->SetKill(KillOfThisSession());
  FCancel->SetFetchesCancellable(FTraits.CancelDuringFetch);
  FAutoCommit = true;
  FSessionTimeout = 0;
  NameTheSession();
  ReadPlace();
  SetSucceeded();
}

void TSQLDBCONNECTION::ApplySessionTimeout() {
  std::string none;
  if (FTraits.TimeoutStatement.empty() || FSessionTimeout == QueryTimeout)
    return;
  // Without a result its query gives no text, which does not make it fail.
  QueryOneText(FTraits.TimeoutStatement + std::to_string(std::max(QueryTimeout, 0)), none);
  FSessionTimeout = QueryTimeout;
}

void TSQLDBCONNECTION::ReadPlace() {
  std::string text;
  Place = {};
  if (!FTraits.PlaceQuery.empty() && QueryOneText(FTraits.PlaceQuery, text))
    Place = ParseServerPlace(text);
  // A single server, as given, is the one connected to.
  if (Place.Host == "-" && FHosts.size() == 1 && !FHosts[0].Host.empty())
    Place.Host = FHosts[0].Host;
}

void TSQLDBCONNECTION::NameTheSession() {
  std::string name;
  if (FTraits.Family == sfPostgreSQL &&
      QueryOneText("SELECT current_setting('application_name')", name) && name.empty())
    QueryOneText(std::string("SET application_name = '") + ProgramName + "'", name);
}

TRESULTOPTIONS TSQLDBCONNECTION::ResultOptions() const {
  return {.WideDriver = FWideDriver,
          .BlockFetch = BlockFetch,
          .ManyRowsPerFetch = FTraits.BlockFetch,
          .TypesPerValue = FTraits.TypesPerValue,
          .Utf8Values = FTraits.Utf8Values,
          .KeepFirstRow = KeepFirstRow,
          .SessionZone = FSessionZone,
          .Cancel = FCancel};
}

// On its own statement handle, past the checks and the cancel of the user's statements: the
// statement is fixed, and a cancel meant for the user's statement must not hit it.
bool TSQLDBCONNECTION::QueryOneText(std::string sql, std::string &text) {
  TOdbcHandle stmt;
  stmt.Allocate(ODBC_HANDLE_STMT, DbcHandle.Get());
  char value[256];
  SQLLEN ind = 0;
  if (!stmt || !OdbcSucceeded(SQLExecDirect(stmt.Get(), Narrow(sql), SQL_NTS)) ||
      !OdbcSucceeded(SQLFetch(stmt.Get())) ||
      !OdbcSucceeded(SQLGetData(stmt.Get(), 1, SQL_C_CHAR, value, sizeof value, &ind)) || ind < 0)
    return false;
  text.assign(value, std::min<size_t>(static_cast<size_t>(ind), sizeof value - 1));
  return true;
}

std::function<void()> TSQLDBCONNECTION::KillOfThisSession() {
  std::string id;
  if (FTraits.KillStatement.empty() || !QueryOneText(FTraits.SessionIdQuery, id))
    return {};
  // A connection of its own, made as this one was, sends the kill: the driver's own statement
  // is not touched from the cancelling thread.
  return [connect = FConnectHere, kill = FTraits.KillStatement + " " + id] {
    TSQLDBCONNECTION killer;
    if (connect(killer))
      killer.ExecSQL(kill);
  };
}

void TSQLDBCONNECTION::ReadSessionZone() {
  if (!FTraits.ZonelessTimestamps)
    return;
  std::string zone;
  if (!QueryOneText("SHOW TimeZone", zone))
    return;
  FSessionZone = TTIMEZONE::Load(zone);
  if (!FSessionZone)
    WriteDiagnosticLine("Unknown session time zone: " + zone +
                        "; timestamptz values are shown without their offset");
}

void TSQLDBCONNECTION::SetSucceeded() {
  FDead = false;
  LastError = 0;
  LastErrorMessage.clear();
  LastSqlState.clear();
}

void TSQLDBCONNECTION::FetchError(short handleType, void *handle, const char *prefix) {
  if (ReadDiagnostic(handleType, handle, FWideDriver, LastError, LastErrorMessage, &LastSqlState))
    EchoDiagnostic(prefix, LastError, LastErrorMessage);
}

bool TSQLDBCONNECTION::Refuse(const std::string &message) {
  LastError = -1;
  LastErrorMessage = message;
  LastSqlState.clear();
  EchoDiagnostic("DB ERROR: ", LastError, LastErrorMessage);
  return false;
}

void TSQLDBCONNECTION::CancelExecution() { FCancel->Request(); }

TOdbcHandle TSQLDBCONNECTION::NewStatement(const std::string &Sql) {
  TOdbcHandle stmt;
  if (!Connected) {
    Refuse("Not connected");
    return stmt;
  }
  if (HasNul(Sql)) {
    Refuse("The statement contains a NUL character.");
    return stmt;
  }
  short ret = stmt.Allocate(ODBC_HANDLE_STMT, DbcHandle.Get());
  if (!stmt)
    LastError = ret;
  else if (QueryTimeout > 0)
    SQLSetStmtAttr(stmt.Get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(QueryTimeout)), 0);
  if (stmt)
    ApplySessionTimeout();
  return stmt;
}

short TSQLDBCONNECTION::ExecuteDirect(void *stmt, const std::string &sql) {
  if (FWideDriver) {
    std::u16string text = ToUtf16(sql);
    return SQLExecDirectW(stmt, Wide(text), SQL_NTS);
  }
  std::string text = ToUtf8(sql);
  return SQLExecDirect(stmt, Narrow(text), SQL_NTS);
}

short TSQLDBCONNECTION::Prepare(void *stmt, const std::string &sql) {
  if (FWideDriver) {
    std::u16string text = ToUtf16(sql);
    return SQLPrepareW(stmt, Wide(text), SQL_NTS);
  }
  std::string text = ToUtf8(sql);
  return SQLPrepare(stmt, Narrow(text), SQL_NTS);
}

short TSQLDBCONNECTION::PrepareAndExecute(void *stmt, const std::string &sql) {
  const SQLRETURN ret = Prepare(stmt, sql);
  return OdbcSucceeded(ret) ? SQLExecute(stmt) : ret;
}

int TSQLDBCONNECTION::PreparedColumnCount(const std::string &sql) {
  TOdbcHandle probe;
  probe.Allocate(ODBC_HANDLE_STMT, DbcHandle.Get());
  SQLSMALLINT columns = -1;
  if (!probe || !OdbcSucceeded(Prepare(probe.Get(), sql)) ||
      !OdbcSucceeded(SQLNumResultCols(probe.Get(), &columns)))
    return -1;
  return columns;
}

void TSQLDBCONNECTION::ChooseCursor(void *stmt, const std::string &sql) {
  // The cursor type can be set only before the statement is prepared, so the column count comes
  // from a preparation of its own (which runs nothing); a statement that does not prepare keeps
  // the default and fails at its execution as it would.
  if (FTraits.DefersColumnlessStatements && PreparedColumnCount(sql) == 0)
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
}

void TSQLDBCONNECTION::CountChangedRows(const std::string &sql, TSQLRESULT &result) {
  std::string text;
  int64_t rows = 0;
  if (result.FieldCount != 0 || FTraits.ChangedRowsQuery.empty() ||
      LeadingWords(sql, 1) != std::vector<std::string>{"WITH"} ||
      !QueryOneText(FTraits.ChangedRowsQuery, text) ||
      std::from_chars(text.data(), text.data() + text.size(), rows).ec != std::errc())
    return;
  result.AffectedRows = rows;
}

bool TSQLDBCONNECTION::Execute(const TSQLCANCELSCOPE &running, TOdbcHandle &stmt,
                               const std::string &Sql) {
  if (!running.Entered()) {
    Refuse("The statement was cancelled before it was sent.");
    return false;
  }
  SQLRETURN ret;
  {
    TSQLCANCELCALL call(FCancel.get());
    if (!call.Allowed())
      return Refuse("The statement was cancelled before it was sent.");
    ChooseCursor(stmt.Get(), Sql);
    ret = FTraits.PrepareStatements ? PrepareAndExecute(stmt.Get(), Sql)
                                    : ExecuteDirect(stmt.Get(), Sql);
  }
  // SQL_NO_DATA: a searched UPDATE or DELETE that matched no rows, which ran successfully.
  if (OdbcSucceeded(ret) || ret == SQL_NO_DATA) {
    if (MayChangeTimeZone(Sql))
      ReadSessionZone();
    SetSucceeded();
    return true;
  }
  FetchStatementError(stmt.Get());
  CheckConnectionDead();
  return false;
}
