// Listing the configured data sources and the installed drivers through the driver manager, with
// the private configuration holding both test data sources and holding none.
#include <gtest/gtest.h>

#include <vector>

#include "core/stringlist.h"
#include "db/odbcconn.h"
#include "support/dbcases.h"

namespace {

std::vector<std::string> Texts(const TStringList &list) {
  std::vector<std::string> texts;
  for (const auto &item : list.Items())
    texts.push_back(item.Text);
  return texts;
}

class DbListing : public ::testing::Test {
protected:
  void SetUp() override { PrepareOdbcConfig(); }
  void TearDown() override { WriteDataSources(true); }
};

TEST_F(DbListing, DriversAreThoseOfTheDriverConfiguration) {
  auto drivers = GetDriverNames();
  EXPECT_EQ(Texts(*drivers),
            (std::vector<std::string>{SQLiteDriverName, PgDriverName, SQLiteBareDriverName}));
}

TEST_F(DbListing, ConfiguredSourcesWithTheirDrivers) {
  ASSERT_FALSE(PgServer().Port.empty());
  WriteDataSources(true);
  TStringList names, descriptions;
  descriptions.Add("stale");
  EXPECT_EQ(ListDataSources(names, &descriptions), 3);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{SQLiteDsn, UnicodeDsn, PgDsn}));
  // The driver manager describes a data source by the name of its driver.
  EXPECT_EQ(Texts(descriptions),
            (std::vector<std::string>{SQLiteDriverName, SQLiteDriverName, PgDriverName}));
  EXPECT_EQ(Texts(*GetDataSourceNames()), Texts(names));
}

TEST_F(DbListing, NoConfiguredSources) {
  WriteDataSources(false);
  TStringList names;
  names.Add("stale");
  EXPECT_EQ(ListDataSources(names, nullptr), 0);
  EXPECT_TRUE(names.Empty());
  EXPECT_TRUE(GetDataSourceNames()->Empty());
}

TEST_F(DbListing, ListingWithoutEnvironmentIsEmpty) {
  OdbcEnvironment.Reset();
  EXPECT_TRUE(GetDataSourceNames()->Empty());
  EXPECT_TRUE(GetDriverNames()->Empty());
  InitOdbcEnvironment();
  EXPECT_FALSE(GetDriverNames()->Empty());
}

} // namespace
