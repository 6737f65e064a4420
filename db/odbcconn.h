// The connection side of the database layer: the process's one ODBC 3 environment, the listing of
// configured data sources and installed drivers, and TSQLDBCONNECTION, which connects, runs
// statements and opens result sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/component.h"
#include "db/dberror.h"
#include "db/drivertraits.h"
#include "db/hostlist.h"
#include "db/odbchandle.h"
#include "db/sqlcancel.h"

class TStringList;

// A value bound to a statement's parameter: NULL, text (the escaped 8-bit form) or bytes, with the
// SQL type of the column it goes to (its size and decimal digits), which the driver converts the
// text to.
struct TSQLPARAM {
  bool IsNull = false;
  std::string Value;
  bool Binary = false;
  int16_t SqlType = 12; // SQL_VARCHAR
  uint32_t ColumnSize = 0;
  int16_t DecimalDigits = 0;
};
class TSQLRESULT;
class TTIMEZONE;
struct TRESULTOPTIONS;

// The environment of the process; empty when its allocation failed. Every connection and both
// listings use it.
extern TOdbcHandle OdbcEnvironment;

// The database module's initialisation: allocates the environment and registers its release
// with the program's finalisations. Calling it again only retries a failed allocation.
void InitDatabase();
// Allocates the environment (ODBC 3) when there is none.
void InitOdbcEnvironment();
// Clears the lists and appends every data source name (and description, when given); returns
// how many there are. The names are in the escaped 8-bit form of the UTF-8 that the driver
// manager's configuration holds, as are the driver names below. A source is described by its
// driver, as the driver manager describes it. The names take one read of the configuration, the
// descriptions one more per source. Both are read through the driver manager's installer
// library (libodbcinst); without it, and without the environment, the lists stay empty.
int ListDataSources(TStringList &Names, TStringList *Descriptions);
// New lists owned by the caller: the data source names, and the installed drivers' names.
std::unique_ptr<TStringList> GetDataSourceNames();
std::unique_ptr<TStringList> GetDriverNames();

// The attribute value as a connection string carries it: inside braces, with "}" doubled, when it
// contains ";", "{" or "}" or starts or ends with a blank; otherwise unchanged.
std::string QuoteConnectionValue(const std::string &value);
// The same for a password, which is also braced when it holds "%" or "+": unbraced, the
// PostgreSQL driver would decode them as URL escapes.
std::string QuotePassword(const std::string &value);
// The connection string DriverConnect sends:
// DRIVER={driver};SERVER=s[;PORT=n];DATABASE=d[;UID=u];PWD=p[;extra]. Without a user name UID is
// left out, so that the driver takes its own default (PORT likewise without a port).
std::string DriverConnectionString(const std::string &Driver, const std::string &Server,
                                   const std::string &Database, const std::string &UserName,
                                   const std::string &Password, const std::string &ExtraOptions,
                                   const std::string &Port = "");
// Splits "host:port" (also "[v6 address]:port") into its host and port; false, with the text
// unchanged as the host, when it ends in no port (a bare IPv6 address ends in none either).
bool SplitServerPort(const std::string &server, std::string &host, std::string &port);
// The program's name for the server's views of its sessions (PostgreSQL's application_name).
extern const char *const ProgramName;
// The user name that the data source's section of the driver manager's configuration names
// (UID, Username or User, as drivers spell it); "" when it names none.
std::string DataSourceUser(const std::string &dataSource);

// One database connection. Every text crosses this interface in the toolkit's escaped 8-bit form
// and reaches the driver as its characters: UTF-16 through the wide calls for drivers that have
// them, UTF-8 through the narrow calls for drivers that do not (which take UTF-8 as it is); the
// texts that come back (messages, names, values) are converted the same way.
// Operations the caller is expected to handle return false or null and
// leave the native error and the driver's message in LastError and LastErrorMessage. Requests
// that cannot be sent safely are refused before any ODBC call, with LastError -1 and a message
// saying why: Connect on a connected object, values or statements containing a NUL character,
// SERVER, DATABASE or UID values that would need braces, statements without a connection
// ("Not connected").
class TSQLDBCONNECTION : public TOBJECT {
public:
  // Raises EDatabaseError "ODBC ERROR: <code> = Could not create database handle" when the
  // connection handle cannot be allocated (for example without an environment).
  TSQLDBCONNECTION();
  ~TSQLDBCONNECTION() override;

  // Refused while connected: the open link stays as it is. Without a user name the data source's
  // own user is taken (the connection string names none; SQLConnect would send an empty one).
  // A source whose server (Server, or psqlODBC's Servername) is a list of hosts is connected to
  // host by host, in order, as DriverConnect does for drivers other than PostgreSQL's.
  bool Connect(const std::string &DataSource, const std::string &UserName,
               const std::string &Password);
  // A port, when given, goes to the driver as its PORT attribute; without one a "host:port"
  // server gives it (see SplitServerPort). The server may be a list of hosts (see
  // ParseHostList, where the port is the default of entries without one of their own), tried in
  // order until one answers in the Role asked: PostgreSQL's driver walks the list itself
  // (libpq's host list and target_session_attrs); for other drivers each host gets a connect of
  // its own, and the server is asked for its role once connected (see Place). When none fits,
  // the message names the hosts tried and why each was not taken.
  bool DriverConnect(const std::string &Driver, const std::string &Server,
                     const std::string &Database, const std::string &UserName,
                     const std::string &Password, const std::string &ExtraOptions,
                     const std::string &Port = "");
  // What is not committed is rolled back, also where the driver refuses to disconnect with a
  // transaction open.
  void Disconnect();
  // Whether the last failure was the connection itself going away (an SQLSTATE that the driver's
  // traits count as a lost connection), or left it unusable as the driver tells
  // (SQL_ATTR_CONNECTION_DEAD): the server restarted, the session was terminated, the network
  // dropped; during a statement or while its rows were fetched.
  bool ConnectionLost() const;
  // Connects again as the last Connect or DriverConnect did (the password kept in memory only),
  // after dropping what is left of the old link; false with the reason in LastError and
  // LastErrorMessage, also when it never connected. A host list is walked from the host after
  // the one the connection was on, so that a failed server is tried last.
  bool Reconnect();
  // Auto-commit (ODBC's default: each statement is committed as it ends) or manual commit, where
  // the statements join one transaction until EndTransaction; false with the driver's error. A
  // connect (and a reconnect) starts in auto-commit.
  bool SetAutoCommit(bool on);
  bool AutoCommit() const { return FAutoCommit; }
  // Commits, or rolls back, the connection's transaction (SQLEndTran); false with the driver's
  // error.
  bool EndTransaction(bool commit);
  // Runs the statement on a statement handle of its own; result rows are discarded unread.
  bool ExecSQL(const std::string &Sql);
  // Prepares the statement, binds each of its "?" in order to a value (SQLBindParameter: never
  // pasted into the SQL text) and executes it; changed counts the rows it changed (SQLRowCount,
  // -1 when the driver cannot tell). False with the driver's error.
  bool ExecBound(const std::string &Sql, const std::vector<TSQLPARAM> &params, int64_t &changed);
  // Runs the statement and hands its statement handle to a new result set, which has described
  // its columns and fetched its first row; null on failure.
  std::unique_ptr<TSQLRESULT> OpenQuery(const std::string &Sql);
  // Runs a catalog call (SQLTables and its kin) on a statement handle of its own, under the cancel
  // request as a statement, and hands the handle to a new result set as OpenQuery does; null on
  // failure. call gets the handle and returns the ODBC return code.
  std::unique_ptr<TSQLRESULT> OpenCatalog(const std::function<short(void *stmt)> &call);
  // Fetches the rest of a result of this connection, where CancelExecution can reach the driver
  // call that waits for a row. A fetch error is also the connection's last error (LastError,
  // LastErrorMessage, ConnectionLost).
  void FetchAll(TSQLRESULT &result);
  // Asks the driver (SQLCancel) to stop the statement that ExecSQL, OpenQuery or FetchAll is in
  // the driver with on another thread, which then fails with the driver's cancel error. Made
  // before the statement is sent, the request refuses it; it ends with the call it was made for.
  // May be called from any thread while another has the connection, but not from one that must
  // not wait: the driver may send the cancel over the network (see TSQLSESSION::Cancel).
  void CancelExecution();
  // The cancel request itself, for a thread beside the one that makes the driver calls (the
  // session's cancel thread): it may be kept and used while that thread has the connection.
  std::shared_ptr<TSQLCANCEL> Canceller() const { return FCancel; }
  // Diagnostic record 1 of the connection / of the statement into LastError and LastErrorMessage,
  // echoed as "DB ERROR: " / "SQL ERROR: " plus the native error, then the message.
  void FetchConnectionError();
  void FetchStatementError(void *Stmt);
  // Clears the list and adds column 1 of every row of the query (as Text16 when AsText16), with
  // column 2 as integer beside it when WithIds (-1 when not a number), else 0.
  void FillStringList(const std::string &Sql, TStringList &List, bool AsText16, bool WithIds);

  // Whether the last failure was the statement timeout's expiry (see QueryTimeout).
  bool TimedOut() const;
  // Whether the server marks the last failure as one to run the transaction again for (see
  // ServerAsksToRetry).
  bool RetryAdvised() const;

  // What a connect asks of the server it settles on (see DriverConnect, and Connect for a data
  // source with a list of hosts).
  TSERVERROLE Role = srAny;
  // Seconds a connect to one host may take (SQL_ATTR_LOGIN_TIMEOUT); 0 leaves the driver's own,
  // except in a list of hosts, where a host that does not answer is given up after
  // ListLoginTimeout seconds so that the next is tried.
  int LoginTimeout = 0;
  static constexpr int ListLoginTimeout = 10;
  // Seconds a statement may run before the driver stops it on the server
  // (SQL_ATTR_QUERY_TIMEOUT, set on each statement as it is made); 0 for no limit.
  int QueryTimeout = 0;
  // Where the last successful connect went, as the server tells; unknown where it cannot.
  TSERVERPLACE Place;

  bool Connected = false;
  TOdbcHandle DbcHandle;
  // The completed connection string the driver manager returned from DriverConnect.
  std::string OutConnectionString;
  // 0 after success; else the native error of diagnostic record 1, -1 when that record could
  // not be read, or the return code of a failed statement handle allocation.
  int32_t LastError = 0;
  std::string LastErrorMessage;
  // The SQLSTATE of that diagnostic ("" when there was none or it was a refusal).
  std::string LastSqlState;
  // Whether the connection talks to its driver through the wide calls (the driver has them), as
  // decided by the last Connect or DriverConnect.
  bool WideDriver() const { return FWideDriver; }
  // What differs in the connected driver, read at the last successful connect (the general
  // rule before the first).
  const TDRIVERTRAITS &Traits() const { return FTraits; }
  // Whether result sets read rows into bound buffers (TSQLRESULT::FetchesInBlocks): many rows per
  // driver call where the driver can also read a value of such a block again (SQL_GD_BLOCK).
  bool BlockFetch = true;
  // Whether result sets keep their first row as a record (see TRESULTOPTIONS::KeepFirstRow);
  // false for a reader that passes each row on as it comes.
  bool KeepFirstRow = true;

private:
  // The statement of ExecSQL, OpenQuery (first row included) or FetchAll, and whether its
  // execution or a fetch is in the driver: what CancelExecution cancels. Result sets share it.
  std::shared_ptr<TSQLCANCEL> FCancel = std::make_shared<TSQLCANCEL>();
  // How the last connect was made, for Reconnect; and how to reach the very server connected
  // to (the host of a list that was taken), for a connection that must meet this session.
  std::function<bool(TSQLDBCONNECTION &)> FConnectAgain;
  std::function<bool(TSQLDBCONNECTION &)> FConnectHere;
  // The hosts of the last connect (a data source's server, or DriverConnect's), the one the
  // connection is on, and the one the next walk of the list starts at.
  std::vector<THOSTPORT> FHosts;
  size_t FHostIndex = 0;
  size_t FHostStart = 0;
  // Whether the driver of the current (or last attempted) connection has the wide calls.
  bool FWideDriver = true;
  TDRIVERTRAITS FTraits;
  // The driver said, after the last failure, that the connection is dead.
  bool FDead = false;
  bool FAutoCommit = true;
  // The QueryTimeout the session has been given (see TDRIVERTRAITS::TimeoutStatement).
  int FSessionTimeout = 0;
  // The session's time zone, which puts back the offset of a timestamptz where the driver drops
  // it (TDRIVERTRAITS::ZonelessTimestamps): read at connect and again after each statement that
  // may change it (see MayChangeTimeZone); null when it is unknown.
  std::shared_ptr<const TTIMEZONE> FSessionZone;

  void SetSucceeded();
  // How result sets of this connection read their values.
  TRESULTOPTIONS ResultOptions() const;
  // Reads the session's time zone (SHOW TimeZone) into FSessionZone, where the driver needs it.
  void ReadSessionZone();
  // The first value of the statement's first row as text, on a statement handle of its own,
  // past the checks and the cancel of the user's statements; false when there is none.
  bool QueryOneText(std::string sql, std::string &text);
  // How a cancel stops this session's statement where the driver's SQLCancel is not to be used
  // (TDRIVERTRAITS::KillStatement); empty otherwise.
  std::function<void()> KillOfThisSession();
  // SetSucceeded after a connect, with the driver's traits and the server's place read.
  void ConnectSucceeded();
  // Reads Place from the server (its host "-" where the server does not tell it).
  void ReadPlace();
  // PostgreSQL sessions carry the program's name for the server's views of them, unless the
  // connection gave one.
  void NameTheSession();
  // DriverConnect to one host, as DriverConnect is for a single server.
  bool ConnectToHost(const std::string &Driver, const THOSTPORT &host, const std::string &Database,
                     const std::string &UserName, const std::string &Password,
                     const std::string &ExtraOptions, const std::string &pqopt = "");
  // The list given to libpq at once, from FHostStart on, with the role as target_session_attrs.
  bool ConnectThroughLibpq(const std::string &Driver, const std::string &Database,
                           const std::string &UserName, const std::string &Password,
                           const std::string &ExtraOptions);
  // Each host of the list in turn, from FHostStart on, until one fits the role; connectTo
  // connects to one.
  bool ConnectHostByHost(const std::function<bool(const THOSTPORT &host)> &connectTo);
  // The data source, on one host of its list.
  bool ConnectSourceHost(const std::string &DataSource, const std::string &UserName,
                         const std::string &Password, const THOSTPORT &host);
  // Sets the driver's login timeout (see LoginSeconds) before a connect; and the connection
  // string's option for it where the driver needs one ("" elsewhere), with its ";" unless it
  // comes first.
  void SetLoginTimeout();
  std::string LoginTimeoutOption(const std::string &driver, bool first) const;
  // Gives the session QueryTimeout where the driver does not apply it to statements.
  void ApplySessionTimeout();
  // The connect attempts' timeout: LoginTimeout, or ListLoginTimeout for a list.
  int LoginSeconds() const;
  // LastError -1 and a message naming the hosts tried with their reasons; returns false.
  bool RefuseHosts(const std::vector<std::string> &reasons);
  // The statement's text sent to the driver, as SQLExecDirect, or prepared and then executed
  // where the traits ask for it; the driver's return code.
  short ExecuteDirect(void *stmt, const std::string &sql);
  short PrepareAndExecute(void *stmt, const std::string &sql);
  short Prepare(void *stmt, const std::string &sql);
  // The number of result columns of sql, prepared on a statement handle of its own and not
  // executed; -1 when it does not prepare.
  int PreparedColumnCount(const std::string &sql);
  // Sets the handle's cursor for sql where the driver would otherwise leave it unrun (see
  // TDRIVERTRAITS::DefersColumnlessStatements).
  void ChooseCursor(void *stmt, const std::string &sql);
  // Takes the count of the rows that sql changed from the database where the driver counts
  // none (TDRIVERTRAITS::ChangedRowsQuery).
  void CountChangedRows(const std::string &sql, TSQLRESULT &result);
  // LastError -1 and the message, echoed as a connection error; returns false.
  bool Refuse(const std::string &message);
  void FetchError(short handleType, void *handle, const char *prefix);
  // A statement handle for Sql; empty when Sql is refused or the allocation failed.
  TOdbcHandle NewStatement(const std::string &Sql);
  // Executes Sql on the handle unless a cancel came first; false on a failure.
  bool Execute(const TSQLCANCELSCOPE &running, TOdbcHandle &stmt, const std::string &Sql);
  // SQLDriverConnect with the connection string; sets Connected and OutConnectionString.
  bool ConnectWithString(const std::string &text);
  // After a failed statement or fetch: asks the driver whether the connection is still alive.
  void CheckConnectionDead();
  // The fetch error of the result as the connection's last error.
  void TakeFetchError(const TSQLRESULT &result);
};
