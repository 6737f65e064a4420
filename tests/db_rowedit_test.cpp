// Editing a result's rows on every driver: which results can be edited and why the others
// cannot, values of every kind written back and read again exactly, a row changed by another
// session meanwhile that makes the whole apply refuse, a failure in the middle that leaves
// nothing applied, rows deleted and inserted, and the open transaction of manual mode joined.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text16.h"
#include "db/rowedit.h"
#include "support/dbcases.h"

namespace {

// The round trip test uses this result both as the value it sets and as the value it expects, so
// both sides of the comparison have gone through the same conversion to 16-bit text and back.
std::string Escaped(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }

// Handed to ApplyEdits to name a record in its errors: record 2 becomes "row 2", the start of the
// messages that the failure tests compare.
std::string RowName(int32_t record) { return "row " + std::to_string(record); }

class RowEdit : public TDbTest {
protected:
  void SetUp() override {
    TDbTest::SetUp();
    Exec("CREATE TABLE rowedit_t (id INTEGER PRIMARY KEY, n BIGINT, d " + WideDecimalType() +
         ", t " + MicrosecondTimestampType() + ", s VARCHAR(40) NOT NULL, b " + BinaryType() + ")");
    // The ids run 1 to 3, so with the rows in id order a record's number equals its id. The tests
    // rely on this when they edit record 2 and then look at id 2.
    for (const char *row : {"1, 1, 1, NULL, 'one', NULL", "2, 2, 2, NULL, 'two', NULL",
                            "3, 3, 3, NULL, 'three', NULL"})
      Exec(std::string("INSERT INTO rowedit_t VALUES (") + row + ")");
  }
  // The table's rows in id order, fetched whole.
  std::unique_ptr<TSQLRESULT> Rows() {
    // The order of this list fixes the field numbers passed to SetValue: 1 is id, 2 n, 3 d, 4 t, 5
    // s and 6 b. Changing it means renumbering the edits in every test.
    auto res = Query("SELECT id, n, d, t, s, b FROM rowedit_t ORDER BY id");
    if (res)
      res->FetchAll();
    return res;
  }
  // Applies the edits to the result's table on Conn; false with the error.
  bool Apply(const TSQLRESULT &rows, const TROWEDITS &edits, std::string &error) {
    const TEDITTARGET target = FindEditTarget(*Conn, rows);
    // An EXPECT does not stop the helper, so a table that cannot be edited is reported with its
    // reason and the apply is still attempted.
    EXPECT_TRUE(target.Editable()) << target.Reason;
    return ApplyEdits(*Conn, edits.Statements(rows, target, Conn->Traits()), RowName, error);
  }
  // Joins the first column of the rows with commas, as in "one,two,three". A failed query and a
  // result without rows both give an empty text.
  std::string Texts(const std::string &sql) {
    auto res = Query(sql);
    std::string text;
    if (!res)
      return text;
    res->FetchAll();
    for (int32_t r = 1; r <= res->RowCount; ++r)
      text += res->AsStringAt(r, 1) + (r < res->RowCount ? "," : "");
    return text;
  }
};

TEST_P(RowEdit, OnlyTheRowsOfOneTableWithAKeyCanBeEdited) {
  Exec("CREATE TABLE rowedit_nokey (a INTEGER, b VARCHAR(10))");
  Exec("CREATE VIEW rowedit_view AS SELECT a, b FROM rowedit_nokey");
  // There is no primary key here; the UNIQUE column that is also NOT NULL serves as the key, so an
  // empty reason is expected below.
  Exec("CREATE TABLE rowedit_unique (a INTEGER NOT NULL, b VARCHAR(10), UNIQUE (a))");
  const struct {
    std::string Sql, Reason;
  } cases[] = {
      {"SELECT id, s FROM rowedit_t", ""},
      {"SELECT a, b FROM rowedit_unique", ""},
      {"SELECT a, b FROM rowedit_nokey", "no primary key"},
      {"SELECT a, b FROM rowedit_view", "no primary key"},
      {"SELECT id, n + 1 AS m FROM rowedit_t", "an expression column"},
      {"SELECT x.id, y.a FROM rowedit_t x JOIN rowedit_unique y ON x.id = y.a", "several tables"},
      {"SELECT s FROM rowedit_t", "the key's columns are not all shown"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Sql);
    auto res = Query(c.Sql);
    ASSERT_TRUE(res);
    res->FetchAll();
    EXPECT_EQ(FindEditTarget(*Conn, *res).Reason, c.Reason);
  }
}

TEST_P(RowEdit, ValuesOfEveryKindRoundTripExactly) {
  auto rows = Rows();
  ASSERT_TRUE(rows);
  // The server value has 20 digits before the point and 18 after it, far more than a double can
  // hold; 2.5 is exact even as a double.
  const std::string d = IsServer() ? "12345678901234567890.123456789012345678" : "2.5";
  TROWEDITS edits;
  edits.SetValue(2, 2, std::string("9223372036854775807"));
  edits.SetValue(2, 3, d);
  edits.SetValue(2, 4, std::string("2024-06-01 12:00:00.123456"));
  edits.SetValue(2, 5, Escaped("😀 é 'quoted' \\ back"));
  // Binary values are entered as \x and hex digits: 00ff0a stands for the three bytes compared
  // below.
  edits.SetValue(2, 6, std::string("\\x00ff0a"));
  edits.SetValue(3, 2, std::string("-9223372036854775808"));
  std::string error;
  ASSERT_TRUE(Apply(*rows, edits, error)) << error;
  auto back = Rows();
  ASSERT_TRUE(back);
  TPackedRow two = back->PackedRowAt(2);
  EXPECT_EQ(back->FieldByIndex(2)->DriverTextIn(two), "9223372036854775807");
  EXPECT_EQ(back->FieldByIndex(3)->DriverTextIn(two), d);
  EXPECT_EQ(back->FieldByIndex(4)->DriverTextIn(two), "2024-06-01 12:00:00.123456");
  EXPECT_EQ(back->FieldByIndex(5)->DriverTextIn(two), Escaped("😀 é 'quoted' \\ back"));
  // The length is given because the first byte is zero; without it the expected string would end
  // there and be empty.
  EXPECT_EQ(back->FieldByIndex(6)->DriverTextIn(two), std::string("\x00\xff\x0a", 3));
  EXPECT_EQ(back->FieldByIndex(2)->DriverTextIn(back->PackedRowAt(3)), "-9223372036854775808");
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t ORDER BY id"),
            "one," + Escaped("😀 é 'quoted' \\ back") + ",three")
      << "only the edited row changed";
}

TEST_P(RowEdit, ARowChangedMeanwhileByAnotherSessionAppliesNothing) {
  auto rows = Rows();
  ASSERT_TRUE(rows);
  auto other = ConnectAgain("");
  ASSERT_TRUE(other);
  // The rows were fetched before this update, so they still hold 'two' for a row that now reads
  // 'changed'.
  ASSERT_TRUE(other->ExecSQL("UPDATE rowedit_t SET s = 'changed' WHERE id = 2"));
  TROWEDITS edits;
  // This edit has no conflict of its own, so finding 'one' afterwards shows that the refusal
  // covers the whole set.
  edits.SetValue(1, 5, std::string("first"));
  edits.SetValue(2, 5, std::string("second"));
  std::string error;
  EXPECT_FALSE(Apply(*rows, edits, error));
  EXPECT_EQ(error, "row 2 was changed by someone else; nothing was applied");
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t ORDER BY id"), "one,changed,three");
}

TEST_P(RowEdit, AFailureInTheMiddleOfThreeUpdatesLeavesAllThreeUnapplied) {
  auto rows = Rows();
  ASSERT_TRUE(rows);
  TROWEDITS edits;
  edits.SetValue(1, 5, std::string("first"));
  // NOT NULL refuses the second.
  edits.SetValue(2, 5, std::nullopt);
  edits.SetValue(3, 5, std::string("third"));
  std::string error;
  EXPECT_FALSE(Apply(*rows, edits, error));
  // Only the seven characters of "row 2: " and the ending are compared, since the words between
  // them differ by driver.
  EXPECT_EQ(error.substr(0, 7), "row 2: ") << error;
  EXPECT_NE(error.find("; nothing was applied"), std::string::npos) << error;
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t ORDER BY id"), "one,two,three");
}

TEST_P(RowEdit, RowsAreDeletedAndInserted) {
  auto rows = Rows();
  ASSERT_TRUE(rows);
  TROWEDITS edits;
  edits.ToggleDeleted(1);
  edits.ToggleDeleted(3);
  edits.ToggleDeleted(3); // marked and unmarked again
  const int32_t added = edits.AddRow();
  // The number from AddRow is used like a record's. Both id and s are set because the key and the
  // NOT NULL column need values; n is left out and must come back as NULL.
  edits.SetValue(added, 1, std::string("10"));
  edits.SetValue(added, 5, std::string("ten"));
  edits.AddRow(); // left empty: nothing to insert
  std::string error;
  ASSERT_TRUE(Apply(*rows, edits, error)) << error;
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t ORDER BY id"), "two,three,ten");
  EXPECT_EQ(Texts("SELECT COUNT(*) FROM rowedit_t WHERE id = 10 AND n IS NULL"), "1");
}

TEST_P(RowEdit, InManualModeTheEditsJoinTheOpenTransaction) {
  auto rows = Rows();
  ASSERT_TRUE(rows);
  ASSERT_TRUE(Conn->SetAutoCommit(false));
  TROWEDITS edits;
  edits.SetValue(1, 5, std::string("first"));
  std::string error;
  ASSERT_TRUE(Apply(*rows, edits, error)) << error;
  // Texts reads through the same connection, which sees its own uncommitted change.
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t WHERE id = 1"), "first");
  EXPECT_FALSE(Conn->AutoCommit()) << "the mode stays the user's";
  // Not committed: the user's rollback takes it back.
  ASSERT_TRUE(Conn->EndTransaction(false));
  ASSERT_TRUE(Conn->SetAutoCommit(true));
  EXPECT_EQ(Texts("SELECT s FROM rowedit_t WHERE id = 1"), "one");
}

// Googletest runs TEST_P bodies only for instantiated parameters, so without this line none of the
// tests above would run.
INSTANTIATE_DB_TEST(RowEdit);

} // namespace
