#include "db/odbcconn.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>

#include "core/halt.h"
#include "core/stringlist.h"
#include "db/sqlconvert.h"
#include "db/sqlresult.h"
#include "draw/text16.h"

TOdbcHandle OdbcEnvironment;

const char *const AlreadyConnected =
    "Already connected: disconnect first to connect this connection elsewhere.";

namespace {

// The one place that reads a diagnostic record: record 1 of the handle, silently.
bool ReadDiagnostic(short handleType, void *handle, int32_t &native, std::string &message) {
  SQLCHAR state[6];
  SQLINTEGER nativeError = 0;
  SQLCHAR text[2048];
  SQLSMALLINT textLength = 0;
  SQLRETURN ret =
      SQLGetDiagRec(handleType, handle, 1, state, &nativeError, text, sizeof text, &textLength);
  if (!OdbcSucceeded(ret)) {
    native = -1;
    message = "Getting error message failed!";
    return false;
  }
  // A longer text was cut to the buffer (less its terminating NUL).
  size_t length = std::clamp<size_t>(textLength, 0, sizeof text - 1);
  native = nativeError;
  message.assign(reinterpret_cast<char *>(text), length);
  return true;
}

void EchoDiagnostic(const char *prefix, int32_t native, const std::string &message) {
  WriteDiagnosticLine(prefix + std::to_string(native));
  WriteDiagnosticLine(message);
}

SQLCHAR *InputText(const std::string &text) {
  return reinterpret_cast<SQLCHAR *>(const_cast<char *>(text.c_str()));
}

void DoneDatabase() { OdbcEnvironment.Reset(); }

// Runs one of the two listing calls (SQLDataSources or SQLDrivers shape) from the first entry
// to the first non-success code, handing each entry's two texts to add.
template <typename Call, typename Add> int ListEntries(Call call, Add add) {
  SQLCHAR first[250], second[250];
  SQLSMALLINT firstLength = 0, secondLength = 0;
  int count = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (OdbcSucceeded(
      call(direction, first, sizeof first, &firstLength, second, sizeof second, &secondLength))) {
    auto text = [](SQLCHAR *buffer, SQLSMALLINT length) {
      return std::string(reinterpret_cast<char *>(buffer),
                         std::clamp<size_t>(length, 0, sizeof first - 1));
    };
    add(text(first, firstLength), text(second, secondLength));
    ++count;
    direction = SQL_FETCH_NEXT;
  }
  return count;
}

// Characters that would end the value or start another attribute, and blanks at either end,
// which the driver manager would trim.
bool NeedsBraces(const std::string &value) {
  if (value.empty())
    return false;
  return value.find_first_of(";{}") != std::string::npos || value.front() == ' ' ||
         value.back() == ' ';
}

// The PostgreSQL driver decodes "%XX" and "+" in a plain value; a braced value it takes as is.
bool NeedsBracesAsPassword(const std::string &value) {
  return NeedsBraces(value) || value.find_first_of("%+") != std::string::npos;
}

std::string Braced(const std::string &value) {
  std::string result = "{";
  for (char c : value) {
    result += c;
    if (c == '}')
      result += '}';
  }
  return result + "}";
}

bool HasNul(const std::string &text) { return text.find('\0') != std::string::npos; }

// Why a value cannot go into the connection string, or "" when it can. Both drivers take braces
// around SERVER, DATABASE and UID as part of the name (the SQLite driver even splits at a ";"
// inside them and opens another file), so such a value is refused rather than sent braced.
std::string ConnectionValueProblem(const char *attribute, const std::string &value,
                                   bool bracesWork) {
  if (HasNul(value))
    return std::string("The ") + attribute + " value contains a NUL character.";
  if (!bracesWork && NeedsBraces(value))
    return std::string("The ") + attribute +
           " value cannot be passed to the driver: it contains \";\", \"{\" or \"}\" or starts "
           "or ends with a blank.";
  return "";
}

} // namespace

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

void WriteDiagnosticLine(const std::string &line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

bool OdbcSucceeded(int ret) { return ret == SQL_SUCCESS || ret == SQL_SUCCESS_WITH_INFO; }

void GetDiagnostic(short HandleType, void *Handle, int32_t &NativeError, std::string &Message) {
  if (ReadDiagnostic(HandleType, Handle, NativeError, Message))
    EchoDiagnostic("SQL ERROR: ", NativeError, Message);
}

int ListDataSources(TStringList &Names, TStringList *Descriptions) {
  Names.Clear();
  if (Descriptions)
    Descriptions->Clear();
  auto call = [](SQLUSMALLINT direction, SQLCHAR *name, SQLSMALLINT nameSize,
                 SQLSMALLINT *nameLength, SQLCHAR *description, SQLSMALLINT descriptionSize,
                 SQLSMALLINT *descriptionLength) {
    return SQLDataSources(OdbcEnvironment.Get(), direction, name, nameSize, nameLength, description,
                          descriptionSize, descriptionLength);
  };
  return ListEntries(call, [&](const std::string &name, const std::string &description) {
    Names.Add(name);
    if (Descriptions)
      Descriptions->Add(description);
  });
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
  ListEntries(call,
              [&](const std::string &description, const std::string &) { list->Add(description); });
  return list;
}

std::string QuoteConnectionValue(const std::string &value) {
  return NeedsBraces(value) ? Braced(value) : value;
}

std::string QuotePassword(const std::string &value) {
  return NeedsBracesAsPassword(value) ? Braced(value) : value;
}

std::string DriverConnectionString(const std::string &Driver, const std::string &Server,
                                   const std::string &Database, const std::string &UserName,
                                   const std::string &Password, const std::string &ExtraOptions) {
  std::string text = Braced(Driver) + ";SERVER=" + QuoteConnectionValue(Server) +
                     ";DATABASE=" + QuoteConnectionValue(Database) +
                     ";UID=" + QuoteConnectionValue(UserName) + ";PWD=" + QuotePassword(Password);
  if (!ExtraOptions.empty())
    text += ";" + ExtraOptions;
  return "DRIVER=" + text;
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
  if (HasNul(DataSource) || HasNul(UserName) || HasNul(Password))
    return Refuse("The data source, user name or password contains a NUL character.");
  SQLRETURN ret = SQLConnect(DbcHandle.Get(), InputText(DataSource), SQL_NTS, InputText(UserName),
                             SQL_NTS, InputText(Password), SQL_NTS);
  Connected = OdbcSucceeded(ret);
  if (Connected)
    SetSucceeded();
  else
    FetchConnectionError();
  return Connected;
}

bool TSQLDBCONNECTION::DriverConnect(const std::string &Driver, const std::string &Server,
                                     const std::string &Database, const std::string &UserName,
                                     const std::string &Password, const std::string &ExtraOptions) {
  Disconnect();
  struct TValue {
    const char *Attribute;
    const std::string &Value;
    bool BracesWork;
  };
  const TValue values[] = {{"DRIVER", Driver, true},      {"SERVER", Server, false},
                           {"DATABASE", Database, false}, {"UID", UserName, false},
                           {"PWD", Password, true},       {"extra options", ExtraOptions, true}};
  for (const TValue &v : values) {
    std::string problem = ConnectionValueProblem(v.Attribute, v.Value, v.BracesWork);
    if (!problem.empty()) {
      OutConnectionString.clear();
      return Refuse(problem);
    }
  }
  std::string text =
      DriverConnectionString(Driver, Server, Database, UserName, Password, ExtraOptions);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  SQLRETURN ret = SQLDriverConnect(DbcHandle.Get(), nullptr, InputText(text), SQL_NTS, out,
                                   sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
  Connected = OdbcSucceeded(ret);
  // Without a returned string there is nothing to keep; a longer one was cut to the buffer.
  size_t length = Connected ? std::clamp<size_t>(outLength, 0, sizeof out - 1) : 0;
  OutConnectionString.assign(reinterpret_cast<char *>(out), length);
  if (Connected)
    SetSucceeded();
  else
    FetchConnectionError();
  return Connected;
}

void TSQLDBCONNECTION::Disconnect() {
  if (Connected)
    SQLDisconnect(DbcHandle.Get());
  Connected = false;
}

bool TSQLDBCONNECTION::ExecSQL(const std::string &Sql) { return static_cast<bool>(Execute(Sql)); }

std::unique_ptr<TSQLRESULT> TSQLDBCONNECTION::OpenQuery(const std::string &Sql) {
  TOdbcHandle stmt = Execute(Sql);
  if (!stmt)
    return nullptr;
  return std::make_unique<TSQLRESULT>(std::move(stmt));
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

void TSQLDBCONNECTION::SetSucceeded() {
  LastError = 0;
  LastErrorMessage.clear();
}

void TSQLDBCONNECTION::FetchError(short handleType, void *handle, const char *prefix) {
  if (ReadDiagnostic(handleType, handle, LastError, LastErrorMessage))
    EchoDiagnostic(prefix, LastError, LastErrorMessage);
}

bool TSQLDBCONNECTION::Refuse(const std::string &message) {
  LastError = -1;
  LastErrorMessage = message;
  EchoDiagnostic("DB ERROR: ", LastError, LastErrorMessage);
  return false;
}

TOdbcHandle TSQLDBCONNECTION::Execute(const std::string &Sql) {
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
  if (!stmt) {
    LastError = ret;
    return stmt;
  }
  // SQL_NO_DATA: a searched UPDATE or DELETE that matched no rows, which ran successfully.
  ret = SQLExecDirect(stmt.Get(), InputText(Sql), SQL_NTS);
  if (OdbcSucceeded(ret) || ret == SQL_NO_DATA) {
    SetSucceeded();
    return stmt;
  }
  FetchStatementError(stmt.Get());
  stmt.Reset();
  return stmt;
}
