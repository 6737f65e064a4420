// SQL highlighting as pure logic: the spans of single lines for each kind of token, what stays
// open at a line break (comments, strings, quoted identifiers, dollar-quoted bodies), and the
// stored line states following edits: re-lexed from the edited line down only as far as asked
// for and only as far as they change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/sqlhighlight.h"

namespace {

// A span as letters: each character of the line replaced by the letter of its kind (. plain,
// K keyword, S string, I quoted identifier, N number, C comment).
std::string Marks(const std::string &line, const std::vector<TSqlSpan> &spans) {
  std::string marks(line.size(), '.');
  const char letters[] = ".KSINC";
  for (const TSqlSpan &span : spans)
    for (int i = span.Start; i < span.Start + span.Length; ++i)
      marks[i] = letters[static_cast<int>(span.Kind)];
  return marks;
}

std::string Style(TSQLHIGHLIGHTER &h, const std::string &line, TSqlLineState &state) {
  std::vector<TSqlSpan> spans;
  state = h.StyleLine(Str8To16(line), state, &spans);
  return Marks(line, spans);
}

TEST(SqlHighlight, TokensOfOneLine) {
  const struct {
    const char *Line, *Marks;
  } cases[] = {
      {"select a from t", "KKKKKK...KKKK.."},
      {"SeLeCt 1.5e3, .5, 42, x1, 1e", "KKKKKK.NNNNN..NN..NN......N."},
      {"where s = 'it''s' and", "KKKKK.....SSSSSSS.KKK"},
      {"\"Select\" \"a\"\"b\" `x y`", "IIIIIIII.IIIIII.IIIII"},
      {"x -- select 'a'", "..CCCCCCCCCCCCC"},
      {"a /* b */ or", "..CCCCCCC.KK"},
      {"$1 $$body$$ $tag$ x $tag$ y", ".N.SSSSSSSS.SSSSSSSSSSSSS.."},
      {"table_1 émile2 _x9", "..................."},
  };
  for (const auto &c : cases) {
    TSQLHIGHLIGHTER h;
    TSqlLineState state = SQL_STATE_NORMAL;
    const std::string line = c.Line;
    const std::string expected = c.Marks;
    EXPECT_EQ(Style(h, line, state), expected) << c.Line;
    EXPECT_EQ(state, SQL_STATE_NORMAL) << c.Line;
  }
}

TEST(SqlHighlight, WhatIsOpenAtABreakGoesOnInTheNextLine) {
  const struct {
    const char *First, *Second, *SecondMarks, *Third;
  } cases[] = {
      {"select /* a", "still */ from", "CCCCCCCC.KKKK", "select"},
      {"select 'a", "b' from", "SS.KKKK", "select"},
      {"select \"a", "b\" from", "II.KKKK", "select"},
      {"do $f$ begin", "end $g$ $f$ from", "SSSSSSSSSSS.KKKK", "select"},
  };
  for (const auto &c : cases) {
    TSQLHIGHLIGHTER h;
    TSqlLineState state = SQL_STATE_NORMAL;
    Style(h, c.First, state);
    EXPECT_NE(state, SQL_STATE_NORMAL) << c.First;
    EXPECT_EQ(Style(h, c.Second, state), c.SecondMarks) << c.First;
    EXPECT_EQ(Style(h, c.Third, state), "KKKKKK") << c.First;
  }
}

TEST(SqlHighlight, KeywordsOfTheStandardAndOfTheDatabases) {
  for (const char *word : {"SELECT", "select", "Returning", "LIMIT", "ilike", "pragma", "WITH"})
    EXPECT_TRUE(IsSqlKeyword(Str8To16(word))) << word;
  for (const char *word : {"customers", "selects", "", "SELECT1"})
    EXPECT_FALSE(IsSqlKeyword(Str8To16(word))) << word;
}

// The lines of a text as the editor keeps them, with the highlighter told of each change.
class TText {
public:
  explicit TText(int count) {
    for (int i = 0; i < count; ++i)
      Lines.push_back(Str8To16("select " + std::to_string(i)));
    H.Reset(count);
  }
  void Set(int n, const std::string &s) {
    Lines[n - 1] = Str8To16(s);
    H.LineChanged(n);
  }
  void Insert(int n, const std::string &s) {
    Lines.insert(Lines.begin() + n - 1, Str8To16(s));
    H.LinesInserted(n, 1);
  }
  void Delete(int n, int count) {
    Lines.erase(Lines.begin() + n - 1, Lines.begin() + n - 1 + count);
    H.LinesDeleted(n, count);
  }
  TSqlLineState At(int n) {
    return H.StateAt(n, [this](int k) -> const Text16 & { return Lines[k - 1]; });
  }
  // The state at line n worked out from the top, for comparison.
  TSqlLineState Fresh(int n) {
    TSQLHIGHLIGHTER fresh;
    TSqlLineState state = SQL_STATE_NORMAL;
    for (int k = 1; k < n; ++k)
      state = fresh.StyleLine(Lines[k - 1], state, nullptr);
    return state == SQL_STATE_NORMAL ? 0 : 1;
  }
  bool Open(int n) { return At(n) != SQL_STATE_NORMAL; }

  std::vector<Text16> Lines;
  TSQLHIGHLIGHTER H;
};

TEST(SqlHighlight, LineStatesFollowEditsAndAreWorkedOutOnlyAsFarAsAsked) {
  TText text(100000);
  EXPECT_FALSE(text.Open(50));
  text.Set(1, "/* open");
  EXPECT_TRUE(text.Open(40));
  EXPECT_LT(text.H.KnownLines(), 1000) << "only the lines up to the one asked for";
  EXPECT_TRUE(text.Open(100000));
  text.Set(1, "/* open */");
  EXPECT_FALSE(text.Open(30));
  EXPECT_FALSE(text.Open(100000));
  // An edit that changes no state leaves every stored state right at once.
  text.Set(500, "select 'x'");
  text.At(501);
  EXPECT_EQ(text.H.KnownLines(), 100000);
}

TEST(SqlHighlight, InsertedAndDeletedLinesKeepTheStatesRight) {
  TText text(300);
  const struct {
    const char *Name;
    std::function<void(TText &)> Edit;
  } steps[] = {
      {"open a string in 10", [](TText &t) { t.Set(10, "select 'abc"); }},
      {"close it in an inserted 20", [](TText &t) { t.Insert(20, "def'"); }},
      {"insert a comment opener at 1", [](TText &t) { t.Insert(1, "/*"); }},
      {"delete lines 2 to 50", [](TText &t) { t.Delete(2, 49); }},
      {"delete the opener", [](TText &t) { t.Delete(1, 1); }},
      {"dollar quote at the end",
       [](TText &t) { t.Insert(static_cast<int>(t.Lines.size()), "$q$"); }},
  };
  for (const auto &step : steps) {
    text.At(static_cast<int>(text.Lines.size()) / 2);
    step.Edit(text);
    for (int n : {1, 2, 15, 25, 60, 150, static_cast<int>(text.Lines.size())})
      EXPECT_EQ(text.At(n) == SQL_STATE_NORMAL ? 0 : 1, text.Fresh(n))
          << step.Name << ", line " << n;
  }
}

} // namespace
