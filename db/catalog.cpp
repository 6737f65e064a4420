/*
 * Asks an ODBC driver for a database's tables, columns and keys, and writes table names and
 * queries in that database's dialect. The Open functions start a catalog call and return its
 * result; ReadTables and ReadColumns do not fetch, they walk the records the result holds, so it
 * must be fetched first. TableKeyColumns opens, fetches and reads by itself. ReadDialect gathers
 * the quote, current database, user and search path, from which SearchPlace and ReachableName
 * decide whether a table's bare name finds it.
 */
#include "db/catalog.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>

#include "db/odbcconn.h"
#include "db/odbcdiag.h"
#include "db/odbctext.h"
#include "db/sqlconvert.h"
#include "db/sqlresult.h"

namespace {

// The result columns of SQLTables, SQLColumns and SQLPrimaryKeys read here, by their ODBC 3
// numbers (some drivers name them in another case or by their ODBC 2 names).
enum { TAB_CAT = 1, TAB_SCHEM = 2, TAB_NAME = 3, TAB_TYPE = 4, TAB_REMARKS = 5 };
enum {
  COL_TABLE = 3,
  COL_NAME = 4,
  COL_TYPE_NAME = 6,
  COL_SIZE = 7,
  COL_DECIMALS = 9,
  COL_NULLABLE = 11,
  COL_DEFAULT = 13
};
enum { KEY_COLUMN = 4, KEY_SEQ = 5 };
enum { IDX_NON_UNIQUE = 4, IDX_NAME = 6, IDX_POSITION = 8, IDX_COLUMN = 9 };

// A text argument of a catalog call in the form the driver takes: UTF-16 for drivers with the
// wide calls, UTF-8 for the others; absent (a null pointer) for a NULL catalog or schema, which
// asks for every one.
class TArg {
public:
  // Fills just one of the two strings, so W() may be used only with a wide driver and N() only
  // with the others.
  TArg(const std::optional<std::string> &text, bool wide) : FGiven(text.has_value()) {
    if (!FGiven)
      return;
    if (wide)
      FWide = ToUtf16(*text);
    else
      FNarrow = ToUtf8(*text);
  }
  // Points into this object's own string, so the object must outlive the catalog call that is
  // given the pointer.
  SQLWCHAR *W() { return FGiven ? reinterpret_cast<SQLWCHAR *>(FWide.data()) : nullptr; }
  SQLCHAR *N() { return FGiven ? reinterpret_cast<SQLCHAR *>(FNarrow.data()) : nullptr; }
  SQLSMALLINT Length() const { return FGiven ? SQL_NTS : 0; }

private:
  bool FGiven;
  std::u16string FWide;
  std::string FNarrow;
};

// The name as a catalog pattern that matches only itself: "_" and "%" (and the escape itself)
// behind the driver's escape; unchanged when the driver has none.
std::string LiteralPattern(const std::string &name, const std::string &escape) {
  if (escape.empty())
    return name;
  std::string pattern;
  for (char c : name) {
    // With "\" as the escape, "my_table" becomes "my\_table"; unescaped, the "_" would match any
    // one character and let "myXtable" through.
    if (c == '_' || c == '%' || escape.find(c) != std::string::npos)
      pattern += escape;
    pattern += c;
  }
  return pattern;
}

std::optional<std::string> OptionalText(const TSQLRESULT &result, int i) {
  // Columns count from 1. A result with fewer columns than expected is treated like a NULL, not
  // read past its end.
  if (i > result.FieldCount || result.IsNull(i))
    return std::nullopt;
  return result.AsString(i);
}

std::optional<int64_t> OptionalNumber(const TSQLRESULT &result, int i) {
  std::optional<std::string> text = OptionalText(result, i);
  // A NULL stays absent instead of turning into 0, so each caller picks its own default with
  // value_or.
  if (!text)
    return std::nullopt;
  return TextToInt(*text, 0);
}

// The records of a fetched result, from the first.
template <typename Each> void ForEachRecord(TSQLRESULT &result, Each each) {
  if (result.RowCount == 0)
    return;
  // Moves the result's own position, so the callback reads the current record and must not move
  // within the same result.
  for (result.First(); !result.Eof; result.Next())
    each();
}

// The place of the name in the list, or -1.
int PlaceIn(const std::vector<std::string> &list, const std::string &name) {
  // The comparison is exact, so names that differ only in case are different names.
  const auto at = std::find(list.begin(), list.end(), name);
  return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

// The schemas of the search path, in their order, where the database has one.
std::vector<std::string> ReadSearchPath(TSQLDBCONNECTION &conn) {
  std::vector<std::string> path;
  const std::string &query = conn.Traits().SearchPathQuery;
  // No query, or one that yields no result, gives an empty path, which SearchPlace reads as "only
  // the user's own schema is searched".
  if (query.empty())
    return path;
  std::unique_ptr<TSQLRESULT> schemas = conn.OpenQuery(query);
  if (!schemas)
    return path;
  conn.FetchAll(*schemas);
  ForEachRecord(*schemas, [&] { path.push_back(schemas->AsString(1)); });
  return path;
}

} // namespace

std::unique_ptr<TSQLRESULT> OpenTableList(TSQLDBCONNECTION &conn) {
  const bool wide = conn.WideDriver();
  // Every catalog the driver puts the connection's tables in, every schema: a NULL catalog,
  // which the drivers take as the connection's own database.
  TArg types(std::string("TABLE,VIEW"), wide), all(std::string("%"), wide),
      none(std::nullopt, wide);
  // OpenCatalog supplies the statement handle, and the callback hands back the ODBC return code of
  // the driver call.
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLTablesW(stmt, none.W(), 0, all.W(), SQL_NTS, all.W(), SQL_NTS, types.W(), SQL_NTS);
    return SQLTables(stmt, none.N(), 0, all.N(), SQL_NTS, all.N(), SQL_NTS, types.N(), SQL_NTS);
  });
}

std::unique_ptr<TSQLRESULT> OpenColumnList(TSQLDBCONNECTION &conn, const TTABLEREF &table) {
  const bool wide = conn.WideDriver();
  // SQLColumns reads schema and table name as patterns but the catalog as a plain name, so only
  // the first two are escaped.
  const std::string escape = DriverInfoText(conn.DbcHandle.Get(), SQL_SEARCH_PATTERN_ESCAPE);
  std::optional<std::string> schema;
  // An absent schema must stay absent: a null pointer sets no limit, while an empty string asks
  // for tables without a schema.
  if (table.Schema)
    schema = LiteralPattern(*table.Schema, escape);
  TArg catalog(table.Catalog, wide), schemaArg(schema, wide),
      name(LiteralPattern(table.Name, escape), wide), columns(std::nullopt, wide);
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLColumnsW(stmt, catalog.W(), catalog.Length(), schemaArg.W(), schemaArg.Length(),
                         name.W(), SQL_NTS, columns.W(), 0);
    return SQLColumns(stmt, catalog.N(), catalog.Length(), schemaArg.N(), schemaArg.Length(),
                      name.N(), SQL_NTS, columns.N(), 0);
  });
}

std::unique_ptr<TSQLRESULT> OpenPrimaryKey(TSQLDBCONNECTION &conn, const TTABLEREF &table) {
  const bool wide = conn.WideDriver();
  // SQLPrimaryKeys takes plain names, not patterns. Escaping them as in OpenColumnList would look
  // for a table with the escape in its name.
  TArg catalog(table.Catalog, wide), schema(table.Schema, wide), name(table.Name, wide);
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLPrimaryKeysW(stmt, catalog.W(), catalog.Length(), schema.W(), schema.Length(),
                             name.W(), SQL_NTS);
    return SQLPrimaryKeys(stmt, catalog.N(), catalog.Length(), schema.N(), schema.Length(),
                          name.N(), SQL_NTS);
  });
}

std::unique_ptr<TSQLRESULT> OpenUniqueIndexes(TSQLDBCONNECTION &conn, const TTABLEREF &table) {
  const bool wide = conn.WideDriver();
  // Plain names again, as for the primary key. SQL_QUICK spares the driver from counting rows or
  // pages, which nothing here reads.
  TArg catalog(table.Catalog, wide), schema(table.Schema, wide), name(table.Name, wide);
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLStatisticsW(stmt, catalog.W(), catalog.Length(), schema.W(), schema.Length(),
                            name.W(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK);
    return SQLStatistics(stmt, catalog.N(), catalog.Length(), schema.N(), schema.Length(), name.N(),
                         SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK);
  });
}

// Takes the primary key if there is one, else the first unique index whose columns all pass
// usable; the primary key itself is not put to that test. The names come back in key order, and
// the list is empty when neither is found.
std::vector<std::string> TableKeyColumns(TSQLDBCONNECTION &conn, const TTABLEREF &table,
                                         const std::function<bool(const std::string &)> &usable) {
  std::vector<std::pair<int64_t, std::string>> key;
  // A null result and one without records both leave key empty and lead on to the unique indexes.
  if (std::unique_ptr<TSQLRESULT> primary = OpenPrimaryKey(conn, table)) {
    conn.FetchAll(*primary);
    ForEachRecord(*primary, [&] {
      key.emplace_back(OptionalNumber(*primary, KEY_SEQ).value_or(0),
                       primary->AsString(KEY_COLUMN));
    });
  }
  if (key.empty()) {
    std::unique_ptr<TSQLRESULT> indexes = OpenUniqueIndexes(conn, table);
    if (!indexes)
      return {};
    conn.FetchAll(*indexes);
    // Each index's columns in their order; the first index of usable columns only is the key.
    std::vector<std::pair<std::string, std::vector<std::pair<int64_t, std::string>>>> found;
    ForEachRecord(*indexes, [&] {
      // SQLStatistics may also return a record about the table itself, with NULL in these columns.
      // An index whose uniqueness is unknown counts as not unique.
      if (indexes->IsNull(IDX_COLUMN) || OptionalNumber(*indexes, IDX_NON_UNIQUE).value_or(1) != 0)
        return;
      const std::string index = indexes->AsString(IDX_NAME);
      // Compares with the last group only, which relies on the records of one index following each
      // other. A group is created just before its first column is added, so none is empty and
      // all_of below never passes for want of columns.
      if (found.empty() || found.back().first != index)
        found.push_back({index, {}});
      found.back().second.emplace_back(OptionalNumber(*indexes, IDX_POSITION).value_or(0),
                                       indexes->AsString(IDX_COLUMN));
    });
    for (auto &[index, columns] : found)
      if (std::all_of(columns.begin(), columns.end(),
                      [&](const auto &column) { return usable(column.second); })) {
        key = std::move(columns);
        break;
      }
  }
  // Pairs compare by number first, so (2, "b") and (1, "a") give "a", "b" whatever the order of
  // the records. Columns with equal numbers fall back to the order of their names.
  std::sort(key.begin(), key.end());
  std::vector<std::string> names;
  for (auto &column : key)
    names.push_back(std::move(column.second));
  return names;
}

std::vector<TCATALOGTABLE> ReadTables(TSQLRESULT &tables) {
  std::vector<TCATALOGTABLE> list;
  list.reserve(static_cast<size_t>(tables.RowCount));
  ForEachRecord(tables, [&] {
    TCATALOGTABLE table;
    table.Catalog = OptionalText(tables, TAB_CAT);
    table.Schema = OptionalText(tables, TAB_SCHEM);
    table.Name = tables.AsString(TAB_NAME);
    table.Type = tables.AsString(TAB_TYPE);
    table.Remarks = OptionalText(tables, TAB_REMARKS).value_or("");
    list.push_back(std::move(table));
  });
  return list;
}

std::vector<TCATALOGCOLUMN> ReadColumns(TSQLRESULT &columns, const std::string &table,
                                        TSQLRESULT *key) {
  std::vector<TCATALOGCOLUMN> list;
  ForEachRecord(columns, [&] {
    // When the driver has no escape, the name went out as a pattern and "my_table" can also bring
    // the columns of "myXtable"; they are dropped here.
    if (columns.AsString(COL_TABLE) != table)
      return;
    TCATALOGCOLUMN column;
    column.Name = columns.AsString(COL_NAME);
    column.TypeName = columns.AsString(COL_TYPE_NAME);
    column.Size = OptionalNumber(columns, COL_SIZE);
    if (std::optional<int64_t> digits = OptionalNumber(columns, COL_DECIMALS))
      column.DecimalDigits = static_cast<int32_t>(*digits);
    // Only a definite "no nulls" makes the column not nullable; a NULL or an "unknown" from the
    // driver counts as nullable.
    column.Nullable = OptionalNumber(columns, COL_NULLABLE).value_or(SQL_NULLABLE) != SQL_NO_NULLS;
    column.Default = OptionalText(columns, COL_DEFAULT);
    list.push_back(std::move(column));
  });
  if (key)
    ForEachRecord(*key, [&] {
      // Marks the columns of the key with their place in it. A key column that is not in the list
      // is passed over, and a missing number becomes 1.
      const std::string name = key->AsString(KEY_COLUMN);
      for (TCATALOGCOLUMN &column : list)
        if (column.Name == name)
          column.KeySequence = static_cast<int32_t>(OptionalNumber(*key, KEY_SEQ).value_or(1));
    });
  return list;
}

TSQLDIALECT ReadDialect(TSQLDBCONNECTION &conn) {
  TSQLDIALECT dialect;
  // A copy, so the quote set below changes this dialect and not the connection's traits.
  dialect.Traits = conn.Traits();
  // The session may have changed it since the connect.
  dialect.Traits.Quote = IdentifierQuote(conn.DbcHandle.Get());
  dialect.Database = DriverInfoText(conn.DbcHandle.Get(), SQL_DATABASE_NAME);
  dialect.User = DriverInfoText(conn.DbcHandle.Get(), SQL_USER_NAME);
  dialect.SearchPath = ReadSearchPath(conn);
  return dialect;
}

std::string QuoteIdentifier(const std::string &name, const TSQLDIALECT &dialect) {
  return QuoteIdentifier(name, dialect.Traits);
}

std::string QuoteIdentifier(const std::string &name, const TDRIVERTRAITS &traits) {
  // Without a quote string the name goes out bare, even if it would need quoting.
  if (traits.Quote.empty() || !NeedsQuoting(name, traits.Family, traits.Keywords))
    return name;
  return QuoteName(name, traits.Quote);
}

// The schema goes before the catalog, and only one of them is written. With no schema, catalog
// "shop" gives shop.orders while connected to "crm" but plain orders while connected to "shop".
// Each part is quoted by itself, so the dot stays outside the quotes.
std::string QualifiedName(const TTABLEREF &table, const TSQLDIALECT &dialect) {
  const std::string name = QuoteIdentifier(table.Name, dialect);
  if (table.Schema && !table.Schema->empty())
    return QuoteIdentifier(*table.Schema, dialect) + "." + name;
  if (table.Catalog && !table.Catalog->empty() && *table.Catalog != dialect.Database)
    return QuoteIdentifier(*table.Catalog, dialect) + "." + name;
  return name;
}

// The rank at which a bare name reaches the table: 0 is searched first, higher numbers later, and
// -1 means not at all. When a schema is given, the catalog is not looked at.
int SearchPlace(const TTABLEREF &table, const TSQLDIALECT &dialect) {
  if (table.Schema && !table.Schema->empty()) {
    if (dialect.SearchPath.empty())
      return *table.Schema == dialect.User ? 0 : -1;
    return PlaceIn(dialect.SearchPath, *table.Schema);
  }
  if (table.Catalog && !table.Catalog->empty() && *table.Catalog != dialect.Database)
    return -1;
  return 0;
}

std::string ReachableName(const TTABLEREF &table, const std::vector<TCATALOGTABLE> &tables,
                          const TSQLDIALECT &dialect) {
  // With the path app, public, the table public.orders has place 1. If app.orders (place 0)
  // exists, a bare "orders" would mean that one, so the name is written public.orders; otherwise
  // "orders" is enough.
  const int place = SearchPlace(table, dialect);
  const bool shadowed = std::any_of(tables.begin(), tables.end(), [&](const TCATALOGTABLE &t) {
    if (t.Name != table.Name)
      return false;
    const int other = SearchPlace(t, dialect);
    // A table at -1 cannot be reached by its bare name and so hides nothing; without the first
    // test it would count as earlier.
    return other >= 0 && other < place;
  });
  if (place < 0 || shadowed)
    return QualifiedName(table, dialect);
  return QuoteIdentifier(table.Name, dialect);
}

// The name is put in as it stands, so it must already be quoted, as QualifiedName and
// ReachableName return it. There is no ORDER BY, so the database chooses which rows come first.
std::string FirstRowsQuery(const std::string &qualifiedName, const TSQLDIALECT &dialect,
                           int32_t rows) {
  const std::string n = std::to_string(rows);
  switch (dialect.Traits.RowLimit) {
  case rlLimit:
    return "SELECT * FROM " + qualifiedName + " LIMIT " + n;
  case rlTop:
    return "SELECT TOP " + n + " * FROM " + qualifiedName;
  // Any other setting gets the standard SQL form: 100 rows end in "FETCH FIRST 100 ROWS ONLY".
  default:
    return "SELECT * FROM " + qualifiedName + " FETCH FIRST " + n + " ROWS ONLY";
  }
}
