// The undo history as pure logic: which changes join one step (typing runs broken at words and
// pauses, BackSpace and Delete runs), which stand alone, what undo and redo hand back, that a new
// change drops the redo list and that the oldest steps go once the texts outgrow the bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "widgets/undohistory.h"

namespace {

using namespace std::chrono_literals;
using TClock = TUNDOHISTORY::TClock;

TTextLines Lines(std::initializer_list<const char *> lines) {
  TTextLines text;
  for (const char *line : lines)
    text.push_back(Str8To16(line));
  return text;
}

TTextChange Change(TTextPlace start, TTextLines removed, TTextLines inserted) {
  TTextChange change;
  change.Start = start;
  change.Removed = std::move(removed);
  change.Inserted = std::move(inserted);
  change.After.Cursor = EndOfText(start, change.Inserted);
  return change;
}

// Types the text character by character from the place, gap apart from t0 on.
void TypeAt(TUNDOHISTORY &history, TTextPlace at, const std::string &text, TClock::time_point t0,
            std::chrono::milliseconds gap = 10ms) {
  for (size_t i = 0; i < text.size(); ++i) {
    history.Record(Change(at, Lines({""}), Lines({text.substr(i, 1).c_str()})), TEditKind::Typing,
                   t0 + gap * static_cast<int>(i));
    ++at.Pos;
  }
}

// The Inserted texts of the steps, newest first, as undo hands them back.
std::vector<std::string> UndoAll(TUNDOHISTORY &history) {
  std::vector<std::string> steps;
  while (const TTextChange *step = history.Undo())
    steps.push_back(Str16To8(step->Inserted[0]));
  return steps;
}

TEST(UndoHistory, TypingRunsBreakAtNewWordsPausesAndMoves) {
  const auto t0 = TClock::now();
  const struct {
    const char *Name;
    std::chrono::milliseconds Gap;
    bool BreakAfterThird;
    std::vector<std::string> Steps;
  } cases[] = {
      {"words", 10ms, false, {"def", "abc "}},
      {"a pause between keys", TUNDOHISTORY::RunPause, false, {"f", "e", "d", " ", "c", "b", "a"}},
      {"a cursor move", 10ms, true, {"def", " ", "abc"}},
  };
  for (const auto &c : cases) {
    TUNDOHISTORY history;
    TypeAt(history, {1, 0}, "abc", t0, c.Gap);
    if (c.BreakAfterThird)
      history.BreakRun();
    TypeAt(history, {1, 3}, " def", t0 + 3 * c.Gap, c.Gap);
    EXPECT_EQ(UndoAll(history), c.Steps) << c.Name;
  }
}

TEST(UndoHistory, AnSqlNameIsOneWord) {
  TUNDOHISTORY history;
  TypeAt(history, {1, 0}, "order_date + 1", TClock::now());
  EXPECT_EQ(UndoAll(history), (std::vector<std::string>{"1", "order_date + "}));
}

TEST(UndoHistory, TypingElsewhereStartsANewStep) {
  TUNDOHISTORY history;
  const auto t0 = TClock::now();
  TypeAt(history, {1, 0}, "ab", t0);
  TypeAt(history, {2, 0}, "cd", t0 + 20ms);
  EXPECT_EQ(UndoAll(history), (std::vector<std::string>{"cd", "ab"}));
}

TEST(UndoHistory, BackSpaceAndDeleteRunsJoinAcrossLineBreaks) {
  TUNDOHISTORY history;
  const auto t0 = TClock::now();
  // BackSpace from (2, 2) back over "b", "a", the break and "z": the removed text grows in front.
  history.Record(Change({2, 1}, Lines({"b"}), Lines({""})), TEditKind::BackSpace, t0);
  history.Record(Change({2, 0}, Lines({"a"}), Lines({""})), TEditKind::BackSpace, t0 + 1ms);
  history.Record(Change({1, 1}, Lines({"", ""}), Lines({""})), TEditKind::BackSpace, t0 + 2ms);
  history.Record(Change({1, 0}, Lines({"z"}), Lines({""})), TEditKind::BackSpace, t0 + 3ms);
  // Delete at one place: the removed text grows behind.
  history.Record(Change({1, 0}, Lines({"x"}), Lines({""})), TEditKind::Delete, t0 + 4ms);
  history.Record(Change({1, 0}, Lines({"", ""}), Lines({""})), TEditKind::Delete, t0 + 5ms);
  const TTextChange *deletes = history.Undo();
  ASSERT_NE(deletes, nullptr);
  EXPECT_EQ(deletes->Removed, Lines({"x", ""}));
  const TTextChange *backspaces = history.Undo();
  ASSERT_NE(backspaces, nullptr);
  EXPECT_EQ(backspaces->Start, (TTextPlace{1, 0}));
  EXPECT_EQ(backspaces->Removed, Lines({"z", "ab"}));
  EXPECT_FALSE(history.CanUndo());
}

TEST(UndoHistory, OtherChangesAreStepsOfTheirOwn) {
  TUNDOHISTORY history;
  const auto t0 = TClock::now();
  history.Record(Change({1, 0}, Lines({""}), Lines({"pasted"})), TEditKind::Other, t0);
  history.Record(Change({1, 6}, Lines({""}), Lines({"again"})), TEditKind::Other, t0 + 1ms);
  // Typing after a paste or over a selection starts its own step, then goes on in it.
  history.Record(Change({1, 0}, Lines({"pastedagain"}), Lines({"x"})), TEditKind::Typing, t0 + 2ms);
  history.Record(Change({1, 1}, Lines({""}), Lines({"y"})), TEditKind::Typing, t0 + 3ms);
  EXPECT_EQ(UndoAll(history), (std::vector<std::string>{"xy", "again", "pasted"}));
}

TEST(UndoHistory, UndoAndRedoWalkTheStepsAndANewChangeDropsTheRedoList) {
  TUNDOHISTORY history;
  const auto t0 = TClock::now();
  TypeAt(history, {1, 0}, "one", t0);
  history.BreakRun();
  TypeAt(history, {1, 3}, "two", t0 + 1s);
  EXPECT_EQ(Str16To8(history.Undo()->Inserted[0]), "two");
  EXPECT_EQ(Str16To8(history.Undo()->Inserted[0]), "one");
  EXPECT_EQ(history.Undo(), nullptr) << "undo past the start";
  EXPECT_EQ(Str16To8(history.Redo()->Inserted[0]), "one");
  EXPECT_TRUE(history.CanRedo());
  TypeAt(history, {1, 3}, "new", t0 + 2s);
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.Redo(), nullptr);
  // Typing right after an undo starts a new step: "new" does not join "one".
  EXPECT_EQ(UndoAll(history), (std::vector<std::string>{"new", "one"}));
}

TEST(UndoHistory, TheOldestStepsGoOnceTheTextsOutgrowTheBound) {
  TUNDOHISTORY history(1000);
  const auto t0 = TClock::now();
  for (int i = 0; i < 10; ++i)
    history.Record(Change({1, 0}, Lines({""}), Lines({std::string(100, 'a' + i).c_str()})),
                   TEditKind::Other, t0 + std::chrono::milliseconds(i));
  EXPECT_LE(history.Bytes(), 1000u);
  const std::vector<std::string> steps = UndoAll(history);
  ASSERT_FALSE(steps.empty());
  EXPECT_LT(steps.size(), 10u);
  EXPECT_EQ(steps.front(), std::string(100, 'j'));
  // A step bigger than the whole bound is still kept, alone.
  TUNDOHISTORY small(10);
  small.Record(Change({1, 0}, Lines({""}), Lines({"first"})), TEditKind::Other, t0);
  small.Record(Change({1, 0}, Lines({""}), Lines({std::string(500, 'x').c_str()})),
               TEditKind::Other, t0 + 1ms);
  EXPECT_EQ(UndoAll(small), (std::vector<std::string>{std::string(500, 'x')}));
}

TEST(UndoHistory, EndOfTextAndJoiningTexts) {
  EXPECT_EQ(EndOfText({3, 2}, Lines({"abc"})), (TTextPlace{3, 5}));
  EXPECT_EQ(EndOfText({3, 2}, Lines({"abc", "", "de"})), (TTextPlace{5, 2}));
  EXPECT_EQ(JoinTexts(Lines({"a", "b"}), Lines({"c", "d"})), Lines({"a", "bc", "d"}));
}

} // namespace
