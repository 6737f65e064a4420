// Sorting a result's rows by one column on every driver: integers, 64-bit integers, exact
// decimals, doubles, dates, text by code point and binary data bytewise, NULL first, equal values
// in their record order both ways; and a million rows that the server generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text16.h"
#include "db/rowsort.h"
#include "support/dbcases.h"

namespace {

// A value of the sorted column: its SQL literal and its rank (equal ranks are equal values; NULL
// ranks lowest).
struct TRanked {
  std::string Literal;
  int Rank;
};

// The escaped form of UTF-8 text, as SQL text is written.
std::string Escaped(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }

class RowSort : public TDbTest {
protected:
  // Stores the values as rows 1..n of t(id, v) and reads them back in id order.
  std::unique_ptr<TSQLRESULT> Rows(const std::string &type, const std::vector<TRanked> &values) {
    Exec("CREATE TABLE t (id INTEGER, v " + type + ")");
    for (size_t i = 0; i < values.size(); ++i)
      Exec("INSERT INTO t VALUES (" + std::to_string(i + 1) + ", " + values[i].Literal + ")");
    auto res = Query("SELECT id, v FROM t ORDER BY id");
    if (res)
      res->FetchAll();
    return res;
  }
  // The ids in the order of the ranks, stable.
  static std::vector<int32_t> ByRank(const std::vector<TRanked> &values, bool descending) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < values.size(); ++i)
      ids.push_back(static_cast<int32_t>(i + 1));
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
      const int x = values[a - 1].Rank, y = values[b - 1].Rank;
      return descending ? y < x : x < y;
    });
    return ids;
  }
};

TEST_P(RowSort, EveryKindSortsUpAndDownStablyWithNullFirst) {
  const std::string null = "NULL";
  const std::string bin = Pick("BLOB", "BYTEA", "VARBINARY(20)");
  auto hex = [&](const std::string &digits) {
    return IsPg() ? "decode('" + digits + "', 'hex')" : "X'" + digits + "'";
  };
  struct {
    const char *what;
    std::string type;
    std::vector<TRanked> values;
  } cases[] = {
      {"integer",
       "INTEGER",
       {{"5", 3}, {"-3", 1}, {null, 0}, {"2147483647", 4}, {"0", 2}, {"5", 3}, {null, 0}}},
      {"64-bit integer",
       "BIGINT",
       {{"9007199254740993", 3},
        {"9007199254740992", 2},
        {"-9223372036854775807", 1},
        {null, 0},
        {"9223372036854775807", 4}}},
      {"exact decimal",
       Pick("NUMERIC(10,2)", "NUMERIC(30,10)"),
       {{"2.5", 5},
        {"-12.25", 1},
        {"10", 6},
        {"0", 3},
        {"-0.5", 2},
        {null, 0},
        {"2.50", 5},
        {"0.01", 4}}},
      {"double", "DOUBLE PRECISION", {{"1.5", 3}, {"-2", 1}, {"1e300", 4}, {null, 0}, {"0", 2}}},
      {"date",
       "DATE",
       {{"'2024-01-31'", 4},
        {"'1999-12-31'", 2},
        {null, 0},
        {"'2024-01-05'", 3},
        {"'1850-06-01'", 1}}},
      {"timestamp",
       Pick("TIMESTAMP", "TIMESTAMP", "DATETIME"),
       {{"'2024-01-31 10:00:01'", 3}, {"'2024-01-31 09:59:59'", 2}, {"'2023-12-31 23:00:00'", 1}}},
      // Before 1899-12-30 the stored day counts down while its time of day counts up; values a
      // microsecond apart are apart.
      {"timestamp before the day zero and to the microsecond",
       Pick("TIMESTAMP", "TIMESTAMP(6)", "DATETIME(6)"),
       {{"'1899-12-29 18:00:00'", 5},
        {"'1899-12-29 06:00:00'", 3},
        {"'1899-12-28 23:59:59'", 2},
        {"'1899-12-29 06:00:00.000001'", 4},
        {"'2024-01-31 10:00:00.000002'", 8},
        {"'1850-01-01 00:00:00.5'", 1},
        {"'2024-01-31 10:00:00'", 6},
        {"'2024-01-31 10:00:00.000001'", 7}}},
      {"text",
       "VARCHAR(20)",
       {{"'b'", 5},
        {"'a'", 3},
        {"'" + Escaped("é") + "'", 6},
        {"'" + Escaped("ő") + "'", 7},
        {"'Z'", 2},
        {"'a'", 3},
        {"'" + Escaped("€") + "'", 8},
        {"'" + Escaped("😀") + "'", 10},
        {"'" + Escaped("Ａ") + "'", 9},
        {"'ab'", 4},
        {null, 0},
        {"' '", 1}}},
      // A prefix longer than the sort's first key: the plain texts are told apart by the bytes
      // after the part they share; beside a text beyond ASCII, in full.
      {"texts with a long common prefix",
       "VARCHAR(40)",
       {{"'customer name 10'", 3},
        {"'customer name 9'", 7},
        {"'customer name 10'", 3},
        {"'customer name 1'", 2},
        {"'customer name 100'", 5},
        {"'customer name'", 1},
        {"'customer name 10x'", 6},
        {"'zebra crossing " + Escaped("é") + "'", 11},
        {"'customer name 10 and more than sixteen'", 4},
        {"'customer name 1'", 2},
        {"'zebra crossing e'", 9},
        {null, 0},
        {"'zebra crossing f'", 10}}},
      {"binary",
       bin,
       {{hex("FF"), 5}, {hex("00"), 2}, {hex("0001"), 3}, {hex("7F80"), 4}, {null, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Exec("DROP TABLE IF EXISTS t");
    auto res = Rows(c.type, c.values);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->RowCount, static_cast<int32_t>(c.values.size()));
    const int32_t n = res->RowCount;
    EXPECT_EQ(SortedRecords(*res, n, 2, sdAscending), ByRank(c.values, false));
    EXPECT_EQ(SortedRecords(*res, n, 2, sdDescending), ByRank(c.values, true));
    EXPECT_TRUE(SortedRecords(*res, n, 2, sdNone).empty()) << "the records' own order";
    // Records 1..n are the ids: the records are not moved.
    for (int32_t r = 1; r <= n; ++r)
      EXPECT_EQ(res->AsStringAt(r, 1), std::to_string(r));
  }
}

// An expression's column: on SQLite it has no type whatever the driver guesses (from the first
// row, or nothing while it streams); its numbers sort and align as numbers, its texts after them.
// The servers type the expressions, and they sort as numbers there too.
TEST_P(RowSort, ExpressionsOfNumbersSortAsNumbersWhateverTheDriverGuesses) {
  Exec("CREATE TABLE t (id INTEGER)");
  for (int id : {5, 1, 6, 3, 11, 2})
    Exec("INSERT INTO t VALUES (" + std::to_string(id) + ")");
  const std::vector<std::string> options = {"", "StepAPI=1"};
  for (const std::string &option : IsServer() ? std::vector<std::string>{""} : options) {
    SCOPED_TRACE(option);
    auto conn = option.empty() ? nullptr : ConnectAgain(option);
    TSQLDBCONNECTION &c = conn ? *conn : *Conn;
    auto res = c.OpenQuery(
        "SELECT id, id * id * id AS v, " +
        Pick("CASE WHEN id = 11 THEN 'x' ELSE id * 10 END", "CAST(id * 10 AS VARCHAR(10))") +
        " AS m FROM t");
    ASSERT_TRUE(res) << c.LastErrorMessage;
    res->FetchAll();
    ASSERT_EQ(res->RowCount, 6);
    std::vector<std::string> values;
    for (int32_t r : SortedRecords(*res, 6, 2, sdAscending))
      values.push_back(res->AsStringAt(r, 2));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "8", "27", "125", "216", "1331"}));
    EXPECT_TRUE(res->FieldByIndex(2)->HoldsNumbers()) << "right-aligned";
    if (!IsServer()) {
      // Numbers first, as numbers, then the texts.
      values.clear();
      for (int32_t r : SortedRecords(*res, 6, 3, sdAscending))
        values.push_back(res->AsStringAt(r, 3));
      EXPECT_EQ(values, (std::vector<std::string>{"10", "20", "30", "50", "60", "x"}));
    }
  }
}

// Many rows of few texts behind a prefix longer than the sort's first key, with NULLs: up and
// down, NULL first going up, equal texts in record order.
TEST_P(RowSort, RepeatedTextsBehindALongPrefixSortStably) {
  const int rows = 20000;
  auto res = Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(rows) + ") SELECT i, CASE WHEN i % 11 = 0 THEN NULL ELSE " +
                   Pick("'a long shared prefix ' || ((i * 7) % 13) || CASE WHEN i % 3 = 0 THEN "
                        "'x' ELSE '' END",
                        "CONCAT('a long shared prefix ', (i * 7) % 13, CASE WHEN i % 3 = 0 THEN "
                        "'x' ELSE '' END)") +
                   " END AS t FROM n");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, rows);
  for (TSortDirection direction : {sdAscending, sdDescending}) {
    SCOPED_TRACE(direction == sdAscending ? "up" : "down");
    const std::vector<int32_t> order = SortedRecords(*res, rows, 2, direction);
    ASSERT_EQ(order.size(), static_cast<size_t>(rows));
    size_t wrong = 0;
    for (size_t i = 1; i < order.size(); ++i) {
      // NULL (record r has id r) as the smallest text.
      auto text = [&](int32_t r) {
        return r % 11 == 0 ? std::string() : "-" + res->AsStringAt(r, 2);
      };
      const std::string a = text(order[i - 1]), b = text(order[i]);
      wrong += !(a == b ? order[i - 1] < order[i] : direction == sdAscending ? a < b : a > b);
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_P(RowSort, AMillionServerGeneratedRowsSortByNumberAndByText) {
  if (IsMaria())
    Exec("SET SESSION max_recursive_iterations = 2000000");
  // 7919 is prime to 1000003, so the keys are a permutation of distinct numbers.
  auto res = Query("WITH RECURSIVE n(i) AS (SELECT " +
                   Pick("CAST(1 AS BIGINT)", "CAST(1 AS BIGINT)", "1") +
                   " UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) SELECT i, (i * 7919) % "
                   "1000003 AS k, " +
                   Pick("'k' || ((i * 7919) % 1000003)", "'k' || ((i * 7919) % 1000003)",
                        "CONCAT('k', (i * 7919) % 1000003)") +
                   " AS t FROM n");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, 1000000);
  struct {
    int field;
    TSortDirection direction;
  } cases[] = {{2, sdAscending}, {2, sdDescending}, {3, sdAscending}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + (c.direction == sdAscending ? " up" : " down"));
    const std::vector<int32_t> order = SortedRecords(*res, 1000000, c.field, c.direction);
    ASSERT_EQ(order.size(), 1000000u);
    std::vector<bool> seen(1000001);
    size_t wrong = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      seen[order[i]] = true;
      if (i == 0)
        continue;
      const std::string a = res->AsStringAt(order[i - 1], c.field);
      const std::string b = res->AsStringAt(order[i], c.field);
      const bool inOrder = c.field == 2
                               ? (c.direction == sdAscending ? std::stoll(a) < std::stoll(b)
                                                             : std::stoll(a) > std::stoll(b))
                               : a < b;
      wrong += !inOrder;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), true), 1000000) << "a permutation";
  }
}

INSTANTIATE_DB_TEST(RowSort);

} // namespace
