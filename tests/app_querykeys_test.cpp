// The README's table of keys is the table of the query window's keys that F1 lists, row for row.
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/querykeys.h"

namespace {

// The rows of the table in the README's section "Keys", in their order.
std::vector<std::string> ReadmeKeyRows() {
  std::ifstream in(std::string(ORVA_SOURCE_DIR) + "/README.md");
  std::vector<std::string> rows;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("## "))
      inSection = line == "## Keys";
    else if (inSection && line.starts_with("| `"))
      rows.push_back(line);
  }
  return rows;
}

// A cell's text with the bar that would end the cell escaped.
std::string Cell(const char *text) {
  std::string cell;
  for (const char *c = text; *c; ++c)
    cell += *c == '|' ? std::string("\\|") : std::string(1, *c);
  return cell;
}

// The program's entry as a row of the README's table: key, where, what it does.
std::string Row(const TQUERYKEY &key) {
  return "| `" + std::string(key.Keys) + "` | " + Cell(key.Where) + " | " + Cell(key.What) + " |";
}

} // namespace

TEST(QueryKeys, TheReadmesTableOfKeysIsTheProgramsOwn) {
  std::vector<std::string> expected;
  std::string table;
  for (const TQUERYKEY &key : QueryKeys()) {
    expected.push_back(Row(key));
    table += expected.back() + "\n";
  }
  ASSERT_FALSE(expected.empty());
  // The whole table on failure, so that the README's can be replaced by it.
  EXPECT_EQ(ReadmeKeyRows(), expected) << "the README's table of keys should read:\n" << table;
}
