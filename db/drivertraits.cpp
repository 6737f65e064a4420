#include "db/drivertraits.h"
#include "core/stringlist.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "db/mariadbtraits.h"
#include "db/odbcdiag.h"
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
