// The README names every entry of the table of the query window's keys, which F1 lists.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "app/querykeys.h"

namespace {

std::string Readme() {
  std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

TEST(QueryKeys, TheReadmeListsEveryKeyOfTheTable) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty());
  for (const TQUERYKEY &key : QueryKeys())
    EXPECT_NE(readme.find(std::string("| `") + key.Keys + "` |"), std::string::npos)
        << key.Keys << " is not in the README's table of keys";
}
