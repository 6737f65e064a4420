// The string list on its own: adding, inserting and deleting single items and whole runs of items
// (with the objects and values beside the texts), index checks, the case-insensitive search and
// the stable case-insensitive sort.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stringlist.h"

namespace {

// Passes only the text to Add, so objects and values keep the defaults of the list.
TStringList ListOf(const std::vector<std::string> &texts) {
  TStringList list;
  for (const std::string &t : texts)
    list.Add(t);
  return list;
}

std::vector<std::string> Texts(const TStringList &list) {
  std::vector<std::string> texts;
  for (const TStringList::Item &item : list.Items())
    texts.push_back(item.Text);
  return texts;
}

// InsertItems takes whole items, so the texts are wrapped with a null object and the value 0.
std::vector<TStringList::Item> ItemsOf(const std::vector<std::string> &texts) {
  std::vector<TStringList::Item> items;
  for (const std::string &t : texts)
    items.push_back({t, nullptr, 0});
  return items;
}

struct TEditCase {
  const char *Name;
  std::vector<std::string> Before;
  // Gets the list by reference, so that the same table entry can be applied to a list built just
  // before.
  std::function<void(TStringList &)> Edit;
  std::vector<std::string> After; // also the list after a refused edit: it stays as it was
  // True when the edit must throw std::out_of_range.
  bool Refused;
};

TEST(StringList, EditsChangeTheListOrAreRefusedWholeAndLeaveItAsItWas) {
  const std::vector<std::string> abc{"a", "b", "c"};
  // With three items an insert may go to 0 up to 3, where 3 appends, but a delete only to 0 up to
  // 2. A range must end within the list: from 1, two items fit and three do not. An empty range or
  // an empty run of items is accepted and changes nothing. In the case with INT_MAX, index plus
  // count does not fit an int, so a bounds check must not add them as ints.
  const TEditCase cases[] = {
      {"add to an empty list", {}, [](TStringList &l) { l.Add("x"); }, {"x"}, false},
      {"insert at the front",
       abc,
       [](TStringList &l) { l.Insert(0, "x"); },
       {"x", "a", "b", "c"},
       false},
      {"insert at the end",
       abc,
       [](TStringList &l) { l.Insert(3, "x"); },
       {"a", "b", "c", "x"},
       false},
      {"insert past the end", abc, [](TStringList &l) { l.Insert(4, "x"); }, abc, true},
      {"insert before the front", abc, [](TStringList &l) { l.Insert(-1, "x"); }, abc, true},
      {"delete the middle", abc, [](TStringList &l) { l.Delete(1); }, {"a", "c"}, false},
      {"delete the last", abc, [](TStringList &l) { l.Delete(2); }, {"a", "b"}, false},
      {"delete past the end", abc, [](TStringList &l) { l.Delete(3); }, abc, true},
      {"delete from an empty list", {}, [](TStringList &l) { l.Delete(0); }, {}, true},
      {"insert items in the middle",
       abc,
       [](TStringList &l) {
         // The run goes in before the item at 1 and keeps its own order: a, then x and y, then b
         // and c.
         l.InsertItems(1, ItemsOf({"x", "y"}));
       },
       {"a", "x", "y", "b", "c"},
       false},
      {"insert items at the end",
       abc,
       [](TStringList &l) { l.InsertItems(3, ItemsOf({"x"})); },
       {"a", "b", "c", "x"},
       false},
      {"insert items into an empty list",
       {},
       [](TStringList &l) {
         // In an empty list 0 is both the front and the end, the one index that an insert may use.
         l.InsertItems(0, ItemsOf({"x", "y"}));
       },
       {"x", "y"},
       false},
      {"insert no items", abc, [](TStringList &l) { l.InsertItems(2, {}); }, abc, false},
      {"insert items past the end", abc, [](TStringList &l) { l.InsertItems(4, ItemsOf({"x"})); },
       abc, true},
      {"insert items before the front", abc,
       [](TStringList &l) { l.InsertItems(-1, ItemsOf({"x"})); }, abc, true},
      {"delete a range in the middle",
       {"a", "b", "c", "d"},
       [](TStringList &l) { l.DeleteRange(1, 2); },
       {"a", "d"},
       false},
      {"delete a range to the end", abc, [](TStringList &l) { l.DeleteRange(1, 2); }, {"a"}, false},
      {"delete everything as a range", abc, [](TStringList &l) { l.DeleteRange(0, 3); }, {}, false},
      {"delete an empty range", abc, [](TStringList &l) { l.DeleteRange(1, 0); }, abc, false},
      {"delete a range one past the end", abc, [](TStringList &l) { l.DeleteRange(1, 3); }, abc,
       true},
      {"delete a range from before the front", abc, [](TStringList &l) { l.DeleteRange(-1, 2); },
       abc, true},
      {"delete a range starting at the end", abc, [](TStringList &l) { l.DeleteRange(3, 1); }, abc,
       true},
      {"delete a range of the largest count", abc,
       [](TStringList &l) { l.DeleteRange(2, INT_MAX); }, abc, true},
      {"clear", abc, [](TStringList &l) { l.Clear(); }, {}, false},
  };
  for (const TEditCase &c : cases) {
    TStringList list = ListOf(c.Before);
    if (c.Refused)
      EXPECT_THROW(c.Edit(list), std::out_of_range) << c.Name;
    else
      EXPECT_NO_THROW(c.Edit(list)) << c.Name;
    // Compared after a refused edit as well: a run or range that is partly out of bounds must not
    // be carried out in part.
    EXPECT_EQ(Texts(list), c.After) << c.Name;
    EXPECT_EQ(list.Count(), static_cast<int>(c.After.size())) << c.Name;
    EXPECT_EQ(list.Empty(), c.After.empty()) << c.Name;
  }
}

TEST(StringList, ObjectsAndValuesStayWithTheirTexts) {
  // Only the addresses of these matter: they tell the objects apart.
  int one = 1, two = 2, three = 3;
  TStringList list;
  EXPECT_EQ(list.Add("one", &one), 0);
  EXPECT_EQ(list.AddValue("value", 42), 1);
  list.Insert(0, "two", &two);
  // The list is two, one, value before this and two, three, plain, one, value after it. The item
  // "plain" gives only its text, and Delete(2) takes it out again, so the items behind it move up
  // with their objects and values.
  list.InsertItems(1, {{"three", &three, 7}, {"plain"}});
  list.Delete(2);
  // Stops the test when the texts differ, since the indexes below would then point at other items
  // or past the end.
  ASSERT_EQ(Texts(list), (std::vector<std::string>{"two", "three", "one", "value"}));
  EXPECT_EQ(list.At(0).Object, &two);
  EXPECT_EQ(list.At(1).Object, &three);
  EXPECT_EQ(list.At(1).Value, 7);
  EXPECT_EQ(list.At(2).Object, &one);
  // An item added with AddValue has no object.
  EXPECT_EQ(list.At(3).Object, nullptr);
  EXPECT_EQ(list.At(3).Value, 42);
  // Removes "two" and "three", so "one" moves from 2 to 0 and "value" from 3 to 1, each with what
  // belongs to it.
  list.DeleteRange(0, 2);
  EXPECT_EQ(list.At(0).Object, &one);
  EXPECT_EQ(list.At(1).Value, 42);
}

TEST(StringList, IndexAccessReadsAndWritesWithinTheListOnly) {
  TStringList list = ListOf({"a", "b"});
  list[1] = "B";
  // The const reference picks the const operator[], which needs its own checks beside the writable
  // one.
  const TStringList &view = list;
  EXPECT_EQ(view[0], "a");
  EXPECT_EQ(view[1], "B");
  // The nearest indexes outside a list of two, and the extremes of int.
  for (int index : {-1, 2, INT_MAX, INT_MIN}) {
    EXPECT_THROW(list[index], std::out_of_range) << index;
    EXPECT_THROW(view[index], std::out_of_range) << index;
    EXPECT_THROW(view.At(index), std::out_of_range) << index;
  }
}

TEST(StringList, IndexOfFindsTheFirstTextEqualButForCase) {
  // "beta" and "BETA" are equal but for case, so the first one, at 1, is the answer. The empty
  // text is an item like any other, found at 3. The last item is "t" between two accented letters
  // of two bytes each: the "t" matches in either case, the accented letters only byte for byte.
  const TStringList list = ListOf({"Alpha", "beta", "BETA", "", "\xC3\xA9t\xC3\xA9"});
  const struct {
    std::string Text;
    int Index;
  } cases[] = {
      {"alpha", 0},
      {"ALPHA", 0},
      {"Beta", 1},
      {"", 3},
      {"alph", -1},
      {"alphas", -1},
      {"gamma", -1},
      {"\xC3\xA9T\xC3\xA9", 4},
      {"\xC3\x89t\xC3\x89", -1}, // letters beyond ASCII keep their case
  };
  for (const auto &c : cases)
    EXPECT_EQ(list.IndexOf(c.Text), c.Index) << c.Text;
  // The empty text is found only where an item holds it, so an empty list gives -1.
  EXPECT_EQ(TStringList().IndexOf(""), -1);
}

TEST(StringList, CompareTextNoCaseOrdersBytesWithAsciiLettersFolded) {
  // The "[" case fixes the direction of folding: "[" is 0x5B, above "A" at 0x41 but below "a" at
  // 0x61, so folding to lower case would turn the sign round. The 0xE9 case needs bytes compared
  // as unsigned: as a signed char it would be -23 and sort before "z".
  const struct {
    std::string A, B;
    int Sign;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "abd", -1}, {"B", "a", 1}, {"ab", "abc", -1},
      {"abc", "ab", 1},  {"", "", 0},        {"", "a", -1}, {"[", "a", 1}, // '[' is above 'A'
      {"\xE9", "z", 1}, // bytes above 0x7F sort after ASCII
  };
  for (const auto &c : cases) {
    const int r = CompareTextNoCase(c.A, c.B);
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1: a result of 32 gives 1 -
    // 0 = 1, and -5 gives 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
  }
}

TEST(StringList, SortIgnoresCaseAndKeepsTheOrderOfEqualTexts) {
  // Two texts equal but for case get different objects, so that the checks after the sort can tell
  // which is which.
  int first = 1, second = 2;
  TStringList list;
  list.Add("b");
  list.Add("Same", &first);
  list.Add("a");
  list.Add("SAME", &second);
  list.Add("C");
  list.Sort();
  // Plain byte order would give C, SAME, Same, a, b. "Same" was added before "SAME" and must stay
  // ahead of it.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "C", "Same", "SAME"}));
  // The objects must move with their texts: "Same" goes from 1 to 3 and "SAME" from 3 to 4.
  EXPECT_EQ(list.At(3).Object, &first);
  EXPECT_EQ(list.At(4).Object, &second);
}

} // namespace
