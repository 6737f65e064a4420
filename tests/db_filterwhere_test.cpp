// The filter line on every driver, checked against the server: each condition keeps the rows that
// the same WHERE keeps on the database, on a table of awkward values (NULLs, decimals beyond a
// double's digits, the BIGINT extremes, timestamps a microsecond apart, text beyond ASCII); and a
// filter set while the rows still arrive keeps the rows that arrive after it too.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text16.h"
#include "db/rowfilter.h"
#include "db/rowview.h"
#include "support/dbcases.h"

namespace {

// The escaped form of UTF-8 text, as SQL text and filter lines are written.
std::string Escaped(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }

class FilterWhere : public TDbTest {
protected:
  // The ids the WHERE keeps, in id order.
  std::vector<int32_t> ServerIds(const std::string &where) {
    std::vector<int32_t> ids;
    auto res = Query("SELECT id FROM filterwhere_t WHERE " + where + " ORDER BY id");
    if (!res)
      return ids;
    res->FetchAll();
    for (int32_t r = 1; r <= res->RowCount; ++r)
      ids.push_back(std::stoi(res->AsStringAt(r, 1)));
    return ids;
  }
};

TEST_P(FilterWhere, EveryOperatorKeepsTheRowsTheServersWhereKeeps) {
  // SQLite keeps a NUMERIC as a double: its decimals stay within a double's digits there.
  const bool exactDecimals = IsServer();
  Exec("CREATE TABLE filterwhere_t (id INTEGER, n BIGINT, d " + WideDecimalType() +
       ", f DOUBLE PRECISION, t " + MicrosecondTimestampType() + ", s " +
       Pick("VARCHAR(40)", "VARCHAR(40) COLLATE \"C\"", "VARCHAR(40) COLLATE utf8mb4_bin") + ")");
  const std::string d1 = exactDecimals ? "12345678901234567890.123456789012345678" : "2.5";
  const std::string d2 = exactDecimals ? "12345678901234567890.123456789012345677" : "2.25";
  const std::vector<std::string> rows = {
      "1, 9223372036854775807, " + d1 + ", 1.5, '2024-06-01 12:00:00.123456', '" +
          Escaped("Straße in München") + "'",
      "2, -9223372036854775808, " + d2 + ", -0.25, '2024-06-01 12:00:00.123457', 'STRASSE'",
      "3, 9007199254740993, 0.1, 1e20, '1999-12-31 23:59:59.000000', '" + Escaped("ΣΊΣΥΦΟΣ") + "'",
      "4, NULL, NULL, NULL, NULL, NULL",
      "5, 9007199254740992, -0.1, 0, '2024-06-01 12:00:00.123456', ''",
      "6, 0, 100, 2.5, '2000-01-01 00:00:00.000000', 'NULL'",
      "7, 42, 42, 42, '2024-02-29 08:30:00.000000', '" + Escaped("Kelvin and 😀") + "'",
  };
  for (const std::string &row : rows)
    Exec("INSERT INTO filterwhere_t VALUES (" + row + ")");
  auto res = Query("SELECT id, n, d, f, t, s FROM filterwhere_t ORDER BY id");
  ASSERT_TRUE(res);
  res->FetchAll();
  ASSERT_EQ(res->RowCount, 7);
  const std::string holds =
      Pick("s LIKE '%ra%'", "s ILIKE '%ra%'", "s LIKE '%ra%' COLLATE utf8mb4_general_ci");
  const struct {
    std::string Line, Where;
  } cases[] = {
      {"n = 9223372036854775807", "n = 9223372036854775807"},
      {"n = -9223372036854775808", "n = -9223372036854775807 - 1"},
      {"n > 9007199254740992", "n > 9007199254740992"},
      {"n >= 9007199254740992", "n >= 9007199254740992"},
      {"n <> 42", "n <> 42"},
      {"n < 0", "n < 0"},
      {"n <= 0", "n <= 0"},
      {"d = " + d1, "d = " + d1},
      {"d > " + d2, "d > " + d2},
      {"d <= " + d2, "d <= " + d2},
      {"d = -0.10", "d = -0.10"},
      {"d >= 42", "d >= 42"},
      {"f > 2", "f > 2"},
      {"f < 0", "f < 0"},
      {"f >= 1e20", "f >= 1e20"},
      {"t = 2024-06-01 12:00:00.123456", "t = '2024-06-01 12:00:00.123456'"},
      {"t > 2024-06-01 12:00:00.123456", "t > '2024-06-01 12:00:00.123456'"},
      {"t < 2000-01-01 00:00:00.000000", "t < '2000-01-01 00:00:00.000000'"},
      {"t <> 2000-01-01 00:00:00.000000", "t <> '2000-01-01 00:00:00.000000'"},
      {"s = STRASSE", "s = 'STRASSE'"},
      {"s < 'T'", "s < 'T'"},
      {"s >= 'S'", "s >= 'S'"},
      {"s > 'Z'", "s > 'Z'"},
      {"s = ''", "s = ''"},
      {"s = 'NULL'", "s = 'NULL'"},
      {"s = '" + Escaped("Kelvin and 😀") + "'", "s = '" + Escaped("Kelvin and 😀") + "'"},
      {"s ~ ra", holds},
      {"s IS NULL", "s IS NULL"},
      {"d IS NOT NULL", "d IS NOT NULL"},
      {"n IS NULL OR n = 0", "n IS NULL OR n = 0"},
      {"id = 1 OR id = 2 AND s = STRASSE", "id = 1 OR id = 2 AND s = 'STRASSE'"},
      {"(id = 1 OR id = 2) AND s = STRASSE", "(id = 1 OR id = 2) AND s = 'STRASSE'"},
      {"id > 2 AND (f < 1 OR t < 2000-01-02 00:00:00.000000) AND n <> 0",
       "id > 2 AND (f < 1 OR t < '2000-01-02 00:00:00.000000') AND n <> 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    TFILTERERROR error;
    auto filter = TROWFILTER::Parse(c.Line, *res, {1, 2, 3, 4, 5, 6}, error);
    ASSERT_TRUE(filter) << error.Text();
    std::vector<int32_t> kept;
    for (int32_t r = 1; r <= res->RowCount; ++r)
      if (filter->Keeps(res->PackedRowAt(r)))
        kept.push_back(std::stoi(res->AsStringAt(r, 1)));
    EXPECT_EQ(kept, ServerIds(c.Where)) << c.Where;
  }
}

TEST_P(FilterWhere, AFilterSetWhileRowsArriveKeepsTheRowsThatComeLater) {
  if (IsMaria())
    Exec("SET SESSION max_recursive_iterations = 1000000");
  const int32_t count = 200000;
  auto res = Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(count) + ") SELECT i, " +
                   Pick("'row ' || i", "'row ' || i", "CONCAT('row ', i)") + " AS v FROM n");
  ASSERT_TRUE(res);
  TROWVIEW view;
  view.SetRows(res.get());
  TFILTERERROR error;
  // Set before the rest of the rows arrive: every row whose text holds "77".
  view.SetFilter(TROWFILTER::Parse("ROW 77", *res, {2}, error));
  ASSERT_TRUE(view.Filter()) << error.Text();
  std::thread fetcher([&] { res->FetchAll(); });
  while (!res->FetchIsOver())
    view.TakeNewRows();
  fetcher.join();
  view.TakeNewRows();
  ASSERT_EQ(view.TakenRows(), count);
  std::vector<int32_t> expected, shown;
  for (int32_t i = 1; i <= count; ++i)
    if (("row " + std::to_string(i)).find("row 77") != std::string::npos)
      expected.push_back(i);
  for (int32_t row = 1; row <= view.ShownRows(); ++row)
    shown.push_back(view.RecordAt(row));
  EXPECT_EQ(shown, expected);
}

INSTANTIATE_DB_TEST(FilterWhere);

} // namespace
