// Splitting SQL text into the statements the query form runs: the ";" that ends a statement and
// the many places where a ";" is only text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sqlsplit.h"

namespace {

// Cuts each statement out of the text by its offsets, so the cases compare the exact bytes and not
// just a count. Start is the first character and End is one past the last: "SELECT 1; SELECT 2"
// gives 0 to 8 and 10 to 18, with the ";" at 8 in neither. The offsets fit only the string that
// was split.
std::vector<std::string> Texts(const std::string &text) {
  std::vector<std::string> out;
  for (const TSQLSTATEMENT &s : SplitStatements(text))
    out.push_back(text.substr(s.Start, s.End - s.Start));
  return out;
}

// One row of the splitting table. A failed row is reported by its Name, so names should stay
// distinct.
struct TSplitCase {
  const char *Name;
  std::string Text;
  // The expected pieces in order, without the delimiter and without blanks or plain comments
  // around them. An empty list means the text holds nothing to run.
  std::vector<std::string> Statements;
};

// A ";" inside a BEGIN body belongs to the statement only when a CREATE of a trigger, procedure or
// function leads to that body; a bare "BEGIN;" is a statement by itself. Inside a body, END IF,
// END WHILE, END LOOP, END REPEAT and END CASE close their own blocks, and a plain END may close
// just a CASE expression, so stopping at the first END would cut the routine short.
TEST(SqlSplit, TheSemicolonsThatEndStatements) {
  // Many rows come in pairs that differ in one detail, so a change that mends one can break its
  // partner. 'a\' is a whole string in plain SQL, while E'a\';b' goes on past the backslash, as
  // does 'it\'s;' in the dump row with its DELIMITER lines. After "DELIMITER //" a ";" is ordinary
  // text and "//" ends the statement, except within quotes; the DELIMITER line itself is never a
  // piece. An unterminated string keeps the rest of the text in its statement, whereas an
  // unterminated comment yields none.
  const TSplitCase cases[] = {
      {"plain", "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"last semicolon", "SELECT 1;\nSELECT 2;\n", {"SELECT 1", "SELECT 2"}},
      {"empty pieces", ";; SELECT 1 ;;", {"SELECT 1"}},
      {"string", "SELECT ';' AS a; SELECT 2", {"SELECT ';' AS a", "SELECT 2"}},
      {"doubled quote", "SELECT 'it''s; here'; SELECT 2", {"SELECT 'it''s; here'", "SELECT 2"}},
      {"backslash string", "SELECT E'a\\';b'; SELECT 2", {"SELECT E'a\\';b'", "SELECT 2"}},
      {"no E prefix inside a word", "SELECT 'a\\'; SELECT 2", {"SELECT 'a\\'", "SELECT 2"}},
      {"quoted identifier",
       "SELECT \"a;\"\"b\" FROM t; SELECT 2",
       {"SELECT \"a;\"\"b\" FROM t", "SELECT 2"}},
      {"backticks", "SELECT `a;b` FROM t; SELECT 2", {"SELECT `a;b` FROM t", "SELECT 2"}},
      {"brackets", "SELECT [a;b] FROM t; SELECT 2", {"SELECT [a;b] FROM t", "SELECT 2"}},
      {"line comment", "-- a; b\nSELECT 1 -- c; d\n; SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"nested block comment", "SELECT 1; /* x; /* y; */ z; */ SELECT 2", {"SELECT 1", "SELECT 2"}},
      {"only comments and blanks", "-- hello;\n /* ; */ ;  \n", {}},
      {"dollar quote",
       "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql; SELECT f()",
       {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql",
        "SELECT f()"}},
      {"tagged dollar quote",
       "SELECT $x$ a; $$ b; $x$; SELECT 2",
       {"SELECT $x$ a; $$ b; $x$", "SELECT 2"}},
      {"parameter is no quote", "SELECT $1; SELECT $2", {"SELECT $1", "SELECT $2"}},
      {"trigger body",
       "CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); UPDATE c SET x = "
       "CASE WHEN 1 THEN 2 END; END; SELECT 1",
       {"CREATE TRIGGER t AFTER INSERT ON a BEGIN INSERT INTO b VALUES (1); UPDATE c SET x = "
        "CASE WHEN 1 THEN 2 END; END",
        "SELECT 1"}},
      {"temporary trigger",
       "create temp trigger t after delete on a begin delete from b; end; "
       "select 1",
       {"create temp trigger t after delete on a begin delete from b; end", "select 1"}},
      {"begin outside a trigger", "BEGIN; SELECT 1; END", {"BEGIN", "SELECT 1", "END"}},
      {"dollar inside names",
       "SELECT x$y, a$b$c FROM t$1; SELECT 2",
       {"SELECT x$y, a$b$c FROM t$1", "SELECT 2"}},
      {"dollar quote after a name",
       "SELECT x $q$ a; $q$; SELECT 2",
       {"SELECT x $q$ a; $q$", "SELECT 2"}},
      {"procedure with every kind of end",
       "CREATE PROCEDURE p(n INT) BEGIN DECLARE i INT DEFAULT 0; IF n > 0 THEN SET i = 1; "
       "ELSE SET i = 2; END IF; WHILE i < n DO SET i = i + 1; END WHILE; l: LOOP LEAVE l; END "
       "LOOP; REPEAT SET i = i - 1; UNTIL i <= 0 END REPEAT; CASE n WHEN 1 THEN SELECT 1; ELSE "
       "SELECT CASE WHEN n > 2 THEN 3 ELSE 4 END; END CASE; BEGIN SELECT i; END; END; SELECT 9",
       {"CREATE PROCEDURE p(n INT) BEGIN DECLARE i INT DEFAULT 0; IF n > 0 THEN SET i = 1; "
        "ELSE SET i = 2; END IF; WHILE i < n DO SET i = i + 1; END WHILE; l: LOOP LEAVE l; END "
        "LOOP; REPEAT SET i = i - 1; UNTIL i <= 0 END REPEAT; CASE n WHEN 1 THEN SELECT 1; ELSE "
        "SELECT CASE WHEN n > 2 THEN 3 ELSE 4 END; END CASE; BEGIN SELECT i; END; END",
        "SELECT 9"}},
      {"function with a definer",
       "CREATE DEFINER=`root`@`localhost` FUNCTION f() RETURNS INT BEGIN IF 1 THEN RETURN 1; "
       "END IF; RETURN 0; END; SELECT f()",
       {"CREATE DEFINER=`root`@`localhost` FUNCTION f() RETURNS INT BEGIN IF 1 THEN RETURN 1; "
        "END IF; RETURN 0; END",
        "SELECT f()"}},
      {"trigger with an IF",
       "create or replace trigger t before insert on a for each row begin if new.x is null then "
       "set new.x = 0; end if; end; select 1",
       {"create or replace trigger t before insert on a for each row begin if new.x is null then "
        "set new.x = 0; end if; end",
        "select 1"}},
      {"a table named like a routine is no body",
       "CREATE TABLE function (begin INT); SELECT 1",
       {"CREATE TABLE function (begin INT)", "SELECT 1"}},
      {"trigger calling a function",
       "CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW EXECUTE FUNCTION f(); SELECT 1",
       {"CREATE TRIGGER t BEFORE INSERT ON a FOR EACH ROW EXECUTE FUNCTION f()", "SELECT 1"}},
      {"delimiter command",
       "SELECT 1;\nDELIMITER ;;\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END ;;\n"
       "delimiter ;\nSELECT 3; SELECT 4",
       {"SELECT 1", "CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "SELECT 3", "SELECT 4"}},
      {"delimiter of other characters",
       "DELIMITER //\nSELECT ';//'; SELECT 2 //\nDELIMITER $$\nSELECT 3$$",
       {"SELECT ';//'; SELECT 2", "SELECT 3"}},
      {"delimiter is no command inside a statement",
       "SELECT delimiter FROM t; SELECT 2",
       {"SELECT delimiter FROM t", "SELECT 2"}},
      {"executable comments are statements",
       "/*!40101 SET NAMES utf8mb4 */;\n/* plain */;\n/*M!100100 SET x = 1 */;",
       {"/*!40101 SET NAMES utf8mb4 */", "/*M!100100 SET x = 1 */"}},
      {"dump trigger",
       "/*!40101 SET x = 1 */;\nDELIMITER ;;\n/*!50003 CREATE*/ /*!50017 "
       "DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t BEFORE INSERT ON a FOR EACH ROW BEGIN IF "
       "1 THEN SET @x = 'a;;b'; END IF; END */;;\nDELIMITER ;\nINSERT INTO a VALUES ('it\\'s;');",
       {"/*!40101 SET x = 1 */",
        "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t BEFORE INSERT "
        "ON a FOR EACH ROW BEGIN IF 1 THEN SET @x = 'a;;b'; END IF; END */",
        "INSERT INTO a VALUES ('it\\'s;')"}},
      {"psql's restrict lines",
       "\\restrict abc123\nSET x = 1;\n\\unrestrict abc123\n",
       {"SET x = 1"}},
      {"other backslash commands go to the server",
       "\\connect db\nSELECT 1",
       {"\\connect db\nSELECT 1"}},
      {"backslashes are text outside MySQL scripts",
       "SELECT 'a\\'; SELECT 2",
       {"SELECT 'a\\'", "SELECT 2"}},
      {"unterminated string", "SELECT 'a; SELECT 2", {"SELECT 'a; SELECT 2"}},
      {"unterminated comment", "SELECT 1; /* SELECT 2;", {"SELECT 1"}},
  };
  // The whole lists are compared, so a missing, extra or reordered piece fails too, and the rows
  // after a failed one still run.
  for (const TSplitCase &c : cases)
    EXPECT_EQ(Texts(c.Text), c.Statements) << c.Name;
}

// The first words of the first statement, up to the first token that is no word.
TEST(SqlSplit, TheLeadingWordsOfTheFirstStatement) {
  const struct {
    const char *Text;
    // An upper limit: the same rollback text gives four words for 5 but two for 2. Fewer come back
    // when the statement ends or something other than a word follows.
    size_t Count;
    // Expected in upper case whatever the text's case, so callers can compare with fixed keywords.
    // In "SELECT 'x' FROM t" the quote stops the scan and FROM is not reached; comments between
    // words are skipped, and "x$y" is one word.
    std::vector<std::string> Words;
  } cases[] = {
      {"rollback to savepoint a", 5, {"ROLLBACK", "TO", "SAVEPOINT", "A"}},
      {"rollback to savepoint a", 2, {"ROLLBACK", "TO"}},
      {"-- note\n/* a /* nested */ one */ BEGIN\n  -- more\n  WORK", 5, {"BEGIN", "WORK"}},
      {"COMMIT; ROLLBACK", 5, {"COMMIT"}},
      {"SELECT 'x' FROM t", 5, {"SELECT"}},
      {"UPDATE \"t\" SET a = 1", 5, {"UPDATE"}},
      {"x$y z", 5, {"X$Y", "Z"}},
      {"  ;  ", 5, {}},
      {"", 5, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LeadingWords(c.Text, c.Count), c.Words) << c.Text;
}

// Line is 1-based and belongs to the statement's first character, not to the comments or blanks
// before it.
TEST(SqlSplit, EachStatementKnowsItsLine) {
  // SELECT 1 follows an empty line and a comment line, so it is on 3. The second statement starts
  // on 4 though its "2" is on 5, and the line break inside the block comment counts, which puts
  // SELECT 3 on 6.
  const std::string text = "\n-- first\nSELECT 1;\n  SELECT\n 2; /* x\n */ SELECT 3";
  std::vector<int> lines;
  for (const TSQLSTATEMENT &s : SplitStatements(text))
    lines.push_back(s.Line);
  EXPECT_EQ(lines, (std::vector<int>{3, 4, 6}));
}

TEST(SqlSplit, TheStatementUnderTheCursor) {
  const std::string text = "SELECT 1;\n\nSELECT 2;  \n";
  const auto statements = SplitStatements(text);
  // The expected indexes 0 and 1 mean something only with exactly two statements, so the test
  // stops here otherwise.
  ASSERT_EQ(statements.size(), 2u);
  // The first ";" is at offset 8 and its line ends at 9, so cursor 9, just behind the ";", still
  // belongs to statement 0. Cursor 10 is on the empty line and goes to the statement below, which
  // starts at 11. Past the last ";" there is no next statement, so 20 and the end of the text stay
  // with statement 1.
  const struct {
    size_t Cursor;
    int Statement;
  } cases[] = {{0, 0}, {5, 0}, {9, 0}, {10, 1}, {11, 1}, {20, 1}, {text.size(), 1}};
  for (const auto &c : cases)
    EXPECT_EQ(StatementAt(statements, c.Cursor), c.Statement) << "cursor " << c.Cursor;
  // Text with only a comment splits into no statements, and the answer is then -1, which callers
  // must check before using it as an index.
  EXPECT_EQ(StatementAt(SplitStatements("-- nothing"), 3), -1);
}

} // namespace
