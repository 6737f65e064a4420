// The database's structure through the driver's catalog on the real drivers: the table list of a
// schema with a table, a view and names that need quoting, the columns and key of a table, NULL
// catalogs and schemas kept as such, a list of 20,000 tables, a catalog call that fails, and the
// driver's quote and first-rows syntax, with the statements they make run on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

// A name beyond ASCII in the escaped 8-bit form: "Bücher".
const std::string NonAsciiName = "B\xFC"
                                 "cher";

class DbCatalog : public TDbTest {
protected:
  // The test's schema: a table with a key, a view on it, and tables with a mixed-case name, a
  // name beyond ASCII and a name with a blank. MariaDB runs with ANSI quotes here (see
  // UseSchema), so one quoted text fits every driver.
  void CreateSchema() {
    Exec("CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, customer VARCHAR(40) NOT NULL, "
         "amount DECIMAL(10,2) DEFAULT 0, note VARCHAR(200))");
    Exec("CREATE VIEW order_view AS SELECT id, amount FROM orders");
    Exec("CREATE TABLE \"MixedCase\" (\"Id\" INTEGER)");
    Exec("CREATE TABLE \"" + NonAsciiName + "\" (titel VARCHAR(10))");
    Exec("CREATE TABLE \"order items\" (order_id INTEGER NOT NULL, line INTEGER NOT NULL, "
         "PRIMARY KEY (order_id, line))");
  }

  // The tables of the test's own schema (PostgreSQL) or database (MariaDB), or all (SQLite): the
  // servers hold those of the tests that run beside this one.
  std::vector<TCATALOGTABLE> OwnTables() {
    auto result = OpenTableList(*Conn);
    EXPECT_TRUE(result) << Conn->LastErrorMessage;
    if (!result)
      return {};
    result->FetchAll();
    EXPECT_FALSE(result->FetchFailed()) << result->FetchError().Message;
    std::vector<TCATALOGTABLE> own;
    for (TCATALOGTABLE &table : ReadTables(*result))
      if (!IsServer() || (IsPg() ? table.Schema : table.Catalog) == Schema)
        own.push_back(std::move(table));
    return own;
  }

  std::vector<TCATALOGCOLUMN> Columns(const TTABLEREF &table) {
    auto columns = OpenColumnList(*Conn, table);
    EXPECT_TRUE(columns) << Conn->LastErrorMessage;
    if (!columns)
      return {};
    columns->FetchAll();
    auto key = OpenPrimaryKey(*Conn, table);
    EXPECT_TRUE(key) << Conn->LastErrorMessage;
    if (key)
      key->FetchAll();
    return ReadColumns(*columns, table.Name, key.get());
  }

  TCATALOGTABLE Find(const std::vector<TCATALOGTABLE> &tables, const std::string &name) {
    for (const TCATALOGTABLE &table : tables)
      if (table.Name == name)
        return table;
    ADD_FAILURE() << "no table " << name;
    return {};
  }
};

TEST_P(DbCatalog, TablesAndViewsOfTheSchemaWithTheirKinds) {
  CreateSchema();
  std::map<std::string, std::string> kinds;
  for (const TCATALOGTABLE &table : OwnTables())
    kinds[table.Name] = table.Type;
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"MixedCase", "TABLE"},
                                                       {NonAsciiName, "TABLE"},
                                                       {"order items", "TABLE"},
                                                       {"order_view", "VIEW"},
                                                       {"orders", "TABLE"}}));
}

// The drivers differ in where they put a table: SQLite has neither catalog nor schema, MariaDB
// names the database as the catalog and has no schema, PostgreSQL has both. What a driver does
// not have stays NULL rather than becoming an empty name.
TEST_P(DbCatalog, CatalogAndSchemaAsTheDriverReportsThem) {
  CreateSchema();
  const TCATALOGTABLE orders = Find(OwnTables(), "orders");
  if (IsPg()) {
    EXPECT_EQ(orders.Catalog, PgServer().Database);
    EXPECT_EQ(orders.Schema, Schema);
  } else if (IsMaria()) {
    EXPECT_EQ(orders.Catalog, Schema);
    EXPECT_EQ(orders.Schema, std::nullopt);
  } else {
    EXPECT_EQ(orders.Schema, std::nullopt);
  }
}

TEST_P(DbCatalog, ColumnsAndKeyOfEveryKindOfTable) {
  CreateSchema();
  const std::vector<TCATALOGTABLE> tables = OwnTables();
  struct TExpected {
    std::string Table;
    std::vector<std::string> Columns;
    std::vector<int> Key;
  };
  const TExpected cases[] = {
      {"orders", {"id", "customer", "amount", "note"}, {1, 0, 0, 0}},
      {"order_view", {"id", "amount"}, {0, 0}},
      {"MixedCase", {"Id"}, {0}},
      {NonAsciiName, {"titel"}, {0}},
      {"order items", {"order_id", "line"}, {1, 2}},
  };
  for (const TExpected &c : cases) {
    SCOPED_TRACE(c.Table);
    std::vector<std::string> names;
    std::vector<int> key;
    for (const TCATALOGCOLUMN &column : Columns(Find(tables, c.Table))) {
      names.push_back(column.Name);
      key.push_back(column.KeySequence);
    }
    EXPECT_EQ(names, c.Columns);
    EXPECT_EQ(key, c.Key);
  }
}

TEST_P(DbCatalog, ColumnTypesSizesNullabilityAndDefaults) {
  CreateSchema();
  const std::vector<TCATALOGCOLUMN> columns = Columns(Find(OwnTables(), "orders"));
  ASSERT_EQ(columns.size(), 4u);
  const TCATALOGCOLUMN &id = columns[0], &customer = columns[1], &amount = columns[2],
                       &note = columns[3];
  auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::tolower);
    return text;
  };
  EXPECT_NE(lower(id.TypeName).find("int"), std::string::npos) << id.TypeName;
  EXPECT_NE(lower(customer.TypeName).find("char"), std::string::npos) << customer.TypeName;
  EXPECT_EQ(customer.Size, 40);
  EXPECT_FALSE(customer.Nullable);
  EXPECT_TRUE(note.Nullable);
  EXPECT_FALSE(id.Nullable);
  ASSERT_TRUE(amount.Default.has_value());
  EXPECT_NE(amount.Default->find('0'), std::string::npos) << *amount.Default;
  // The SQLite driver reports a decimal's precision and scale the other way round, and a column
  // without a default as the text NULL.
  if (!IsServer())
    return;
  EXPECT_EQ(amount.Size, 10);
  EXPECT_EQ(amount.DecimalDigits, 2);
  // No default is NULL, not an empty text.
  EXPECT_EQ(customer.Default, std::nullopt);
}

// A name with "_" is a pattern for the driver's column call, which would also match "ordersX"
// and the like: only the table asked for comes back.
TEST_P(DbCatalog, ColumnsOfANameThatIsAlsoAPattern) {
  Exec("CREATE TABLE a_b (mine INTEGER)");
  Exec("CREATE TABLE axb (other INTEGER)");
  std::vector<std::string> names;
  for (const TCATALOGCOLUMN &column : Columns(Find(OwnTables(), "a_b")))
    names.push_back(column.Name);
  EXPECT_EQ(names, std::vector<std::string>{"mine"});
}

// The quoted names and the first-rows statement that the pane writes, run on the server.
TEST_P(DbCatalog, QuotedNamesAndTheFirstRowsRunOnTheServer) {
  CreateSchema();
  Exec("INSERT INTO orders (id, customer) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  const TSQLDIALECT dialect = ReadDialect(*Conn);
  // MariaDB's driver says "`", or '"' while the session has ANSI quotes, as this one has.
  EXPECT_EQ(dialect.Quote, "\"");
  EXPECT_EQ(dialect.RowLimit, rlLimit);
  EXPECT_EQ(FirstRowsQuery("t", dialect, 1000), "SELECT * FROM t LIMIT 1000");
  for (const TCATALOGTABLE &table : OwnTables()) {
    SCOPED_TRACE(table.Name);
    const std::string name = QualifiedName(table, dialect);
    EXPECT_EQ(name.find(dialect.Quote) != std::string::npos,
              table.Name != "orders" && table.Name != "order_view")
        << name;
    auto result = Query(FirstRowsQuery(name, dialect, 2));
    ASSERT_TRUE(result);
    result->FetchAll();
    EXPECT_EQ(result->RowCount, table.Name == "orders" || table.Name == "order_view" ? 2 : 0);
  }
}

// Reserved words of every kind as the names of tables and of their columns: the names the pane
// and the completion write reach them on every server.
TEST_P(DbCatalog, ReservedWordsAsNamesRunOnTheServer) {
  const struct {
    const char *Kind;
    std::vector<std::string> Words;
  } kinds[] = {
      {"join words", {"cross", "left", "right", "natural", "inner", "outer", "full"}},
      {"type names",
       {"int", "integer", "varchar", "char", "decimal", "bigint", "real", "time", "timestamp",
        "date", "interval"}},
      {"operator words",
       {"like", "ilike", "similar", "between", "is", "isnull", "notnull", "glob", "regexp", "rlike",
        "div", "xor", "mod", "collate"}},
      {"set operations", {"union", "except", "intersect"}},
      {"statement words",
       {"select",  "update", "delete",    "analyze", "explain", "vacuum", "pragma",
        "do",      "call",   "returning", "window",  "limit",   "offset", "fetch",
        "release", "rename", "replace",   "show",    "use",     "kill",   "load",
        "grant",   "order",  "group",     "having",  "values",  "index",  "key"}},
  };
  const TSQLDIALECT dialect = ReadDialect(*Conn);
  EXPECT_EQ(dialect.Family, IsMaria() ? sfMySQL : IsPg() ? sfPostgreSQL : sfSQLite);
  for (const auto &kind : kinds)
    for (const std::string &word : kind.Words)
      Exec("CREATE TABLE \"" + word + "\" (\"" + word + "\" INTEGER, n INTEGER)");
  const std::vector<TCATALOGTABLE> tables = OwnTables();
  for (const auto &kind : kinds) {
    for (const std::string &word : kind.Words) {
      SCOPED_TRACE(std::string(kind.Kind) + ": " + word);
      const TCATALOGTABLE table = Find(tables, word);
      const std::string column = QuoteIdentifier(word, dialect);
      Exec("INSERT INTO " + QualifiedName(table, dialect) + " (" + column + ", n) VALUES (7, 1)");
      for (const std::string &name :
           {QualifiedName(table, dialect), ReachableName(table, tables, dialect)}) {
        auto result = Query("SELECT " + column + " FROM " + name + " WHERE " + column + " = 7");
        ASSERT_TRUE(result);
        result->FetchAll();
        EXPECT_EQ(result->RowCount, 1);
      }
      auto first = Query(FirstRowsQuery(QualifiedName(table, dialect), dialect, 5));
      ASSERT_TRUE(first);
    }
  }
}

// A table outside the search path (PostgreSQL: a schema not on it; MariaDB: another database)
// and a table hidden behind one of the same name earlier on the path are written with their
// schema or database; a table that the bare name finds is written bare, later on the path too.
TEST_P(DbCatalog, ANameTheBareFormWouldNotFindIsQualified) {
  if (!IsServer())
    return;
  const std::string later = Schema + "_later", off = Schema + "_off";
  for (const std::string &container : {later, off})
    Exec((IsPg() ? "CREATE SCHEMA " : "CREATE DATABASE ") + container);
  Exec("CREATE TABLE dup (n INTEGER)");
  Exec("INSERT INTO dup VALUES (1), (2), (3)");
  Exec("CREATE TABLE " + later + ".dup (n INTEGER)");
  Exec("CREATE TABLE " + later + ".latter (n INTEGER)");
  Exec("INSERT INTO " + later + ".latter VALUES (1)");
  Exec("CREATE TABLE " + off + ".away (n INTEGER)");
  Exec("INSERT INTO " + off + ".away VALUES (1), (2)");
  if (IsPg())
    Exec("SET search_path TO " + Schema + ", " + later);
  const TSQLDIALECT dialect = ReadDialect(*Conn);
  auto result = OpenTableList(*Conn);
  ASSERT_TRUE(result);
  result->FetchAll();
  const std::vector<TCATALOGTABLE> tables = ReadTables(*result);
  const struct {
    std::string Container, Table, Written;
    int Rows;
  } cases[] = {
      {Schema, "dup", "dup", 3},
      {later, "dup", later + ".dup", 0},
      {later, "latter", IsPg() ? "latter" : later + ".latter", 1},
      {off, "away", off + ".away", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Container + "." + c.Table);
    const auto at = std::find_if(tables.begin(), tables.end(), [&](const TCATALOGTABLE &t) {
      return t.Name == c.Table && (IsPg() ? t.Schema : t.Catalog) == c.Container;
    });
    ASSERT_NE(at, tables.end());
    const std::string written = ReachableName(*at, tables, dialect);
    EXPECT_EQ(written, c.Written);
    auto rows = Query("SELECT * FROM " + written);
    ASSERT_TRUE(rows);
    rows->FetchAll();
    EXPECT_EQ(rows->RowCount, c.Rows);
  }
  for (const std::string &container : {later, off})
    Exec(IsPg() ? "DROP SCHEMA " + container + " CASCADE" : "DROP DATABASE " + container);
}

TEST(DbCatalogNames, QuotingOfNames) {
  auto dialect = [](const char *quote, TROWLIMIT limit) {
    TSQLDIALECT d;
    d.Quote = quote;
    d.RowLimit = limit;
    return d;
  };
  const TSQLDIALECT ansi = dialect("\"", rlLimit), backtick = dialect("`", rlLimit),
                    none = dialect("", rlFetchFirst);
  const struct {
    std::string Name;
    std::string Ansi, Backtick;
  } cases[] = {
      {"orders", "orders", "orders"},
      {"order_2", "order_2", "order_2"},
      {"Orders", "\"Orders\"", "`Orders`"},
      {"order items", "\"order items\"", "`order items`"},
      {"2nd", "\"2nd\"", "`2nd`"},
      {"select", "\"select\"", "`select`"},
      {"say \"hi\"", "\"say \"\"hi\"\"\"", "`say \"hi\"`"},
      {"it`s", "\"it`s\"", "`it``s`"},
      {NonAsciiName, "\"" + NonAsciiName + "\"", "`" + NonAsciiName + "`"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(QuoteIdentifier(c.Name, ansi), c.Ansi);
    EXPECT_EQ(QuoteIdentifier(c.Name, backtick), c.Backtick);
    EXPECT_EQ(QuoteIdentifier(c.Name, none), c.Name);
  }
  EXPECT_EQ(QualifiedName({std::nullopt, std::string("Sales"), "order items"}, ansi),
            "\"Sales\".\"order items\"");
  TSQLDIALECT inDb = ansi;
  inDb.Database = "db";
  EXPECT_EQ(QualifiedName({std::string("db"), std::nullopt, "orders"}, inDb), "orders");
  EXPECT_EQ(QualifiedName({std::string("Other"), std::nullopt, "orders"}, inDb),
            "\"Other\".orders");
  EXPECT_EQ(QualifiedName({std::nullopt, std::nullopt, "orders"}, inDb), "orders");
  EXPECT_EQ(FirstRowsQuery("t", none, 5), "SELECT * FROM t FETCH FIRST 5 ROWS ONLY");
  // The driver's own keywords are quoted too, and each family's server words in that family.
  TSQLDIALECT driverWords = ansi;
  driverWords.Keywords = KeywordList("FROBNICATE, Widget,,GADGET");
  EXPECT_EQ(driverWords.Keywords, (std::vector<std::string>{"frobnicate", "gadget", "widget"}));
  EXPECT_EQ(QuoteIdentifier("frobnicate", driverWords), "\"frobnicate\"");
  EXPECT_EQ(QuoteIdentifier("frobnicated", driverWords), "frobnicated");
  const struct {
    const char *Word;
    TSQLFAMILY Family;
  } serverWords[] = {{"glob", sfSQLite},         {"pragma", sfSQLite}, {"ilike", sfPostgreSQL},
                     {"variadic", sfPostgreSQL}, {"xor", sfMySQL},     {"zerofill", sfMySQL}};
  for (const auto &c : serverWords) {
    EXPECT_TRUE(IsReservedWord(c.Word, c.Family)) << c.Word;
    EXPECT_TRUE(IsReservedWord(c.Word, sfOther)) << c.Word;
  }
  EXPECT_FALSE(IsReservedWord("zerofill", sfPostgreSQL));
  EXPECT_EQ(FamilyOfProduct("MariaDB"), sfMySQL);
  EXPECT_EQ(FamilyOfProduct("PostgreSQL"), sfPostgreSQL);
  EXPECT_EQ(FamilyOfProduct("SQLite"), sfSQLite);
  EXPECT_EQ(FirstRowsQuery("t", dialect("\"", rlTop), 5), "SELECT TOP 5 * FROM t");
}

// 20,000 tables, made in the server in batches (PostgreSQL's lock table holds a few thousand per
// transaction) and dropped the same way: all of them are listed, with one column call each read
// only when asked for.
TEST_P(DbCatalog, TwentyThousandTablesAreListed) {
  constexpr int Tables = 20000, Batch = 1000;
  auto batch = [&](const char *verb, int from) {
    const std::string to = std::to_string(from + Batch - 1), start = std::to_string(from);
    if (IsPg())
      return "DO $$ BEGIN FOR i IN " + start + ".." + to + " LOOP EXECUTE format('" + verb +
             " TABLE many_%s" + (verb[0] == 'C' ? " (id integer)" : "") + "', i); END LOOP; END $$";
    return std::string();
  };
  if (IsPg()) {
    for (int from = 1; from <= Tables; from += Batch)
      Exec(batch("CREATE", from));
  } else if (IsMaria()) {
    Exec("CREATE PROCEDURE make_many() BEGIN DECLARE i INT DEFAULT 1; WHILE i <= " +
         std::to_string(Tables) +
         " DO SET @s = CONCAT('CREATE TABLE many_', i, ' (id INT) ENGINE=MEMORY'); PREPARE s "
         "FROM @s; EXECUTE s; DEALLOCATE PREPARE s; SET i = i + 1; END WHILE; END");
    Exec("CALL make_many()");
    Exec("DROP PROCEDURE make_many");
  } else {
    std::string sql = "BEGIN;";
    for (int i = 1; i <= Tables; ++i)
      sql += " CREATE TABLE many_" + std::to_string(i) + " (id INTEGER);";
    Exec(sql + " COMMIT;");
  }
  std::set<std::string> names;
  for (const TCATALOGTABLE &table : OwnTables())
    names.insert(table.Name);
  EXPECT_EQ(names.size(), static_cast<size_t>(Tables));
  EXPECT_TRUE(names.count("many_1") && names.count("many_20000"));
  EXPECT_EQ(Columns(Find(OwnTables(), "many_777")).size(), 1u);
  if (IsPg())
    for (int from = 1; from <= Tables; from += Batch)
      Exec(batch("DROP", from));
}

// A catalog call on a connection that the server has dropped fails with the driver's error and
// gives no result. The SQLite driver reports no error from its catalog calls (not for a file that
// is no database, nor for a locked one): there the call fails on a closed connection.
TEST_P(DbCatalog, AFailingCatalogCallReportsTheError) {
  if (IsServer()) {
    auto other = ConnectAgain("");
    ASSERT_TRUE(other);
    auto id = Query(IsPg() ? "SELECT pg_backend_pid()" : "SELECT CONNECTION_ID()");
    ASSERT_TRUE(id);
    ASSERT_TRUE(other->ExecSQL(IsPg() ? "SELECT pg_terminate_backend(" + id->AsString(1) + ")"
                                      : "KILL CONNECTION " + id->AsString(1)));
  } else {
    Conn->Disconnect();
  }
  EXPECT_EQ(OpenTableList(*Conn), nullptr);
  EXPECT_NE(Conn->LastError, 0);
  EXPECT_FALSE(Conn->LastErrorMessage.empty());
  EXPECT_EQ(OpenColumnList(*Conn, {std::nullopt, std::nullopt, "orders"}), nullptr);
  // A new link for the clean-up, which drops the test's schema.
  EXPECT_TRUE(Conn->Reconnect()) << Conn->LastErrorMessage;
}

INSTANTIATE_DB_TEST(DbCatalog);

} // namespace
