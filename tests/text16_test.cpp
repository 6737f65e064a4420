// Sixteen-bit text: the escape conversions, the title conversion and the character-indexed
// string operations.
#include "core/text16.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <random>

namespace {

// Builds the text from its 16-bit values, without the escapes under test, so zeros, carets and
// lone surrogates can be written directly.
Text16 T(std::initializer_list<uint16_t> chars) {
  Text16 r;
  for (uint16_t c : chars)
    r += Char16(c);
  return r;
}

// Characters shown as hex codes so that a failing case is readable.
std::string Show(const Text16 &s) {
  std::string r;
  char buf[8];
  // Characters are counted from 1. An odd last byte is not a character and does not show up here,
  // which is why some tests compare the raw strings as well.
  for (int k = 1; k <= Length16(s); ++k) {
    snprintf(buf, sizeof buf, "%s%04X", k > 1 ? " " : "", CharAt16(s, k));
    r += buf;
  }
  return r;
}

struct DecodeCase {
  std::string In;
  Text16 Out;
};

// A caret followed by decimal digits is the character with that number, and one ";" after it ends
// the number and is dropped: in "^337;;" the first goes and the second is text. "^^" is a caret,
// and a caret without digits gives character 0, also dropping a ";" behind it. Other bytes become
// the character with the same value.
TEST(Str8To16, DecodesEscapes) {
  const DecodeCase cases[] = {
      {"", T({})},
      {"AB", T({'A', 'B'})},
      {"A^^B", T({'A', '^', 'B'})},
      {"^337x", T({0x151, 'x'})},
      {"^65;5", T({'A', '5'})},
      {"^", T({0})},
      {"^x", T({0, 'x'})},
      {"^^", T({'^'})},
      {"^^^", T({'^', 0})},
      {"^^65", T({'^', '6', '5'})},
      {"^0", T({0})},
      {"^00065", T({'A'})},
      {"^65535", T({0xFFFF})},
      {"^337^369", T({0x151, 0x171})},
      {"^337;;", T({0x151, ';'})},
      {"^;", T({0})},
      {"^;5", T({0, '5'})},
      {"\xE9\xFF\x01", T({0xE9, 0xFF, 0x01})},
      {std::string("a\0b", 3), T({'a', 0, 'b'})},
  };
  for (const DecodeCase &c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(Show(Str8To16(c.In)), Show(c.Out));
    EXPECT_EQ(Str8To16(c.In), c.Out);
  }
}

// The whole run of digits is used up even when the number is far too large, so only the "A" is
// left after the 26 nines. A ";" behind such a number is dropped as usual.
TEST(Str8To16, NumbersAbove16BitsGiveTheReplacementCharacter) {
  const DecodeCase cases[] = {
      {"^65536", T({0xFFFD})},
      {"^70000", T({0xFFFD})},
      {"^70000;5", T({0xFFFD, '5'})},
      {"^70000x", T({0xFFFD, 'x'})},
      {"^99999999999999999999999999A", T({0xFFFD, 'A'})},
      {"^4294967361", T({0xFFFD})}, // 2^32 + 65 must not wrap to 'A'
      {"^131137", T({0xFFFD})},     // 2^17 + 65 must not wrap to 'A'
  };
  for (const DecodeCase &c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(Show(Str8To16(c.In)), Show(c.Out));
  }
}

TEST(Str8To16, FontSampleEndsWithTheDoubleAcuteLetters) {
  const Text16 s = Str8To16("ABC abc gyjwstIl 123 ^337^369^336^368");
  // The plain part has 21 characters and each of the four escapes gives one more, which makes 25.
  // The numbers 337, 369, 336 and 368 are 0x151, 0x171, 0x150 and 0x170.
  ASSERT_EQ(Length16(s), 25);
  EXPECT_EQ(Copy16(s, 1, 21), Str8To16("ABC abc gyjwstIl 123 "));
  EXPECT_EQ(Copy16(s, 22, 4), T({0x151, 0x171, 0x150, 0x170}));
}

// Characters up to 0xFF are written as one byte, with the caret doubled, and numbers start at
// 0x100, so "^256" is the smallest. The ";" is added only where the next character would be
// misread: 0x151 and "5" without it would give "^3375", which is character 3375.
TEST(Str16To8, EncodesEscapes) {
  const struct {
    Text16 In;
    std::string Out;
  } cases[] = {
      {T({}), ""},
      {T({'a', 'b'}), "ab"},
      {T({0x151, '5'}), "^337;5"},
      {T({'^'}), "^^"},
      {T({'\t'}), "\t"},
      {T({0}), std::string(1, '\0')},
      {T({0x151, 'x'}), "^337x"},
      {T({0x151, 0x171}), "^337^369"},
      {T({0x151, '^'}), "^337^^"},
      {T({0x151, ' ', '5'}), "^337 5"},
      {T({0x100}), "^256"},
      {T({0xFFFF}), "^65535"},
      {T({0xE9, 0xFF}), "\xE9\xFF"},
      {T({'^', '5'}), "^^5"},
      // A ";" after a number would be taken as the number's end and lost.
      {T({0x151, ';'}), "^337;;"},
      {T({0x151, ';', '5'}), "^337;;5"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.In));
    EXPECT_EQ(Str16To8(c.In), c.Out);
  }
}

// Characters that interact with the escapes come up far more often than in uniform noise.
uint16_t RandomChar(std::mt19937 &rng) {
  // Holds the escape signs, digits that could run on into a number, and both sides of the limit
  // between one byte and an escape, 0xFF and 0x100.
  static const uint16_t tricky[] = {'^', ';', '0', '5', '9', 0, 9, 0xFF, 0x100, 0xFFFF, 0xFFFD};
  // One draw in four comes from the table and one in four is a single-byte character; 2 and 3 both
  // reach the default, so half come from the whole range, lone surrogates included.
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
  case 0:
    return tricky[std::uniform_int_distribution<size_t>(0, std::size(tricky) - 1)(rng)];
  case 1:
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 0xFF)(rng));
  default:
    return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 0xFFFF)(rng));
  }
}

TEST(Str16To8, RoundTripsRandomUcs2Strings) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(20240611);
  for (int n = 0; n < 20000; ++n) {
    Text16 s;
    const int len = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int k = 0; k < len; ++k)
      s += Char16(RandomChar(rng));
    const std::string enc = Str16To8(s);
    // Only this direction can be checked: different escaped texts may decode to the same
    // characters, as "^65" and "A" do, so encoding again need not return the first text.
    ASSERT_EQ(Str8To16(enc), s) << Show(s) << " encoded as \"" << enc << "\"";
  }
}

// The four letters with a double acute get their Latin-2 codes, 0x151 becoming 0xF5. The others
// keep just their low byte, so 0x410 becomes 0x10, a control character, and 0x141 becomes "A".
TEST(Str16ToWindowTitle, OneBytePerCharacter) {
  const struct {
    uint16_t In;
    unsigned char Out;
  } cases[] = {
      {0x0150, 0xD5}, {0x0151, 0xF5}, {0x0170, 0xDB}, {0x0171, 0xFB}, {0x0141, 0x41},
      {0x0410, 0x10}, {'a', 'a'},     {0xE9, 0xE9},   {0x0000, 0x00}, {0xFFFF, 0xFF},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(Str16ToWindowTitle(T({c.In})), std::string(1, static_cast<char>(c.Out)));
  }
  EXPECT_EQ(Str16ToWindowTitle(Str8To16("T^337t ^1040")), "T\xF5t \x10");
  EXPECT_EQ(Str16ToWindowTitle(""), "");
}

// An odd last byte is not counted, so three bytes are one character. A zero character counts like
// any other and does not end the text.
TEST(Length16, HalfTheByteLength) {
  EXPECT_EQ(Length16(""), 0);
  EXPECT_EQ(Length16("a"), 0);
  EXPECT_EQ(Length16("abc"), 1);
  EXPECT_EQ(Length16("abcd"), 2);
  EXPECT_EQ(Length16(T({0x151, 'x', 0})), 3);
}

// Growing fills up with zero characters, a negative length changes nothing, and an odd last byte
// is cut off with the rest.
TEST(SetLength16, SetsTheByteLengthToTwiceN) {
  Text16 s = T({'a', 'b', 'c'});
  SetLength16(s, 2);
  EXPECT_EQ(s, T({'a', 'b'}));
  SetLength16(s, 4);
  EXPECT_EQ(s, T({'a', 'b', 0, 0}));
  SetLength16(s, -1);
  EXPECT_EQ(s, T({'a', 'b', 0, 0}));
  SetLength16(s, 0);
  EXPECT_EQ(s, "");
  Text16 odd = "abc";
  SetLength16(odd, 1);
  EXPECT_EQ(odd, "ab");
}

// An index below 1 is moved to 1 without shortening the count, so -5 with 2 still gives two
// characters. The INT_MIN and INT_MAX rows catch an index and a count being added in an int that
// overflows.
TEST(Copy16, CopiesCharactersClippedToTheString) {
  const Text16 abc = T({'a', 'b', 'c'});
  const struct {
    int Index, Count;
    Text16 Out;
  } cases[] = {
      {2, 1, T({'b'})},
      {1, 3, abc},
      {1, 10, abc},
      {3, 1, T({'c'})},
      {3, 5, T({'c'})},
      {4, 1, T({})},
      {10, 2, T({})},
      {2, 0, T({})},
      {2, -3, T({})},
      {0, 2, T({'a', 'b'})},
      {-5, 100, abc},
      {-5, 2, T({'a', 'b'})},
      {2, 2, T({'b', 'c'})},
      {0, 0, T({})},
      {-1, 5, abc},
      {INT_MIN, 1, T({'a'})},
      {2, INT_MAX, T({'b', 'c'})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.Index << " count " << c.Count);
    EXPECT_EQ(Copy16(abc, c.Index, c.Count), c.Out);
  }
  EXPECT_EQ(Copy16(T({0x151, 0x171}), 2, 1), T({0x171}));
}

// The index is clipped to the range from 1 to one past the last character: 0 and -3 insert at the
// front, 9 appends. An empty text accepts index 1.
TEST(Insert16, InsertsBeforeTheCharacter) {
  const Text16 xy = T({'x', 'y'});
  const struct {
    int Index;
    Text16 Out;
  } cases[] = {
      {1, T({'x', 'y', 'a', 'b'})}, {2, T({'a', 'x', 'y', 'b'})}, {3, T({'a', 'b', 'x', 'y'})},
      {9, T({'a', 'b', 'x', 'y'})}, {0, T({'x', 'y', 'a', 'b'})}, {-3, T({'x', 'y', 'a', 'b'})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Index);
    Text16 dest = T({'a', 'b'});
    Insert16(xy, dest, c.Index);
    EXPECT_EQ(dest, c.Out);
  }
  Text16 empty;
  Insert16(T({0x151}), empty, 1);
  EXPECT_EQ(empty, T({0x151}));
}

// Differs from Copy16 in the index: below 1 nothing is deleted, whatever the count, whereas Copy16
// would start at the first character. A count that is too large deletes up to the end.
TEST(Delete16, DeletesCharactersClippedToTheString) {
  const struct {
    Text16 In;
    int Index, Count;
    Text16 Out;
  } cases[] = {
      {T({'a'}), 1, 1, T({})},
      {T({'a', 'b', 'c'}), 2, 1, T({'a', 'c'})},
      {T({'a', 'b', 'c'}), 2, 9, T({'a'})},
      {T({'a', 'b', 'c'}), 4, 1, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), 2, 0, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), 2, -1, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), 0, 2, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), -3, 9, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), INT_MIN, 2, T({'a', 'b', 'c'})},
      {T({'a', 'b', 'c'}), 3, INT_MAX, T({'a', 'b'})},
      {T({0x151, 0x171, 'z'}), 1, 2, T({'z'})},
      {T({}), 1, 1, T({})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << Show(c.In) << " index " << c.Index << " count " << c.Count);
    Text16 s = c.In;
    Delete16(s, c.Index, c.Count);
    EXPECT_EQ(s, c.Out);
  }
}

// The rows stand on both sides of the limits: 0x2F is no word character but 0x30 is, and likewise
// 0xBF and 0xC0. The signs 0x3A, 0x40 and 0xD7 count as word characters, while the underscore does
// not. The last row is a single byte, which holds no whole character.
TEST(IsWordChar16, ClassifiesTheFirstCharacter) {
  const struct {
    Text16 In;
    bool Word;
  } cases[] = {
      {T({0x5F}), false}, {T({0x2D}), false},    {T({0x40}), true},      {T({0xE9}), true},
      {T({0xD7}), true},  {T({}), false},        {T({0x20}), false},     {T({0x2F}), false},
      {T({0x30}), true},  {T({0x39}), true},     {T({0x3A}), true},      {T({'A'}), true},
      {T({'Z'}), true},   {T({0x5B}), false},    {T({0x60}), false},     {T({'a'}), true},
      {T({'z'}), true},   {T({0x7B}), false},    {T({0xA0}), false},     {T({0xBF}), false},
      {T({0xC0}), true},  {T({0xFF}), true},     {T({0x100}), true},     {T({0x410}), true},
      {T({0}), false},    {T({'a', '-'}), true}, {T({'-', 'a'}), false}, {"a", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.In));
    EXPECT_EQ(IsWordChar16(c.In), c.Word);
  }
}

TEST(CharAt16, ReadsLowByteFirst) {
  // The length is given because the bytes include a zero, at which the string would otherwise end.
  const Text16 s = std::string("\x51\x01\x41\x00\x7F", 5);
  EXPECT_EQ(CharAt16(s, 1), 0x151);
  EXPECT_EQ(CharAt16(s, 2), 0x41);
  EXPECT_EQ(CharAt16(s, 3), 0); // the odd last byte is no character
  // Outside the text the result is 0, the same as for a real zero character, so only Length16 can
  // tell the two apart.
  EXPECT_EQ(CharAt16(s, 0), 0);
  EXPECT_EQ(CharAt16(s, -1), 0);
  EXPECT_EQ(Char16(0x1234), std::string("\x34\x12"));
  EXPECT_EQ(Char16(0), std::string(2, '\0'));
  EXPECT_EQ(Char16(0xFFFF), std::string("\xFF\xFF"));
}

// A high half followed by a low half is one character; a half anywhere else is a character of
// its own.
TEST(CodePointAt16, CombinesAPairAndNothingElse) {
  // Positions 2 and 3 form a pair: 0x10000 + (0x35 << 10) + 0x138 = 0x1D538. The low half at 4
  // follows a finished pair, the high half at 5 is followed by "x", and the one at 9 ends the
  // text, so these three stand alone. Asked for position 3, the function returns the low half
  // itself, and only there and at 8 does IsPairTail16 hold.
  const Text16 s = T({'a', 0xD835, 0xDD38, 0xDC00, 0xD83D, 'x', 0xD83D, 0xDE00, 0xD800});
  const struct {
    int Index;
    uint32_t CodePoint;
    bool Tail;
  } cases[] = {
      {0, 0, false},      {1, 'a', false},    {2, 0x1D538, false}, {3, 0xDD38, true},
      {4, 0xDC00, false}, {5, 0xD83D, false}, {6, 'x', false},     {7, 0x1F600, false},
      {8, 0xDE00, true},  {9, 0xD800, false}, {10, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_EQ(CodePointAt16(s, c.Index), c.CodePoint);
    EXPECT_EQ(IsPairTail16(s, c.Index), c.Tail);
  }
  // Checks the ends of the two ranges, which meet without a gap: 0xDBFF is the last high half and
  // 0xDC00 the first low half.
  EXPECT_TRUE(IsHighSurrogate(0xD800) && IsHighSurrogate(0xDBFF) && !IsHighSurrogate(0xDC00));
  EXPECT_TRUE(IsLowSurrogate(0xDC00) && IsLowSurrogate(0xDFFF) && !IsLowSurrogate(0xE000));
}

// The third row has the values where the UTF-8 length changes: 0x7F takes one byte, 0x80 and 0x7FF
// two, 0x800 and 0xFFFF three. The last pair is U+10FFFF, the highest code point. Each row has to
// convert in both directions.
TEST(Utf8, CharactersToUtf8AndBack) {
  const struct {
    Text16 Chars;
    std::string Utf8;
  } cases[] = {
      {T({}), ""},
      {T({'a', 0xE9, 0x150}), "a\xC3\xA9\xC5\x90"},
      {T({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {T({0x6F22, 0x5B57}), "\xE6\xBC\xA2\xE5\xAD\x97"},
      {T({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"}, // a surrogate pair is one character
      {T({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(Show(c.Chars));
    EXPECT_EQ(Text16ToUtf8(c.Chars), c.Utf8);
    EXPECT_EQ(Utf8ToText16(c.Utf8), c.Chars);
  }
  // Lone surrogates cannot be written as UTF-8.
  EXPECT_EQ(Text16ToUtf8(T({0xD800, 'x', 0xDC00})), "\xEF\xBF\xBD"
                                                    "x"
                                                    "\xEF\xBF\xBD");
}

// Every byte that belongs to no valid sequence gives one replacement character, so the encoded
// surrogate gives three and the value beyond the range four. A byte that breaks a sequence off is
// read again by itself, which keeps the "(" after 0xC3. The first literal is split because "b"
// would otherwise be read as a further digit of the hex escape.
TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  const struct {
    std::string Utf8;
    Text16 Chars;
  } cases[] = {
      {"a\xFF"
       "b",
       T({'a', 0xFFFD, 'b'})},
      {"\xC3", T({0xFFFD})},                                     // cut short
      {"\xC3(", T({0xFFFD, '('})},                               // not a continuation
      {"\xC0\xAF", T({0xFFFD, 0xFFFD})},                         // overlong
      {"\xED\xA0\x80", T({0xFFFD, 0xFFFD, 0xFFFD})},             // an encoded surrogate
      {"\xF4\x90\x80\x80", T({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})}, // beyond U+10FFFF
      {"\x80", T({0xFFFD})},
      {std::string("ab\0cd", 5), T({'a', 'b', 0, 'c', 'd'})}, // a NUL is kept
  };
  for (const auto &c : cases) {
    // Prints bytes that are not printable as escapes, so that a failing row can be read.
    SCOPED_TRACE(testing::PrintToString(c.Utf8));
    EXPECT_EQ(Utf8ToText16(c.Utf8), c.Chars);
  }
}

} // namespace
