// The filter line over a result's rows: which rows a reader is shown, decided from the rows in
// memory (no statement runs again). A line that starts with a name (a bare SQL name or one in
// double quotes) and an operator is a condition, whose names must be the result's columns: terms
// `column op value` with =, <>, <, <=, >, >=, ~ (the shown value holds the text, regardless of
// case) and `column IS NULL`, `column IS NOT NULL`, joined by AND and OR (AND binds closer) and
// grouped by parentheses. Values compare by the column's kind exactly: integers as 64-bit numbers,
// decimals by their digits, date-times as the moments they stand for to the digit the driver sent,
// text by code point; NULL satisfies no comparison, as in SQL. A value is a word or a run of words
// up to AND, OR or ")", or a text in single quotes ('' for a quote). Any other line is a text to
// look for: a row is kept when one of its shown values holds it, case folded by the Unicode rules
// for every script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sqlrows.h"

// Why a line is no filter, and where: the 1-based character of the line where parsing stopped.
struct TFILTERERROR {
  size_t Position = 0;
  std::string Message;
  // "MESSAGE at character N".
  std::string Text() const;
};

class TROWFILTER {
public:
  // The filter of the line (the escaped 8-bit form) over the rows' fields; shownFields are the
  // 1-based fields whose values a text to look for is looked for in. Null for a line of only
  // blanks (no filter, error.Message empty) and for a condition that does not parse (error says
  // why and where).
  static std::unique_ptr<TROWFILTER> Parse(const std::string &line, const TSQLROWS &rows,
                                           const std::vector<int32_t> &shownFields,
                                           TFILTERERROR &error);
  ~TROWFILTER();

  // Whether the filter keeps the packed row (a published row of the rows it was made for). Any
  // thread; the filter does not change.
  bool Keeps(TPackedRow row) const;
  // Whether every row this filter keeps is one that the previous filter keeps (a text to look for
  // that holds the previous one), so that only the previous filter's rows need looking at.
  bool Narrows(const TROWFILTER &previous) const;
  const std::string &Line() const { return FLine; }

  struct TNODE;

private:
  TROWFILTER() = default;
  std::string FLine;
  // The tree of the condition; for a text to look for, one node that looks in every shown field.
  std::unique_ptr<TNODE> FRoot;
  // The folded text looked for, when the line is one.
  std::u32string FNeedle;
  bool FPlainText = false;
};

// The folded code points of escaped text (see casefold.h), appended to out.
void AppendFolded(std::string_view escaped, std::u32string &out);
