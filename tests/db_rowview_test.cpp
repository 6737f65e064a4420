// The row view's mapping from shown rows to records, on packed rows filled here as a fetch fills
// them: the identity over the rows published so far, an order up and down that keeps equal
// values in their record order, rows that arrive while the view is sorted, and a copy that stays
// as it was while the rows grow.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "db/rowview.h"
#include "db/sqlrows.h"

namespace {

// Rows of one integer column, stored and published as a result's fetch does.
class TINTROWS : public TSQLROWS {
public:
  TINTROWS() {
    AddFields(1);
    Fields[0]->Name = "v";
    Fields[0]->Kind = fkInteger;
  }
  // Stores the values (NULL for nullptr) without making them readable.
  void Store(const std::vector<const int32_t *> &values) {
    TSQLFIELD &field = *Fields[0];
    for (const int32_t *value : values) {
      field.IsNull = !value;
      field.IntValue = value ? *value : 0;
      field.StrValue = value ? std::to_string(*value) : "";
      field.StagedBytes = field.StrValue;
      ASSERT_TRUE(StoreRow());
    }
  }
  void Publish() { ASSERT_TRUE(PublishRows()); }
};

// The records the view shows, row by row.
std::vector<int32_t> Shown(const TROWVIEW &view) {
  std::vector<int32_t> records;
  for (int32_t row = 1; row <= view.ShownRows(); ++row)
    records.push_back(view.RecordAt(row));
  return records;
}

const int32_t Five = 5, Three = 3, Seven = 7, One = 1;

TEST(RowView, NoRowsShowNothing) {
  TROWVIEW view;
  EXPECT_EQ(view.ShownRows(), 0);
  EXPECT_FALSE(view.TakeNewRows());
  view.SortBy(1, sdAscending);
  EXPECT_EQ(view.SortDirection(), sdNone) << "no rows, no order";
  EXPECT_EQ(view.RecordAt(1), 0);
  EXPECT_EQ(view.PackedRowAt(1), nullptr);
}

TEST(RowView, OrdersMapShownRowsToRecords) {
  TINTROWS rows;
  // Records: 5, NULL, 3, 5, 1.
  rows.Store({&Five, nullptr, &Three, &Five, &One});
  rows.Publish();
  TROWVIEW view;
  view.SetRows(&rows);
  const struct {
    TSortDirection Direction;
    std::vector<int32_t> Records;
  } cases[] = {
      {sdNone, {1, 2, 3, 4, 5}},
      {sdAscending, {2, 5, 3, 1, 4}},
      {sdDescending, {1, 4, 3, 5, 2}},
      {sdNone, {1, 2, 3, 4, 5}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Direction);
    view.SortBy(1, c.Direction);
    EXPECT_EQ(view.SortDirection(), c.Direction);
    EXPECT_EQ(view.SortField(), c.Direction == sdNone ? 0 : 1);
    EXPECT_EQ(view.ShownRows(), 5);
    EXPECT_EQ(Shown(view), c.Records);
    for (int32_t row = 1; row <= 5; ++row)
      EXPECT_EQ(view.PackedRowAt(row), rows.PackedRowAt(c.Records[row - 1])) << row;
    // Rows outside the shown ones stand for no record.
    EXPECT_EQ(view.RecordAt(0), 0);
    EXPECT_EQ(view.RecordAt(6), 0);
    EXPECT_EQ(view.PackedRowAt(6), nullptr);
  }
  // Other rows, or none, start in their own order.
  view.SortBy(1, sdDescending);
  view.SetRows(nullptr);
  EXPECT_EQ(view.ShownRows(), 0);
  EXPECT_EQ(view.SortDirection(), sdNone);
  view.SetRows(&rows);
  EXPECT_EQ(Shown(view), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(RowView, RowsArriveIntoTheView) {
  TINTROWS rows;
  TROWVIEW view;
  view.SetRows(&rows);
  EXPECT_EQ(view.ShownRows(), 0) << "before the first publication";
  rows.Store({&Five, &Three});
  EXPECT_FALSE(view.TakeNewRows()) << "stored rows show only once published";
  rows.Publish();
  EXPECT_TRUE(view.TakeNewRows());
  EXPECT_EQ(Shown(view), (std::vector<int32_t>{1, 2}));
  // A copy keeps what was shown while the view takes in more.
  const TROWVIEW before = view;
  rows.Store({&Seven, nullptr});
  rows.Publish();
  EXPECT_EQ(view.ShownRows(), 2) << "steady until it takes the rows in";
  EXPECT_TRUE(view.TakeNewRows());
  EXPECT_FALSE(view.TakeNewRows());
  EXPECT_EQ(Shown(view), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(Shown(before), (std::vector<int32_t>{1, 2}));
  // Sorted, the rows that arrive take their places in the order.
  view.SortBy(1, sdAscending);
  EXPECT_EQ(Shown(view), (std::vector<int32_t>{4, 2, 1, 3}));
  rows.Store({&One, &Five});
  rows.Publish();
  EXPECT_TRUE(view.TakeNewRows());
  EXPECT_EQ(Shown(view), (std::vector<int32_t>{4, 5, 2, 1, 6, 3}));
}

} // namespace
