// What differs from one driver to the next, read once when a connection is made: how SQL text for
// it is written (quote, reserved words, row limit), how its catalog is shaped, which errors mean
// that the connection is gone, and how values are read from it. What ODBC lets a driver say is
// asked of the driver; what only a product's documentation tells lives in one file per family of
// products (sqlitetraits, postgresqltraits, mariadbtraits), and every other driver gets the
// general rule.
#pragma once

#include <string>
#include <vector>

#include "db/sqlnames.h"

// How a statement asks for only its first rows.
enum TROWLIMIT {
  rlLimit,     // ... LIMIT n
  rlTop,       // SELECT TOP n ...
  rlFetchFirst // ... FETCH FIRST n ROWS ONLY (the standard's, for every other database)
};

// Where the catalog puts a table.
enum TCATALOGSHAPE {
  csFlat,     // the connection's tables, side by side
  csSchemas,  // in schemas of the connection's database
  csDatabases // in catalogs: the server's databases
};

// The traits of one connection's driver and database.
struct TDRIVERTRAITS {
  // The database's product name (SQL_DBMS_NAME); "" when the driver does not say.
  std::string Product;
  // Whose reserved words a name must not be (see sqlnames).
  TSQLFAMILY Family = sfOther;
  // The identifier quote character; "" when the driver has none.
  std::string Quote = "\"";
  // The driver's own keywords (SQL_KEYWORDS), lower case and sorted.
  std::vector<std::string> Keywords;
  TROWLIMIT RowLimit = rlFetchFirst;
  TCATALOGSHAPE CatalogShape = csFlat;
  // SQLSTATEs besides class 08 (connection exception) that say the session is gone.
  std::vector<std::string> LostConnectionStates;
  // The connection-string option that makes the driver hand rows on as they come rather than
  // read the whole result first; "" where none is known.
  std::string StreamingOption;
  // Whether the driver can read a value of a row inside a block of rows again (SQL_GD_BLOCK),
  // which reading many rows per call needs (without it a block holds one row).
  bool BlockFetch = false;
  // Whether the database keeps a type per value rather than per column.
  bool TypesPerValue = false;
  // Whether the connection talks through the wide (UTF-16) calls; without them the narrow calls
  // carry UTF-8.
  bool WideCalls = true;
  // Whether the driver's narrow calls hand character data over as UTF-8, so that values are
  // read so, without a conversion to UTF-16 in the driver: a value of characters beyond ASCII and
  // beyond 16 bits, read at connect both narrow and wide, tells.
  bool Utf8Values = false;
  // Whether the driver drops the offset of a time stamp with time zone, so that it is put back
  // from the session's time zone.
  bool ZonelessTimestamps = false;
  // Whether statements are prepared and then executed rather than executed directly (which
  // keeps a driver's own handling of transaction statements where it has one).
  bool PrepareStatements = false;
  // Whether the driver, streaming, leaves a statement that it takes for a query by its first
  // word until the first fetch, also one without result columns, for which no fetch comes: the
  // write of a WITH ... DELETE or a PRAGMA user_version = 3 would never happen. A statement that
  // prepares without result columns is therefore executed with a static cursor, which the
  // driver runs at once.
  bool DefersColumnlessStatements = false;
  // Where the driver counts no rows for an INSERT, UPDATE or DELETE that starts with WITH: the
  // query whose one value is the number of rows the last such statement changed; "" elsewhere.
  std::string ChangedRowsQuery;
  // Where the driver's SQLCancel is unsafe beside the call it cancels: the statement that stops
  // the statement of another session ("KILL QUERY"), followed by that session's id, which
  // SessionIdQuery gives.
  std::string KillStatement;
  std::string SessionIdQuery;
  // Whether the driver's SQLCancel may stop a fetch in progress on another thread; where not,
  // a cancel stops the fetch before its next call.
  bool CancelDuringFetch = true;
  // The statement whose rows are the schemas a bare name is looked for in, in their order; ""
  // where the database has no such path.
  std::string SearchPathQuery;
  // The statement whose one text tells where the connection went (see ParseServerPlace): host,
  // port, role and a Galera node's state; "" where the database cannot tell.
  std::string PlaceQuery;
  // Where the driver leaves SQL_ATTR_QUERY_TIMEOUT unused: the statement that sets the
  // session's limit, followed by the seconds (0 for none); "" where the driver keeps it.
  std::string TimeoutStatement;

  // Whether a failure with this SQLSTATE means that the connection is gone.
  bool MeansConnectionLost(const std::string &sqlState) const;
};

// Whether the server marks the failure as one to run again (a serialization failure, a deadlock,
// a Galera node not ready yet): the transaction may well succeed the next time.
bool ServerAsksToRetry(const std::string &sqlState, long nativeError, const std::string &message);

// Asks the connected driver (dbc, its ODBC connection handle) for its traits, then adds what
// its product's family is known for.
TDRIVERTRAITS ReadDriverTraits(void *dbc, bool wideCalls);
// Adds to traits what is known of the family of traits.Product beyond what the driver says;
// leaves traits as they are for a product of no known family.
void ApplyProductTraits(TDRIVERTRAITS &traits);
// The identifier quote character the driver reports now; "" when it has none. MariaDB's depends on
// the session's sql_mode (ANSI_QUOTES).
std::string IdentifierQuote(void *dbc);
// A text the driver reports through SQLGetInfo; "" when it does not say.
std::string DriverInfoText(void *dbc, unsigned short info);
