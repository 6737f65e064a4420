// The filter line without a database: texts looked for regardless of case in every script,
// conditions of every operator on every kind compared exactly (decimals beyond a double's
// digits, the 64-bit extremes, date-times to the microsecond, text by code point), NULL that
// satisfies no comparison, AND, OR and parentheses, the errors with their place in the line, and
// the row view that keeps the filter as rows arrive and narrows it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text16.h"
#include "db/rowfilter.h"
#include "db/rowview.h"
#include "db/sqlrows.h"

namespace {

using TValue = std::optional<std::string>;

struct TColumn {
  const char *Name;
  TSQLFieldKind Kind;
  int16_t SqlType;
};

// Rows stored as a fetch stores them: each value from the driver's text (UTF-8 here).
class TTESTROWS : public TSQLROWS {
public:
  explicit TTESTROWS(const std::vector<TColumn> &columns) {
    AddFields(static_cast<int32_t>(columns.size()));
    for (size_t i = 0; i < columns.size(); ++i) {
      Fields[i]->Name = columns[i].Name;
      Fields[i]->Kind = columns[i].Kind;
      Fields[i]->SqlType = columns[i].SqlType;
    }
  }
  void Add(const std::vector<TValue> &values) {
    for (size_t i = 0; i < values.size(); ++i) {
      TSQLFIELD &field = *Fields[i];
      field.IsNull = !values[i];
      field.StrValue = values[i] ? Str16To8(Utf8ToText16(*values[i])) : "";
      field.StagedBytes = field.StrValue;
      field.IsText = !field.IsNull && !field.ParseStaged();
    }
    ASSERT_TRUE(StoreRow());
  }
  void Publish() { ASSERT_TRUE(PublishRows()); }
};

const TValue Null;

// id, n (BIGINT), d (NUMERIC), f (DOUBLE), t (TIMESTAMP), s (text).
std::unique_ptr<TTESTROWS> AwkwardRows() {
  auto rows = std::make_unique<TTESTROWS>(std::vector<TColumn>{
      {"id", fkInteger, 4},
      {"n", fkLargeInt, -5},
      {"d", fkNumeric, 2},
      {"f", fkFloat, 8},
      {"t", fkDateTime, 93},
      {"s", fkString, 12},
  });
  rows->Add({"1", "9223372036854775807", "12345678901234567890.123456789012345678", "1.5",
             "2024-06-01 12:00:00.123456", "Straße in München"});
  rows->Add({"2", "-9223372036854775808", "12345678901234567890.123456789012345677", "-0.25",
             "2024-06-01 12:00:00.123457", "STRASSE"});
  rows->Add({"3", "9007199254740993", "0.1", "1e20", "1999-12-31 23:59:59", "ΣΊΣΥΦΟΣ"});
  rows->Add({"4", Null, Null, Null, Null, Null});
  rows->Add({"5", "9007199254740992", "-0.10", "0", "2024-06-01 12:00:00.123456", ""});
  rows->Add({"6", "0", "100", "2.5", "2000-01-01 00:00:00", "NULL"});
  rows->Add({"7", "42", "42.000", "42", "2024-02-29 08:30:00", "Kelvin \xE2\x84\xAA and 😀"});
  rows->Publish();
  return rows;
}

std::vector<int32_t> AllFields(const TSQLROWS &rows) {
  std::vector<int32_t> fields;
  for (int32_t i = 1; i <= rows.FieldCount; ++i)
    fields.push_back(i);
  return fields;
}

TEST(RowFilter, KeepsTheRowsOfEveryOperatorAndKind) {
  const auto rows = AwkwardRows();
  const struct {
    const char *Line;
    std::vector<int32_t> Ids;
  } cases[] = {
      // Texts looked for in every shown value, folded by the Unicode rules.
      {"strasse", {1, 2}},
      {"MÜNCHEN", {1}},
      {"σίσυφος", {3}},
      {"k and", {7}},
      {"😀", {7}},
      {"null", {6}},
      {"9007199254740993", {3}},
      {"4567890123", {1, 2}},
      // 64-bit integers, exactly.
      {"n = 9223372036854775807", {1}},
      {"n = -9223372036854775808", {2}},
      {"n > 9007199254740992", {1, 3}},
      {"n >= 9007199254740992", {1, 3, 5}},
      {"n < 0", {2}},
      {"n <> 42", {1, 2, 3, 5, 6}},
      {"n = 42.0", {7}},
      {"n < 0.5", {2, 6}},
      // Decimals by their digits, beyond a double's.
      {"d = 12345678901234567890.123456789012345678", {1}},
      {"d > 12345678901234567890.123456789012345677", {1}},
      {"d <= 12345678901234567890.123456789012345677", {2, 3, 5, 6, 7}},
      {"d = 42", {7}},
      {"d = -0.1", {5}},
      {"d < 0", {5}},
      // Doubles.
      {"f > 2", {3, 6, 7}},
      {"f = 1e20", {3}},
      {"f <= -0.25", {2}},
      // Date-times to the microsecond.
      {"t = 2024-06-01 12:00:00.123456", {1, 5}},
      {"t > 2024-06-01 12:00:00.123456", {2}},
      {"t < 2000-01-01", {3}},
      {"t >= 2024-02-29", {1, 2, 5, 7}},
      {"t = 2000-01-01", {6}},
      // Text by code point, ~ regardless of case.
      {"s = STRASSE", {2}},
      {"s = 'strasse'", {}},
      {"s < 'T'", {1, 2, 5, 6, 7}},
      {"s > 'Z'", {3}},
      {"s = ''", {5}},
      {"s = NULL", {6}},
      {"s ~ strasse", {1, 2}},
      {"s ~ ς", {3}},
      {"s <> ''", {1, 2, 3, 6, 7}},
      // NULL.
      {"s IS NULL", {4}},
      {"d is not null", {1, 2, 3, 5, 6, 7}},
      {"n IS NULL OR n = 0", {4, 6}},
      // AND, OR, parentheses; AND binds closer.
      {"id = 1 OR id = 2 AND s = STRASSE", {1, 2}},
      {"(id = 1 OR id = 2) AND s = STRASSE", {2}},
      {"id > 2 AND (s ~ ς OR t < 2000-01-02) AND n <> 0", {3}},
      {"ID = 3", {3}},
      {"\"s\" = 'Straße in München'", {1}},
      {"s = Straße in München AND id < 5", {1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    TFILTERERROR error;
    auto filter = TROWFILTER::Parse(Str16To8(Utf8ToText16(c.Line)), *rows, AllFields(*rows), error);
    ASSERT_TRUE(filter) << error.Text();
    std::vector<int32_t> ids;
    for (int32_t n = 1; n <= rows->ReadableRows(); ++n)
      if (filter->Keeps(rows->PackedRowAt(n)))
        ids.push_back(n);
    EXPECT_EQ(ids, c.Ids);
  }
}

TEST(RowFilter, AConditionThatDoesNotParseSaysWhere) {
  const auto rows = AwkwardRows();
  const struct {
    const char *Line;
    size_t Position;
    const char *Message;
  } cases[] = {
      {"id =", 5, "a value expected"},
      {"id = 1 AND", 11, "a column's name expected"},
      {"id = 1 AND nope = 2", 12, "no column \"nope\""},
      {"id = x", 6, "not a number"},
      {"d > 1e5", 5, "not a number"},
      {"t < yesterday", 5, "not a date-time"},
      {"(id = 1 OR id = 2", 18, "\")\" expected"},
      {"id = 1 )", 8, "AND, OR or the end expected"},
      {"s = 'open", 5, "the quote is not closed"},
      {"id IS 1", 7, "NULL expected"},
      {"id = 1 AND s", 13, "an operator expected (=, <>, <, <=, >, >=, ~, IS NULL, IS NOT NULL)"},
      {"s = 'ő' AND x", 13, "no column \"x\""},
      {"nope >= 3", 1, "no column \"nope\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Line);
    TFILTERERROR error;
    EXPECT_FALSE(TROWFILTER::Parse(Str16To8(Utf8ToText16(c.Line)), *rows, AllFields(*rows), error));
    EXPECT_EQ(error.Message, c.Message);
    EXPECT_EQ(error.Position, c.Position);
  }
  TFILTERERROR error;
  EXPECT_FALSE(TROWFILTER::Parse("  ", *rows, AllFields(*rows), error)) << "blanks: no filter";
  EXPECT_EQ(error.Message, "");
}

TEST(RowFilter, ATextLooksOnlyInTheShownColumns) {
  const auto rows = AwkwardRows();
  TFILTERERROR error;
  // Only s is shown: the digits of n are not looked at.
  auto filter = TROWFILTER::Parse("42", *rows, {6}, error);
  ASSERT_TRUE(filter);
  EXPECT_FALSE(filter->Keeps(rows->PackedRowAt(7)));
  filter = TROWFILTER::Parse("42", *rows, {3, 6}, error);
  EXPECT_TRUE(filter->Keeps(rows->PackedRowAt(7)));
  // A line that does not start with a name and an operator is a text, operators and all.
  filter = TROWFILTER::Parse("C++ > 4", *rows, {6}, error);
  ASSERT_TRUE(filter) << error.Text();
  EXPECT_FALSE(filter->Keeps(rows->PackedRowAt(7)));
}

TEST(RowFilter, TheViewFiltersRowsAsTheyArriveAndNarrows) {
  TTESTROWS rows({{"s", fkString, 12}});
  rows.Add({"apple"});
  rows.Add({"banana"});
  rows.Publish();
  TROWVIEW view;
  view.SetRows(&rows);
  TFILTERERROR error;
  view.SetFilter(TROWFILTER::Parse("an", rows, {1}, error));
  EXPECT_EQ(view.ShownRows(), 1);
  EXPECT_EQ(view.TakenRows(), 2);
  EXPECT_EQ(view.RecordAt(1), 2);
  // Rows that arrive later are filtered as they come.
  rows.Add({"mango"});
  rows.Add({"cherry"});
  rows.Add({"Banana split"});
  rows.Publish();
  ASSERT_TRUE(view.TakeNewRows());
  const std::vector<int32_t> an = {2, 3, 5};
  std::vector<int32_t> shown;
  for (int32_t row = 1; row <= view.ShownRows(); ++row)
    shown.push_back(view.RecordAt(row));
  EXPECT_EQ(shown, an);
  // A longer text narrows; the order applies to the kept rows.
  auto narrower = TROWFILTER::Parse("ana", rows, {1}, error);
  auto before = TROWFILTER::Parse("an", rows, {1}, error);
  EXPECT_TRUE(narrower->Narrows(*before));
  EXPECT_FALSE(before->Narrows(*narrower));
  view.SetFilter(std::move(narrower));
  view.SortBy(1, sdDescending);
  ASSERT_EQ(view.ShownRows(), 2);
  EXPECT_EQ(view.RecordAt(1), 2) << "banana after Banana split, descending by code point";
  EXPECT_EQ(view.RecordAt(2), 5);
  view.SetFilter(nullptr);
  EXPECT_EQ(view.ShownRows(), 5);
  EXPECT_EQ(view.Filter(), nullptr);
}

} // namespace
