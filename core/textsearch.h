// Finding text in an editor's lines: a pattern, plain text or a PCRE2 regular expression, with or
// without case and for whole words only, compiled once (with PCRE2's JIT where the machine has
// it) and run over the whole text, which is kept as one UTF-8 buffer with a line feed between the
// lines. A match limit and a bounded JIT stack end a pattern that would backtrack without end
// with an error instead of a hang or a stack overflow. Pure logic: the editors highlight, move to
// and replace what it finds.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/text16.h"

// How the find text is read.
struct TSEARCHOPTIONS {
  // Capitals and small letters differ (for every script, not only ASCII).
  bool MatchCase = false;
  // A match neither starts nor ends inside a word (letters, digits and "_" of any script).
  bool WholeWord = false;
  // The find text is a PCRE2 pattern; otherwise every character stands for itself.
  bool RegularExpression = false;
  bool operator==(const TSEARCHOPTIONS &) const = default;
};

// A match in the text: from character Pos of line Line to character EndPos of line EndLine
// (lines from 1, positions in the 16-bit characters of the line, the end after the last
// character), and where it lies in the UTF-8 buffer.
struct TTEXTMATCH {
  int32_t Line = 1, Pos = 0, EndLine = 1, EndPos = 0;
  size_t Offset = 0, Bytes = 0;
  bool operator==(const TTEXTMATCH &) const = default;
};

// The text searched, as one UTF-8 buffer: the lines with a line feed between them.
class TSEARCHTEXT {
public:
  // The text of line n (from 1).
  using TLineSource = std::function<const Text16 &(int n)>;
  void Assign(int lineCount, const TLineSource &line);
  const std::string &Buffer() const { return FBuffer; }
  int LineCount() const { return static_cast<int>(FLineStarts.size()); }
  // The byte offset of the place (line from 1, position in 16-bit characters).
  size_t OffsetOf(int32_t line, int32_t pos) const;

private:
  std::string FBuffer;
  // The offset of each line's first byte.
  std::vector<size_t> FLineStarts;
  friend class TTEXTSEARCH;
};

class TTEXTSEARCH {
public:
  // Work a match may cost before it gives up (PCRE2's match limit).
  static constexpr uint32_t MatchLimit = 10'000'000;
  // The stack of the JIT's matcher; a pattern needing more fails with an error.
  static constexpr size_t JitStackBytes = 8u << 20;

  TTEXTSEARCH();
  ~TTEXTSEARCH();
  TTEXTSEARCH(const TTEXTSEARCH &) = delete;
  TTEXTSEARCH &operator=(const TTEXTSEARCH &) = delete;

  // Compiles the find text (UTF-8) with the options; false, with the reason in Error(), for a
  // regular expression that does not compile. An empty find text finds nothing.
  bool SetPattern(const std::string &findText, const TSEARCHOPTIONS &options);
  bool Ready() const;
  const std::string &Error() const { return FError; }
  // The find text is read as a regular expression.
  bool RegularExpression() const { return FRegular; }
  // Every match in the text, in order and not overlapping; a match of no characters is not
  // one. A match that ran into the match limit or the stack ends the list and sets Error().
  std::vector<TTEXTMATCH> FindAll(const TSEARCHTEXT &text);
  // Whether the pattern matches somewhere in the one UTF-8 text (a grid's cell).
  bool Matches(const std::string &utf8);
  // The text that replaces the match: the template as it is, or for a regular expression with
  // $0 .. $99 and ${name} standing for the groups and $$ for a dollar sign. The match must be
  // one of FindAll's in the same text. False, with the reason in Error(), for a template that
  // names no group of the pattern.
  bool Replacement(const TSEARCHTEXT &text, const TTEXTMATCH &match, const std::string &replaceText,
                   std::string &replaced);

private:
  struct TPCRE;
  // Runs the pattern at the byte offset; the number of groups set, or PCRE2's negative code.
  int Match(const TSEARCHTEXT &text, size_t offset, uint32_t flags);

  std::unique_ptr<TPCRE> FPcre;
  bool FRegular = false;
  std::string FError;
};

// The find text escaped so that PCRE2 reads every character as itself.
std::string EscapePattern(const std::string &text);
