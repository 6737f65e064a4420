// The search of find and replace as pure logic: each option on its own and together, places in
// lines of other scripts and beyond the 16-bit characters, matches across a line break,
// regular-expression errors, patterns that would backtrack without end on a long line (which
// overflowed libstdc++'s std::regex), and the replacement texts with groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/textsearch.h"

namespace {

// Goes through UTF-8 decoding, so a character beyond the 16-bit range becomes two Text16 units;
// the expected positions below depend on that.
std::vector<Text16> Lines(const std::vector<std::string> &utf8) {
  std::vector<Text16> lines;
  for (const std::string &line : utf8)
    lines.push_back(Utf8ToText16(line));
  return lines;
}

// Assign asks for lines by number counted from 1, hence the n - 1 into the vector.
TSEARCHTEXT TextOf(const std::vector<Text16> &lines) {
  TSEARCHTEXT text;
  // The explicit reference return type matters: without it the lambda would deduce Text16 and hand
  // back a copy of each line.
  text.Assign(static_cast<int>(lines.size()),
              [&](int n) -> const Text16 & { return lines[n - 1]; });
  return text;
}

// A match as "line:pos-line:pos".
std::string Where(const TTEXTMATCH &m) {
  // Lines count from 1 and positions from 0, and the end lies just past the match: "select" at the
  // start of the first line gives "1:0-1:6".
  return std::to_string(m.Line) + ":" + std::to_string(m.Pos) + "-" + std::to_string(m.EndLine) +
         ":" + std::to_string(m.EndPos);
}

std::vector<std::string> Found(const std::vector<std::string> &text, const std::string &find,
                               const TSEARCHOPTIONS &options) {
  const std::vector<Text16> lines = Lines(text);
  const TSEARCHTEXT searched = TextOf(lines);
  TTEXTSEARCH search;
  // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function. An
  // empty find text must be accepted here too.
  EXPECT_TRUE(search.SetPattern(find, options)) << search.Error();
  std::vector<std::string> where;
  for (const TTEXTMATCH &m : search.FindAll(searched))
    where.push_back(Where(m));
  // A search can also fail while matching; without this check such a failure would pass for a text
  // with no matches.
  EXPECT_EQ(search.Error(), "");
  return where;
}

// Matches holds the expected places in the form Where writes, in the order FindAll returns them.
struct TFindCase {
  const char *Name;
  std::vector<std::string> Text;
  const char *Find;
  TSEARCHOPTIONS Options;
  std::vector<std::string> Matches;
};

// The flags are, in order, match case, whole word and regular expression.
const TSEARCHOPTIONS Plain{}, Case{true, false, false}, Word{false, true, false},
    Regex{false, false, true}, RegexCaseWord{true, true, true};

// Two traced rows: in "id, order_id, id2, (id)" the underscore and the digit count as parts of a
// word, so only 0-2 and 20-22 remain. In the emoji row the emoji takes units 0 and 1, é is 3 and x
// is 5.
const TFindCase FindCases[] = {
    {"plain text ignores case",
     {"Select a FROM t", "select b"},
     "select",
     Plain,
     {"1:0-1:6", "2:0-2:6"}},
    {"match case", {"Select a", "select b"}, "select", Case, {"2:0-2:6"}},
    {"case of other scripts", {"POLOŽKY položky"}, "položky", Plain, {"1:0-1:7", "1:8-1:15"}},
    {"whole word", {"id, order_id, id2, (id)"}, "id", Word, {"1:0-1:2", "1:20-1:22"}},
    {"whole word of a text that starts with a sign", {"(a) x(a)y"}, "(a)", Word, {"1:0-1:3"}},
    {"signs are plain text", {"a.b a+b (a|b)* $1"}, "(a|b)*", Plain, {"1:8-1:14"}},
    {"regular expression", {"x1 y22 z333"}, "[a-z]\\d{2,}", Regex, {"1:3-1:6", "1:7-1:11"}},
    {"every option together",
     {"Id ID id_x ID"},
     "I[dD]",
     RegexCaseWord,
     {"1:0-1:2", "1:3-1:5", "1:11-1:13"}},
    {"no match of no characters", {"abc"}, "x*", Regex, {}},
    {"line anchors", {"ab", "ba", "ab"}, "^a", Regex, {"1:0-1:1", "3:0-3:1"}},
    {"a match across a line break", {"end;", "begin"}, ";\\s+b", Regex, {"1:3-2:1"}},
    {"places count 16-bit characters", {"\xF0\x9F\x98\x80 é x"}, "x", Plain, {"1:5-1:6"}},
    {"matches do not overlap", {"aaaa"}, "aa", Plain, {"1:0-1:2", "1:2-1:4"}},
    {"an empty find text finds nothing", {"abc"}, "", Plain, {}},
    {"an empty text", {}, "a", Plain, {}},
};

TEST(TextSearch, FindsWithEachOption) {
  for (const TFindCase &c : FindCases)
    EXPECT_EQ(Found(c.Text, c.Find, c.Options), c.Matches) << c.Name;
}

// Places count characters from 1, not bytes: in "ä*+*" the last star is the fourth character but
// the fifth byte. An error at the end of the pattern names the place after it, so "(ab" gives 4.
TEST(TextSearch, RegularExpressionErrorsNameTheirPlace) {
  struct {
    const char *Pattern;
    const char *Error;
  } const cases[] = {
      {"(ab", "missing closing parenthesis at character 4"},
      {"a[b", "missing terminating ] for character class at character 4"},
      {"ä*+*", "quantifier does not follow a repeatable item at character 4"},
      {"\\", "\\ at end of pattern at character 2"},
  };
  // The message and its place must read the same with whole word switched on.
  for (const auto &c : cases)
    for (bool word : {false, true}) {
      TTEXTSEARCH search;
      EXPECT_FALSE(search.SetPattern(c.Pattern, {false, word, true})) << c.Pattern;
      EXPECT_EQ(search.Error(), c.Error) << c.Pattern << (word ? " (whole word)" : "");
      EXPECT_FALSE(search.Ready());
    }
  TTEXTSEARCH search;
  EXPECT_TRUE(search.SetPattern("(ab", Plain)) << "plain text has no syntax";
}

// The texts on which std::regex overflowed the stack: they are searched, or the search ends
// with an error, and nothing crashes.
TEST(TextSearch, LongLinesNeitherCrashNorHang) {
  std::vector<Text16> a{Str8To16(std::string(1'000'000, 'a'))};
  TSEARCHTEXT text = TextOf(a);
  TTEXTSEARCH search;
  ASSERT_TRUE(search.SetPattern("a+c", Regex));
  // Only the absence of matches is checked, so ending with an error is accepted here as well.
  EXPECT_TRUE(search.FindAll(text).empty());
  std::string ab;
  for (int i = 0; i < 50'000; ++i)
    ab += "ab";
  // 50,000 pairs and the closing c make 100,001 characters, which is the end position expected
  // below.
  std::vector<Text16> abLine{Str8To16(ab + "c")};
  text = TextOf(abLine);
  ASSERT_TRUE(search.SetPattern("(a|b)*c", Regex));
  const std::vector<TTEXTMATCH> found = search.FindAll(text);
  // Either outcome is allowed, but not a mixture: one match over the whole line, or an error and
  // no matches.
  if (search.Error().empty()) {
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Where(found[0]), "1:0-1:100001");
  } else {
    EXPECT_TRUE(found.empty());
  }
  // Backtracking that cannot end in any time: the match limit ends it.
  std::vector<Text16> x{Str8To16(std::string(40, 'x'))};
  // The ways to split 40 x's among the nested repeats grow exponentially, and each fails for want
  // of a y or z.
  text = TextOf(x);
  ASSERT_TRUE(search.SetPattern("(x+x+)+[yz]", Regex));
  EXPECT_TRUE(search.FindAll(text).empty());
  EXPECT_EQ(search.Error(), "match limit exceeded");
}

// Replacement builds the text for one match, not the whole line. \S+ takes the comma too, hence
// "7, AS id"; $$ yields one dollar sign, and in a plain search $1 stays literal.
TEST(TextSearch, ReplacementsWithGroups) {
  const std::vector<Text16> lines = Lines({"id = 7, name = 'x'"});
  const TSEARCHTEXT text = TextOf(lines);
  struct {
    const char *Find, *Replace;
    TSEARCHOPTIONS Options;
    std::vector<std::string> Replaced;
  } const cases[] = {
      {"(\\w+) = (\\S+)", "$2 AS $1", Regex, {"7, AS id", "'x' AS name"}},
      {"(?<v>\\d)", "[${v}$$]", Regex, {"[7$]"}},
      {"=", "$1", Plain, {"$1", "$1"}},
  };
  for (const auto &c : cases) {
    TTEXTSEARCH search;
    ASSERT_TRUE(search.SetPattern(c.Find, c.Options));
    std::vector<std::string> replaced;
    for (const TTEXTMATCH &m : search.FindAll(text)) {
      std::string out;
      ASSERT_TRUE(search.Replacement(text, m, c.Replace, out)) << search.Error();
      replaced.push_back(out);
    }
    EXPECT_EQ(replaced, c.Replaced) << c.Find;
  }
  TTEXTSEARCH search;
  ASSERT_TRUE(search.SetPattern("(a)", Regex));
  const std::vector<Text16> a = Lines({"a"});
  const TSEARCHTEXT atext = TextOf(a);
  std::string out;
  // The pattern has one group, so $2 must fail with an error instead of inserting nothing.
  EXPECT_FALSE(search.Replacement(atext, search.FindAll(atext).at(0), "$2", out));
  EXPECT_EQ(search.Error(), "unknown substring");
}

TEST(TextSearch, OffsetsOfPlaces) {
  const std::vector<Text16> lines = Lines({"aé", "\xF0\x9F\x98\x80z"});
  const TSEARCHTEXT text = TextOf(lines);
  EXPECT_EQ(text.Buffer(), "aé\n\xF0\x9F\x98\x80z");
  EXPECT_EQ(text.OffsetOf(1, 2), 3u);
  EXPECT_EQ(text.OffsetOf(1, 9), 3u) << "a place beyond the line is its end";
  EXPECT_EQ(text.OffsetOf(2, 2), 8u);
  EXPECT_EQ(text.OffsetOf(2, 3), 9u);
}

} // namespace
