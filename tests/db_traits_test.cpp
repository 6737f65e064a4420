// The driver traits that a connection reads when it connects: on each real driver what it tells
// and what its family adds, with its streaming option taken by the driver; and, without a driver,
// the general rule for a product of no known family and which SQLSTATEs mean a lost connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/drivertraits.h"
#include "db/odbctext.h"
#include "db/sqlresult.h"
#include "support/dbcases.h"

namespace {

class DbTraits : public TDbTest {};

TEST_P(DbTraits, EachDriverTellsItsTraitsAtConnect) {
  const struct {
    TDbDriver Driver;
    const char *Product;
    TSQLFAMILY Family;
    const char *Quote;
    TCATALOGSHAPE Shape;
    std::vector<std::string> LostStates;
    const char *Streaming;
    bool BlockFetch, TypesPerValue, SearchPath;
  } cases[] = {
      {TDbDriver::SQLite, "SQLite", sfSQLite, "\"", csFlat, {}, "StepAPI=1", false, true, false},
      {TDbDriver::PostgreSQL,
       "PostgreSQL",
       sfPostgreSQL,
       "\"",
       csSchemas,
       {"57P01", "57P02", "57P03"},
       "UseDeclareFetch=1",
       true,
       false,
       true},
      {TDbDriver::MariaDB,
       "MariaDB",
       sfMySQL,
       "`",
       csDatabases,
       {},
       "OPTION=1048576",
       true,
       false,
       false},
  };
  for (const auto &c : cases) {
    if (c.Driver != Driver())
      continue;
    // A connection of its own: the test's connection has changed its session (MariaDB's quotes).
    std::unique_ptr<TSQLDBCONNECTION> conn = ConnectDriver(Driver(), SQLiteFile);
    ASSERT_TRUE(conn->Connected) << conn->LastErrorMessage;
    const TDRIVERTRAITS &traits = conn->Traits();
    EXPECT_NE(traits.Product.find(c.Product), std::string::npos) << traits.Product;
    EXPECT_EQ(traits.Family, c.Family);
    EXPECT_EQ(traits.Quote, c.Quote);
    EXPECT_EQ(traits.RowLimit, rlLimit);
    EXPECT_EQ(traits.CatalogShape, c.Shape);
    EXPECT_EQ(traits.LostConnectionStates, c.LostStates);
    EXPECT_EQ(traits.StreamingOption, c.Streaming);
    EXPECT_EQ(traits.BlockFetch, c.BlockFetch);
    EXPECT_EQ(traits.TypesPerValue, c.TypesPerValue);
    EXPECT_EQ(traits.WideCalls, conn->WideDriver());
    EXPECT_EQ(!traits.SearchPathQuery.empty(), c.SearchPath);
    EXPECT_TRUE(std::is_sorted(traits.Keywords.begin(), traits.Keywords.end()));
  }
}

// The streaming option is one the driver takes, and the search path query one the server runs.
TEST_P(DbTraits, TheStreamingOptionAndTheSearchPathQueryRun) {
  const TDRIVERTRAITS &traits = Conn->Traits();
  std::unique_ptr<TSQLDBCONNECTION> streamed = ConnectAgain(traits.StreamingOption);
  ASSERT_TRUE(streamed->Connected) << streamed->LastErrorMessage;
  auto result = streamed->OpenQuery("SELECT 1");
  ASSERT_TRUE(result) << streamed->LastErrorMessage;
  if (traits.SearchPathQuery.empty())
    return;
  auto path = Query(traits.SearchPathQuery);
  ASSERT_TRUE(path);
  path->FetchAll();
  EXPECT_GT(path->RowCount, 0);
}

// Character data is read narrow where the driver's narrow form is UTF-8, as the probe at connect
// finds it: SQLite's (which has only the narrow calls), PostgreSQL's (a UTF-8 client encoding)
// and MariaDB's with a UTF-8 character set; not MariaDB's with latin1. Either way the values
// arrive byte for byte, from a table and as a literal: characters beyond ASCII and beyond 16
// bits, and for latin1 (whose session holds no others) beyond ASCII.
TEST_P(DbTraits, NarrowTextWhereTheDriverGivesUtf8AndTheSameValuesEitherWay) {
  const struct {
    const char *Options;
    bool Narrow;
    std::string Value;
  } cases[] = {{"", true, "a^233^28450^55357^56832^55357^56833z"},
               {IsMaria() ? "CHARSET=latin1" : nullptr, false, "a^233z"}};
  for (const auto &c : cases) {
    if (!c.Options)
      continue;
    SCOPED_TRACE(c.Options);
    Exec("DROP TABLE IF EXISTS traits_narrow");
    Exec("CREATE TABLE traits_narrow (v VARCHAR(20))");
    Exec("INSERT INTO traits_narrow VALUES ('" + c.Value + "')");
    std::unique_ptr<TSQLDBCONNECTION> conn = ConnectAgain(c.Options);
    ASSERT_TRUE(conn->Connected) << conn->LastErrorMessage;
    EXPECT_EQ(!conn->WideDriver() || conn->Traits().Utf8Values, c.Narrow);
    for (const std::string &sql :
         std::vector<std::string>{"SELECT v FROM traits_narrow", "SELECT '" + c.Value + "'"}) {
      SCOPED_TRACE(sql);
      auto result = conn->OpenQuery(sql);
      ASSERT_TRUE(result) << conn->LastErrorMessage;
      EXPECT_EQ(ToUtf8(result->AsString(1)), ToUtf8(c.Value));
    }
  }
  Exec("DROP TABLE traits_narrow");
}

INSTANTIATE_DB_TEST(DbTraits);

// What a product's name alone tells, over what the driver said (here: a backtick, two keywords
// and block reads), which it keeps.
TEST(DriverTraitsRule, TheFamilyOfTheProductNameAddsItsTraits) {
  const struct {
    const char *Product;
    TSQLFAMILY Family;
    TROWLIMIT RowLimit;
    TCATALOGSHAPE Shape;
    const char *Streaming;
    bool TypesPerValue;
  } cases[] = {
      {"Frobnicator DB", sfOther, rlFetchFirst, csSchemas, "", false},
      {"", sfOther, rlFetchFirst, csSchemas, "", false},
      {"Microsoft SQL Server", sfOther, rlTop, csSchemas, "", false},
      {"sqlite", sfSQLite, rlLimit, csFlat, "StepAPI=1", true},
      {"PostgreSQL", sfPostgreSQL, rlLimit, csSchemas, "UseDeclareFetch=1", false},
      {"MariaDB", sfMySQL, rlLimit, csDatabases, "OPTION=1048576", false},
      {"MySQL", sfMySQL, rlLimit, csDatabases, "OPTION=1048576", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Product);
    TDRIVERTRAITS traits;
    traits.Product = c.Product;
    traits.Quote = "`";
    traits.Keywords = {"frob", "nicate"};
    traits.BlockFetch = true;
    traits.CatalogShape = csSchemas;
    ApplyProductTraits(traits);
    EXPECT_EQ(traits.Family, c.Family);
    EXPECT_EQ(traits.RowLimit, c.RowLimit);
    EXPECT_EQ(traits.CatalogShape, c.Shape);
    EXPECT_EQ(traits.StreamingOption, c.Streaming);
    EXPECT_EQ(traits.TypesPerValue, c.TypesPerValue);
    EXPECT_EQ(traits.Quote, "`");
    EXPECT_EQ(traits.Keywords, (std::vector<std::string>{"frob", "nicate"}));
    EXPECT_TRUE(traits.BlockFetch);
    if (c.Family != sfPostgreSQL) {
      EXPECT_TRUE(traits.LostConnectionStates.empty());
      EXPECT_EQ(traits.SearchPathQuery, "");
    }
  }
}

// Class 08 means a lost connection on every driver; PostgreSQL's server also ends a session
// with 57P01-57P03, which on another product mean nothing of the kind.
TEST(DriverTraitsRule, WhichStatesMeanALostConnection) {
  TDRIVERTRAITS general, postgres;
  general.Product = "Frobnicator DB";
  postgres.Product = "PostgreSQL 15.5";
  ApplyProductTraits(general);
  ApplyProductTraits(postgres);
  const struct {
    const char *State;
    bool General, Postgres;
  } cases[] = {
      {"08S01", true, true},   {"08001", true, true},   {"08003", true, true},
      {"57P01", false, true},  {"57P02", false, true},  {"57P03", false, true},
      {"57014", false, false}, {"HY000", false, false}, {"", false, false},
      {"0", false, false},     {"S1000", false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(general.MeansConnectionLost(c.State), c.General) << c.State;
    EXPECT_EQ(postgres.MeansConnectionLost(c.State), c.Postgres) << c.State;
  }
}

} // namespace
