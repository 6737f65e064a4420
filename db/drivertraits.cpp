#include "db/drivertraits.h"
#include "core/stringlist.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "db/mariadbtraits.h"
#include "db/odbcdiag.h"
#include "db/odbchandle.h"
#include "db/odbctext.h"
#include "db/postgresqltraits.h"
#include "db/sqlitetraits.h"

namespace {

// A bit mask the driver reports through SQLGetInfo; 0 when it does not say.
SQLUINTEGER InfoMask(void *dbc, SQLUSMALLINT info) {
  SQLUINTEGER mask = 0;
  if (!OdbcSucceeded(SQLGetInfo(dbc, info, &mask, sizeof mask, nullptr)))
    return 0;
  return mask;
}

// Where the driver says names may be qualified: by a schema, else by a catalog.
TCATALOGSHAPE CatalogShapeOf(void *dbc) {
  if (InfoMask(dbc, SQL_SCHEMA_USAGE) & SQL_SU_DML_STATEMENTS)
    return csSchemas;
  if (InfoMask(dbc, SQL_CATALOG_USAGE) & SQL_CU_DML_STATEMENTS)
    return csDatabases;
  return csFlat;
}

// The text of the probe of narrow text: a character beyond ASCII, one beyond ISO 8859-1 and one
// beyond 16 bits.
const std::u16string NarrowProbe = u"\u00e9\u6f22\U0001F600";

// The value of "SELECT '<probe>'" read as the C type, in its bytes, on a statement of its own
// (the statement text through the wide call where the connection has it); false when the
// driver cannot run it or the value does not fit.
bool ReadProbeValue(void *dbc, bool wideCalls, SQLSMALLINT cType, std::string &bytes) {
  TOdbcHandle stmt;
  if (!OdbcSucceeded(stmt.Allocate(ODBC_HANDLE_STMT, dbc)))
    return false;
  std::u16string sql = u"SELECT '" + NarrowProbe + u"'";
  std::string narrowSql = ToUtf8(FromUtf16(sql.data(), sql.size()));
  const SQLRETURN executed =
      wideCalls ? SQLExecDirectW(stmt.Get(), reinterpret_cast<SQLWCHAR *>(sql.data()), SQL_NTS)
                : SQLExecDirect(stmt.Get(), reinterpret_cast<SQLCHAR *>(narrowSql.data()), SQL_NTS);
  char value[64];
  SQLLEN ind = 0;
  if (!OdbcSucceeded(executed) || !OdbcSucceeded(SQLFetch(stmt.Get())) ||
      !OdbcSucceeded(SQLGetData(stmt.Get(), 1, cType, value, sizeof value, &ind)) || ind < 0 ||
      ind > SQLLEN{sizeof value} - 2)
    return false;
  bytes.assign(value, static_cast<size_t>(ind));
  return true;
}

// Whether the driver hands character data over as UTF-8 in its narrow form (SQL_C_CHAR): the
// probe read narrow is the UTF-8 of what it reads wide, and that is the probe itself. A driver
// whose narrow form follows the process's locale or the session's character set passes only
// where those are UTF-8.
bool NarrowTextIsUtf8(void *dbc, bool wideCalls) {
  std::string narrow, wide;
  if (!ReadProbeValue(dbc, wideCalls, SQL_C_CHAR, narrow) ||
      !ReadProbeValue(dbc, wideCalls, SQL_C_WCHAR, wide) || wide.size() % 2)
    return false;
  const std::string probe = ToUtf8(FromUtf16(NarrowProbe.data(), NarrowProbe.size()));
  return narrow == probe && ToUtf8(FromUtf16(reinterpret_cast<const char16_t *>(wide.data()),
                                             wide.size() / 2)) == probe;
}

} // namespace

bool TDRIVERTRAITS::MeansConnectionLost(const std::string &sqlState) const {
  return sqlState.rfind("08", 0) == 0 ||
         std::find(LostConnectionStates.begin(), LostConnectionStates.end(), sqlState) !=
             LostConnectionStates.end();
}

bool ServerAsksToRetry(const std::string &sqlState, long nativeError, const std::string &message) {
  // 40001 serialization failure, 40P01 PostgreSQL's deadlock; MariaDB's deadlock is 1213 under
  // 40001, and a Galera node that has left the cluster's primary component says 1047 (08S01).
  return sqlState == "40001" || sqlState == "40P01" || nativeError == 1213 ||
         message.find("WSREP has not yet prepared node") != std::string::npos;
}

// A text up to 8 KiB (a keyword list is long). MariaDB's driver writes a long text past the
// length it is given (counting it in characters of two bytes, or more): the buffer has room for
// four times that length.
std::string DriverInfoText(void *dbc, unsigned short info) {
  constexpr SQLSMALLINT length = 8192;
  std::vector<char> buffer(4 * length + 4, '\0');
  SQLSMALLINT written = 0;
  if (!OdbcSucceeded(SQLGetInfo(dbc, info, buffer.data(), length, &written)))
    return "";
  return std::string(buffer.data(), strnlen(buffer.data(), length));
}

std::string IdentifierQuote(void *dbc) {
  // A blank is the driver's way of saying that it has no quote.
  const std::string quote = DriverInfoText(dbc, SQL_IDENTIFIER_QUOTE_CHAR);
  return quote == " " ? "" : quote;
}

TDRIVERTRAITS ReadDriverTraits(void *dbc, bool wideCalls) {
  TDRIVERTRAITS traits;
  traits.WideCalls = wideCalls;
  traits.Product = DriverInfoText(dbc, SQL_DBMS_NAME);
  traits.Quote = IdentifierQuote(dbc);
  traits.Keywords = KeywordList(DriverInfoText(dbc, SQL_KEYWORDS));
  traits.BlockFetch = InfoMask(dbc, SQL_GETDATA_EXTENSIONS) & SQL_GD_BLOCK;
  traits.CatalogShape = CatalogShapeOf(dbc);
  // Only a driver with the wide calls has a choice: the others carry UTF-8 narrow anyway.
  traits.Utf8Values = wideCalls && NarrowTextIsUtf8(dbc, wideCalls);
  ApplyProductTraits(traits);
  return traits;
}

void ApplyProductTraits(TDRIVERTRAITS &traits) {
  const std::string product = AsciiLower(traits.Product);
  if (AddSQLiteTraits(product, traits) || AddPostgreSQLTraits(product, traits) ||
      AddMariaDBTraits(product, traits))
    return;
  // No ODBC information tells the row limit; SQL Server's is the one other known.
  if (product.find("sql server") != std::string::npos)
    traits.RowLimit = rlTop;
}
