// Listing the configured data sources and the installed drivers through the driver manager, with
// the private configuration holding both test data sources and holding none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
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
  void TearDown() override {
    WriteDataSources(true);
    std::ofstream(SystemFile(), std::ios::trunc) << "";
  }
  static std::string SystemFile() { return std::string(std::getenv("ODBCSYSINI")) + "/odbc.ini"; }
};

TEST_F(DbListing, DriversAreThoseOfTheDriverConfiguration) {
  auto drivers = GetDriverNames();
  EXPECT_EQ(Texts(*drivers), (std::vector<std::string>{SQLiteDriverName, PgDriverName,
                                                       MariaDriverName, SQLiteBareDriverName}));
}

TEST_F(DbListing, ConfiguredSourcesWithTheirDrivers) {
  ASSERT_FALSE(PgServer().Port.empty());
  ASSERT_FALSE(MariaServer().Port.empty());
  WriteDataSources(true);
  TStringList names, descriptions;
  descriptions.Add("stale");
  EXPECT_EQ(ListDataSources(names, &descriptions), 4);
  EXPECT_EQ(Texts(names), (std::vector<std::string>{SQLiteDsn, UnicodeDsn, PgDsn, MariaDsn}));
  // The driver manager describes a data source by the name of its driver.
  EXPECT_EQ(Texts(descriptions), (std::vector<std::string>{SQLiteDriverName, SQLiteDriverName,
                                                           PgDriverName, MariaDriverName}));
  EXPECT_EQ(Texts(*GetDataSourceNames()), Texts(names));
}

// The user's sources, then those of the system's that the user has not configured, each with its
// driver; and all of them, however many there are (the drivers are read per source, which is why
// only the names are asked for thousands).
TEST_F(DbListing, UserSourcesThenTheSystemsOnes) {
  auto section = [](const std::string &name, const char *driver) {
    return "[" + name + "]\nDriver=" + driver + "\nDatabase=/nowhere/" + name + ".sqlite\n\n";
  };
  const struct {
    const char *What;
    int UserSources;
    bool WithDrivers;
  } cases[] = {{"a few", 2, true}, {"names filling more than 64 KB", 4000, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<std::string> expected, drivers;
    std::string user;
    for (int i = 1; i <= c.UserSources; ++i) {
      expected.push_back("a user's source with a long name, number " + std::to_string(i));
      drivers.push_back(i % 2 ? SQLiteDriverName : PgDriverName);
      user += section(expected.back(), drivers.back().c_str());
    }
    // The system's entry of a source that the user has too is not listed again.
    std::ofstream(SystemFile(), std::ios::trunc)
        << section("the system's own", PgDriverName) + section(expected[0], SQLiteBareDriverName);
    std::ofstream(std::getenv("ODBCINI"), std::ios::trunc) << user;
    expected.push_back("the system's own");
    drivers.push_back(PgDriverName);

    EXPECT_EQ(Texts(*GetDataSourceNames()), expected);
    if (c.WithDrivers) {
      TStringList names, descriptions;
      EXPECT_EQ(ListDataSources(names, &descriptions), static_cast<int>(expected.size()));
      EXPECT_EQ(Texts(names), expected);
      EXPECT_EQ(Texts(descriptions), drivers);
    }
  }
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
