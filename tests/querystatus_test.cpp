// What the query window's status bar and its messages say, without X or a database: the
// connection, a statement's time, the rows, and the error's place as each server's message gives
// it, moved to the editor's text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/messagelist.h"
#include "app/querystatus.h"

namespace {

TEST(QueryStatus, ConnectionTimeAndRows) {
  EXPECT_EQ(ConnectionStatus("ORVA demo", "", "", "root"), "ORVA demo, user root");
  EXPECT_EQ(ConnectionStatus("PostgreSQL Unicode", "db.example:5433", "sales", ""),
            "PostgreSQL Unicode, db.example:5433, sales");
  EXPECT_EQ(ConnectionStatus("", "", "", ""), "");
  using std::chrono::milliseconds;
  const struct {
    long Ms;
    const char *Text;
  } times[] = {{0, "0 ms"},       {850, "850 ms"},   {9999, "9999 ms"},
               {10000, "10.0 s"}, {12549, "12.5 s"}, {12550, "12.6 s"}};
  for (const auto &t : times)
    EXPECT_EQ(ElapsedStatus(milliseconds(t.Ms)), t.Text) << t.Ms;
  EXPECT_EQ(RowsStatus(1), "1 row");
  EXPECT_EQ(RowsStatus(0), "0 rows");
  EXPECT_EQ(RowsStatus(5000000000), "5000000000 rows");
}

TEST(QueryStatus, TheErrorsPlaceAsTheServerSaysIt) {
  const std::string sql = "SELECT n,\n  bad FROM t\nWHERE x";
  const struct {
    const char *Name;
    std::string Message;
    bool Found;
    int Line, Column;
  } cases[] = {
      {"PostgreSQL's line and caret",
       "ERROR:  column \"bad\" does not exist\nLINE 2:   bad FROM t\n          ^\n", true, 2, 3},
      {"PostgreSQL's position", "ERROR: column \"bad\" does not exist\nPosition: 13", true, 2, 3},
      {"PostgreSQL's token", "ERROR: syntax error at or near \"FROM\";\nError while executing",
       true, 2, 7},
      {"MariaDB", "You have an error in your SQL syntax; ... near 'x' at line 3", true, 3, 7},
      {"MariaDB without the text", "... near '' at line 2", true, 2, 1},
      {"SQLite", "near \"bad\": syntax error", false, 0, 0},
      {"a token the statement does not hold", "syntax error at or near \"zzz\"", false, 0, 0},
  };
  for (const auto &c : cases) {
    int line = 0, column = 0;
    EXPECT_EQ(ErrorPosition(c.Message, sql, line, column), c.Found) << c.Name;
    if (!c.Found)
      continue;
    EXPECT_EQ(line, c.Line) << c.Name;
    EXPECT_EQ(column, c.Column) << c.Name;
  }
  // In the editor: the statement starts at character 4 of line 10.
  int line = 1, column = 3;
  PlaceInEditor({10, 4}, line, column);
  EXPECT_EQ(line, 10);
  EXPECT_EQ(column, 7);
  line = 2;
  column = 3;
  PlaceInEditor({10, 4}, line, column);
  EXPECT_EQ(line, 11);
  EXPECT_EQ(column, 3);
}

} // namespace
