// The keys of the query window as one table: F1's list is made from it, and the README's table of
// keys names every entry of it.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

class TGFXFONT;

// One line of F1's list: the keys (as the README's table names them), where they act when that
// is not everywhere in the window, and what they do.
struct TQUERYKEY {
  const char *Keys;
  const char *Where;
  const char *What;
};

// Every key of the query window, in the order F1 lists them.
std::span<const TQUERYKEY> QueryKeys();
// F1's text: the two first lines of old, a blank line, then one line per key of the table.
std::string QueryKeysHelp();
// F1's table: one row per key, its keys (with where they act) and what they do.
std::vector<std::pair<std::string, std::string>> QueryKeyRows();
// The rows as lines of text for a window that scrolls (when the table does not fit the screen):
// each key, then tabs up to the first tab stop of the font beyond the widest key, then what it
// does, so that the second column starts at one place on every line.
std::string TabbedKeyTable(const std::vector<std::pair<std::string, std::string>> &rows,
                           const TGFXFONT &font);
