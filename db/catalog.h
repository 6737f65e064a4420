// The database's structure as the driver's catalog describes it: the tables and views, the
// columns of one table and its primary key, each as a result set read like any other (the calls
// SQLTables, SQLColumns and SQLPrimaryKeys), read one step at a time as they are asked for; and
// what the driver tells about writing SQL for it: its identifier quote and how a statement asks
// for only the first rows, which names it takes bare and where a bare name is looked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/drivertraits.h"

class TSQLDBCONNECTION;
class TSQLRESULT;

// Where a table is: its catalog and schema as the driver reports them (empty optionals where the
// driver reports NULL, which many do for one or both) and its name.
struct TTABLEREF {
  std::optional<std::string> Catalog;
  std::optional<std::string> Schema;
  std::string Name;
};

// A table or view of the list: "TABLE", "VIEW" or the driver's word for it in Type.
struct TCATALOGTABLE : TTABLEREF {
  std::string Type;
  std::string Remarks;
};

// A column of a table, with its place in the primary key (0 when not part of it).
struct TCATALOGCOLUMN {
  std::string Name;
  std::string TypeName;
  std::optional<int64_t> Size;
  std::optional<int32_t> DecimalDigits;
  bool Nullable = true;
  std::optional<std::string> Default;
  int32_t KeySequence = 0;
};

// The tables and views of the connection's database, all schemas; the result's first five columns
// are TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE and REMARKS. Null on failure, with the
// driver's error in the connection's LastError and LastErrorMessage.
std::unique_ptr<TSQLRESULT> OpenTableList(TSQLDBCONNECTION &conn);
// The columns of the table, in their order, as SQLColumns gives them (COLUMN_NAME, TYPE_NAME,
// COLUMN_SIZE, DECIMAL_DIGITS, NULLABLE, COLUMN_DEF among them). The name is matched exactly,
// although the call takes a pattern. Null on failure.
std::unique_ptr<TSQLRESULT> OpenColumnList(TSQLDBCONNECTION &conn, const TTABLEREF &table);
// The table's primary key as SQLPrimaryKeys gives it (COLUMN_NAME, KEY_SEQ). Null on failure.
std::unique_ptr<TSQLRESULT> OpenPrimaryKey(TSQLDBCONNECTION &conn, const TTABLEREF &table);

// The table's unique indexes as SQLStatistics gives them (NON_UNIQUE, INDEX_NAME, TYPE,
// ORDINAL_POSITION, COLUMN_NAME among them), one row per column of each. Null on failure.
std::unique_ptr<TSQLRESULT> OpenUniqueIndexes(TSQLDBCONNECTION &conn, const TTABLEREF &table);
// The column names of the table's primary key in key order, or else of its first unique index
// whose columns pass the test (a key of columns that cannot be NULL); empty when it has neither.
std::vector<std::string> TableKeyColumns(TSQLDBCONNECTION &conn, const TTABLEREF &table,
                                         const std::function<bool(const std::string &)> &usable);
// The rows of a fetched table list, in the driver's order.
std::vector<TCATALOGTABLE> ReadTables(TSQLRESULT &tables);
// The rows of a fetched column list of one table (rows of another table, which a driver may add
// for a name that is a pattern, are left out), with the key places from the fetched key, if any.
std::vector<TCATALOGCOLUMN> ReadColumns(TSQLRESULT &columns, const std::string &table,
                                        TSQLRESULT *key);

// What SQL text for the connected database looks like: the driver's traits and where the
// connection is.
struct TSQLDIALECT {
  TDRIVERTRAITS Traits;
  // The connection's database (the catalog its unqualified names are in) and user; "" when
  // the driver does not say.
  std::string Database;
  std::string User;
  // The schemas in which a bare name is looked for, in their order; empty where the database
  // has no such path (see TDRIVERTRAITS::SearchPathQuery).
  std::vector<std::string> SearchPath;
};
// The connection's traits, with its current quote, database and user as the driver tells them
// and the search path as the server tells it.
TSQLDIALECT ReadDialect(TSQLDBCONNECTION &conn);

// The name, quoted (quote characters in it doubled) when the database would not take it bare
// (see NeedsQuoting) and the driver has a quote.
std::string QuoteIdentifier(const std::string &name, const TSQLDIALECT &dialect);
// The same with the driver's traits only (its quote and reserved words as read at connect).
std::string QuoteIdentifier(const std::string &name, const TDRIVERTRAITS &traits);
// The table's name as a statement writes it, each part quoted as needed: the schema, when the
// driver reports one, a dot and the name; without a schema, the catalog and a dot when the
// table is in another catalog than the connection's database (MariaDB's databases).
std::string QualifiedName(const TTABLEREF &table, const TSQLDIALECT &dialect);
// Where a bare name's lookup finds the table: the place of its schema in the search path (0
// for a table without a schema in the connection's database); -1 where a bare name never
// reaches it. Without a known search path only the schema named after the user is searched.
int SearchPlace(const TTABLEREF &table, const TSQLDIALECT &dialect);
// The table's name as short as a statement can write it: bare (quoted as needed) where the bare
// name finds this table and not one of the same name in a schema searched before it, else
// qualified as QualifiedName writes it.
std::string ReachableName(const TTABLEREF &table, const std::vector<TCATALOGTABLE> &tables,
                          const TSQLDIALECT &dialect);
// SELECT * FROM the table, asking for at most rows rows.
std::string FirstRowsQuery(const std::string &qualifiedName, const TSQLDIALECT &dialect,
                           int32_t rows);
