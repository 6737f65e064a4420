/*
 * Runs ODBC's catalog calls, turns their results into plain structs, and writes table names and
 * queries in the form the connected database takes. An Open function builds its arguments as TArg
 * objects and hands OpenCatalog a callback that issues the wide or the narrow call on the
 * statement it receives. The Read functions then walk a fetched result, moving its current record
 * as they go. A TTABLEREF taken from the table list leads on to the columns, the key or
 * QualifiedName, whose text goes into FirstRowsQuery. The last two also need the dialect that
 * ReadDialect gathers from the driver.
 */
#include "db/catalog.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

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

// A text argument of a catalog call in the form the driver takes: UTF-16 for drivers with the
// wide calls, UTF-8 for the others; absent (a null pointer) for a NULL catalog or schema, which
// asks for every one.
class TArg {
public:
  // Only the form the driver takes is filled, so the accessor used later must match wide. An empty
  // string still counts as given: it yields a pointer to an empty text, not a null pointer.
  TArg(const std::optional<std::string> &text, bool wide) : FGiven(text.has_value()) {
    if (!FGiven)
      return;
    if (wide)
      FWide = ToUtf16(*text);
    else
      FNarrow = ToUtf8(*text);
  }
  // The pointer leads into this object's own buffer, so the object must outlive the call. The Open
  // functions keep their TArg locals for that, and their callbacks capture them by reference.
  SQLWCHAR *W() { return FGiven ? reinterpret_cast<SQLWCHAR *>(FWide.data()) : nullptr; }
  SQLCHAR *N() { return FGiven ? reinterpret_cast<SQLCHAR *>(FNarrow.data()) : nullptr; }
  // SQL_NTS makes the driver look for the terminating zero, which both string types keep behind
  // their data.
  SQLSMALLINT Length() const { return FGiven ? SQL_NTS : 0; }

private:
  bool FGiven;
  std::u16string FWide;
  std::string FNarrow;
};

// A text the driver reports through SQLGetInfo; "" when it does not say.
std::string InfoText(TSQLDBCONNECTION &conn, SQLUSMALLINT info) {
  std::array<char, 256> buffer{};
  SQLSMALLINT length = 0;
  if (!OdbcSucceeded(SQLGetInfo(conn.DbcHandle.Get(), info, buffer.data(),
                                static_cast<SQLSMALLINT>(buffer.size()), &length)))
    return "";
  // The text is cut at its first zero byte, not at length, since ODBC reports the full length even
  // when the reply was truncated to fit the buffer.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

// The name as a catalog pattern that matches only itself: "_" and "%" (and the escape itself)
// behind the driver's escape; unchanged when the driver has none.
std::string LiteralPattern(const std::string &name, const std::string &escape) {
  if (escape.empty())
    return name;
  std::string pattern;
  for (char c : name) {
    // With the escape "\", the name a_b becomes a\_b; without it the pattern would also match a
    // table named axb.
    if (c == '_' || c == '%' || escape.find(c) != std::string::npos)
      pattern += escape;
    pattern += c;
  }
  return pattern;
}

std::optional<std::string> OptionalText(const TSQLRESULT &result, int i) {
  // The column count is tested first, so IsNull is not asked about a column the driver left out of
  // its result.
  if (i > result.FieldCount || result.IsNull(i))
    return std::nullopt;
  return result.AsString(i);
}

// NULL stays an empty optional instead of turning into 0, so a column without a size differs from
// one of size 0.
std::optional<int64_t> OptionalNumber(const TSQLRESULT &result, int i) {
  std::optional<std::string> text = OptionalText(result, i);
  if (!text)
    return std::nullopt;
  return TextToInt(*text, 0);
}

// The records of a fetched result, from the first.
template <typename Each> void ForEachRecord(TSQLRESULT &result, Each each) {
  // An empty result is left alone, without a call to First. The callback gets no argument: it
  // reads the current record through the result it captured.
  if (result.RowCount == 0)
    return;
  for (result.First(); !result.Eof; result.Next())
    each();
}

bool IsLowerIdentifier(const std::string &name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Words that the three databases reserve and that make plausible table or column names.
bool IsReservedWord(const std::string &name) {
  // Lower case is enough here, because NeedsQuoting asks only about names that already passed
  // IsLowerIdentifier.
  static const char *const words[] = {
      "all",    "and",    "as",      "asc",     "between",    "by",       "case",  "check",
      "column", "create", "default", "delete",  "desc",       "distinct", "drop",  "else",
      "end",    "exists", "from",    "group",   "having",     "in",       "index", "insert",
      "into",   "is",     "join",    "key",     "like",       "limit",    "not",   "null",
      "on",     "or",     "order",   "primary", "references", "select",   "set",   "table",
      "then",   "to",     "union",   "unique",  "update",     "user",     "using", "values",
      "when",   "where",  "with"};
  return std::any_of(std::begin(words), std::end(words),
                     [&](const char *word) { return name == word; });
}

} // namespace

std::unique_ptr<TSQLRESULT> OpenTableList(TSQLDBCONNECTION &conn) {
  const bool wide = conn.WideDriver();
  // Every catalog the driver puts the connection's tables in, every schema: a NULL catalog,
  // which the drivers take as the connection's own database.
  TArg types(std::string("TABLE,VIEW"), wide), all(std::string("%"), wide),
      none(std::nullopt, wide);
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLTablesW(stmt, none.W(), 0, all.W(), SQL_NTS, all.W(), SQL_NTS, types.W(), SQL_NTS);
    return SQLTables(stmt, none.N(), 0, all.N(), SQL_NTS, all.N(), SQL_NTS, types.N(), SQL_NTS);
  });
}

std::unique_ptr<TSQLRESULT> OpenColumnList(TSQLDBCONNECTION &conn, const TTABLEREF &table) {
  const bool wide = conn.WideDriver();
  const std::string escape = InfoText(conn, SQL_SEARCH_PATTERN_ESCAPE);
  std::optional<std::string> schema;
  if (table.Schema)
    schema = LiteralPattern(*table.Schema, escape);
  // SQLColumns takes schema and table name as patterns but the catalog as a plain value, so the
  // catalog goes in without escapes.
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
  // SQLPrimaryKeys takes plain names, not patterns. Escaping them as OpenColumnList does would ask
  // for a table whose name contains the escape character.
  TArg catalog(table.Catalog, wide), schema(table.Schema, wide), name(table.Name, wide);
  return conn.OpenCatalog([&](void *stmt) -> short {
    if (wide)
      return SQLPrimaryKeysW(stmt, catalog.W(), catalog.Length(), schema.W(), schema.Length(),
                             name.W(), SQL_NTS);
    return SQLPrimaryKeys(stmt, catalog.N(), catalog.Length(), schema.N(), schema.Length(),
                          name.N(), SQL_NTS);
  });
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
    // The comparison is exact, including case, so table must be the name as the driver reported
    // it.
    if (columns.AsString(COL_TABLE) != table)
      return;
    TCATALOGCOLUMN column;
    column.Name = columns.AsString(COL_NAME);
    column.TypeName = columns.AsString(COL_TYPE_NAME);
    column.Size = OptionalNumber(columns, COL_SIZE);
    if (std::optional<int64_t> digits = OptionalNumber(columns, COL_DECIMALS))
      column.DecimalDigits = static_cast<int32_t>(*digits);
    // Only a definite SQL_NO_NULLS makes the column not nullable; a missing value or "unknown"
    // counts as nullable.
    column.Nullable = OptionalNumber(columns, COL_NULLABLE).value_or(SQL_NULLABLE) != SQL_NO_NULLS;
    column.Default = OptionalText(columns, COL_DEFAULT);
    list.push_back(std::move(column));
  });
  // The key is matched by column name, since its order may differ from the table's: for a key on
  // (b, a), b gets 1 and a gets 2 wherever they stand in the list. Without a key result, each
  // KeySequence stays 0.
  if (key)
    ForEachRecord(*key, [&] {
      const std::string name = key->AsString(KEY_COLUMN);
      // A missing KEY_SEQ becomes 1 and not 0, because 0 would say that the column is outside the
      // key.
      for (TCATALOGCOLUMN &column : list)
        if (column.Name == name)
          column.KeySequence = static_cast<int32_t>(OptionalNumber(*key, KEY_SEQ).value_or(1));
    });
  return list;
}

TSQLDIALECT ReadDialect(TSQLDBCONNECTION &conn) {
  TSQLDIALECT dialect;
  // A blank is the driver's way of saying that it has no quote.
  const std::string quote = InfoText(conn, SQL_IDENTIFIER_QUOTE_CHAR);
  // This replaces the struct's default quote in every case, so a driver that does not answer also
  // ends up with no quoting.
  dialect.Quote = quote == " " ? "" : quote;
  dialect.Database = InfoText(conn, SQL_DATABASE_NAME);
  dialect.User = InfoText(conn, SQL_USER_NAME);
  std::string product = InfoText(conn, SQL_DBMS_NAME);
  std::transform(product.begin(), product.end(), product.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The product name is searched for a part, in lower case, so "Microsoft SQL Server" is
  // recognised below. A name that matches nothing, or an empty one, keeps rlFetchFirst.
  for (const char *limits : {"sqlite", "postgresql", "mysql", "mariadb"})
    if (product.find(limits) != std::string::npos)
      dialect.RowLimit = rlLimit;
  if (product.find("sql server") != std::string::npos)
    dialect.RowLimit = rlTop;
  return dialect;
}

bool NeedsQuoting(const std::string &name) {
  return !IsLowerIdentifier(name) || IsReservedWord(name);
}

std::string QuoteIdentifier(const std::string &name, const TSQLDIALECT &dialect) {
  // Without a quote character the name goes out unchanged, even if it needs quoting.
  if (dialect.Quote.empty() || !NeedsQuoting(name))
    return name;
  std::string quoted = dialect.Quote;
  for (size_t i = 0; i < name.size(); ++i) {
    // The extra quote goes in just before the one found in the name: with the quote ", the name
    // a"b becomes "a""b".
    if (name.compare(i, dialect.Quote.size(), dialect.Quote) == 0)
      quoted += dialect.Quote;
    quoted += name[i];
  }
  return quoted + dialect.Quote;
}

std::string QualifiedName(const TTABLEREF &table, const TSQLDIALECT &dialect) {
  const std::string name = QuoteIdentifier(table.Name, dialect);
  // The schema wins when both parts are known, and the catalog is then not written.
  if (table.Schema && !table.Schema->empty())
    return QuoteIdentifier(*table.Schema, dialect) + "." + name;
  // If the driver did not name its database, Database is "" and any non-empty catalog counts as
  // another one, so it is written.
  if (table.Catalog && !table.Catalog->empty() && *table.Catalog != dialect.Database)
    return QuoteIdentifier(*table.Catalog, dialect) + "." + name;
  return name;
}

// The name is pasted in as it stands, so it must already be quoted, as QualifiedName returns it.
// For t and 100 rows, rlTop gives SELECT TOP 100 * FROM t.
std::string FirstRowsQuery(const std::string &qualifiedName, const TSQLDIALECT &dialect,
                           int32_t rows) {
  const std::string n = std::to_string(rows);
  switch (dialect.RowLimit) {
  case rlLimit:
    return "SELECT * FROM " + qualifiedName + " LIMIT " + n;
  case rlTop:
    return "SELECT TOP " + n + " * FROM " + qualifiedName;
  default:
    return "SELECT * FROM " + qualifiedName + " FETCH FIRST " + n + " ROWS ONLY";
  }
}
