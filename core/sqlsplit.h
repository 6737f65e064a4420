// Statements of an SQL text as the query form runs them: the text is split at ";" outside string
// literals ('...', E'...' with backslash escapes), quoted identifiers ("...", `...`, [...]),
// comments (-- to the end of the line, /* */ nested as PostgreSQL nests them), PostgreSQL dollar
// quotes ($$...$$, $tag$...$tag$) and the BEGIN ... END body of a CREATE TRIGGER.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One statement: bytes [Start, End) of the text, from its first character that is neither blank
// nor comment to the end of its last token before the ";" (comments after it left out); the end
// of its piece of the text (past its ";", or the text's end); the 1-based line of its start.
struct TSQLSTATEMENT {
  size_t Start = 0;
  size_t End = 0;
  size_t PieceEnd = 0;
  int Line = 1;
};

// The statements of the text in their order; pieces that hold only blanks and comments are none.
std::vector<TSQLSTATEMENT> SplitStatements(const std::string &text);

// The index of the statement under the cursor (a byte offset into the text): the first whose piece
// reaches the cursor, so that a cursor just after a ";" is still in its statement; after the last
// piece, the last statement. -1 when there is none.
int StatementAt(const std::vector<TSQLSTATEMENT> &statements, size_t cursor);
