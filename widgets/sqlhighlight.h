// SQL highlighting for an editor that keeps its text as lines: the lexer that cuts one line into
// keywords, string literals, quoted identifiers, numbers and comments, and the state at the start
// of every line (an open block comment, string, quoted identifier or dollar-quoted body), kept
// up to date lazily so that an edit re-lexes only from the edited line down as far as the state
// changes, and only as far as somebody asks. Pure logic: the editor draws the spans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/text16.h"

enum class TSqlToken : uint8_t { Plain, Keyword, String, QuotedIdentifier, Number, Comment };
constexpr size_t SQL_TOKEN_KINDS = 6;

// Characters Start .. Start + Length - 1 of a line (from 0) are of one kind.
struct TSqlSpan {
  int32_t Start, Length;
  TSqlToken Kind;
};

// What is open at a line break: the kind in the low bits, the tag of a dollar quote above them.
using TSqlLineState = uint32_t;
constexpr TSqlLineState SQL_STATE_NORMAL = 0;

// Whether the word (ASCII letters, any case) is an SQL keyword: the standard's reserved words and
// the common ones of PostgreSQL and SQLite.
bool IsSqlKeyword(const Text16 &word);

class TSQLHIGHLIGHTER {
public:
  // The text of line n (from 1), as the editor holds it.
  using TLineSource = std::function<const Text16 &(int n)>;

  // The spans of the line (nothing for plain text) when it starts in the state; returns the state
  // at its end.
  TSqlLineState StyleLine(const Text16 &line, TSqlLineState start, std::vector<TSqlSpan> *spans);

  // The editor reports every change of its lines, so that the states follow them.
  void Reset(int lineCount);
  void LineChanged(int n);
  // count lines were inserted before line n: they are lines n .. n + count - 1 now.
  void LinesInserted(int n, int count);
  void LinesDeleted(int n, int count);

  // The state at the start of line n, lexing the lines above it that changed since.
  TSqlLineState StateAt(int n, const TLineSource &line);
  // Lines whose start state is known, from the top; the rest waits until it is asked for.
  int KnownLines() const { return FKnown; }

private:
  TSqlLineState DollarState(const Text16 &tag);

  // FStart[i]: the state at the start of line i + 1 (from the last time it was worked out).
  std::vector<TSqlLineState> FStart{SQL_STATE_NORMAL};
  // The start states of the first FKnown lines are right.
  int FKnown = 1;
  // The last line (from 1) whose end may no longer lead to the next line's stored state; 0 for
  // none. Below it the stored states follow each other, so once lexing has passed it and meets
  // a stored state again, everything below is right as it is.
  int FBrokenTo = 0;
  // The tags of the dollar quotes met so far; a state refers to one by its index.
  std::vector<Text16> FTags;
};
