// Statements of an SQL text as the query form and batch mode run them, split where the servers
// and their clients' scripts end them: at ";" outside string literals ('...', E'...' with
// backslash escapes), quoted identifiers ("...", `...`, [...]), comments (-- to the end of the
// line, /* */ nested as PostgreSQL nests them), PostgreSQL dollar quotes ($$...$$, $tag$...$tag$)
// and the BEGIN ... END body of a CREATE TRIGGER, PROCEDURE, FUNCTION or EVENT; and at the
// delimiter that the MariaDB and MySQL clients' DELIMITER command sets, as their dumps write it.
// The commands of the clients that dumps hold (DELIMITER; psql's \restrict and \unrestrict)
// are taken here and are no statements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One statement: bytes [Start, End) of the text, from its first character that is neither blank
// nor comment to the end of its last token before the delimiter (comments after it left out);
// the end of its piece of the text (past its delimiter, or the text's end); the 1-based line of
// its start. A MySQL executable comment (/*! ... */, /*M! ... */) is part of the statement, not
// a comment: the server runs what it holds.
struct TSQLSTATEMENT {
  size_t Start = 0;
  size_t End = 0;
  size_t PieceEnd = 0;
  int Line = 1;
};

// The statements of the text in their order; pieces that hold only blanks and comments are none,
// and so are the lines of the clients' commands. Once a text has shown itself to be the MariaDB or
// MySQL client's (a DELIMITER command or an executable comment), a backslash escapes the next
// character in '...' and "...", as those servers read them by default.
std::vector<TSQLSTATEMENT> SplitStatements(const std::string &text);

// The first words of the text's first statement, in upper case, up to count of them or the first
// token that is no word (a literal, a quoted name, punctuation, the delimiter); the comments and
// blanks between them are passed over. What a statement is ("ROLLBACK TO SAVEPOINT ...") is
// read from them.
std::vector<std::string> LeadingWords(const std::string &text, size_t count);

// The index of the statement under the cursor (a byte offset into the text): the first whose piece
// reaches the cursor, so that a cursor just after a ";" is still in its statement; after the last
// piece, the last statement. -1 when there is none.
int StatementAt(const std::vector<TSQLSTATEMENT> &statements, size_t cursor);
