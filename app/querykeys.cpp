/*
 * Keeps the query window's key help in one static table and gives it out in several shapes, so
 * that the texts cannot drift apart. QueryKeys exposes the table itself, QueryKeysHelp joins it
 * into one text, and QueryKeyRows turns it into pairs of key and description. TabbedKeyTable takes
 * pairs of that shape and lines up the descriptions with tabs, measured in the font that it is
 * given.
 */
#include "app/querykeys.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "db/exportformat.h"
#include "draw/gfxfont.h"

namespace {

// Ctrl+E's line names the extensions of the export formats.
const char *ExportKeyText() {
  // Static because Keys stores the bare pointer returned below; a local string would be gone by
  // the time the table is read. It is built once, while Keys is being initialised.
  static const std::string text =
      "export the result to a " + ExportFormatList(&TEXPORTFORMATINFO::Extension) + " file";
  return text.c_str();
}

// Every key, in the order F1 lists them; the array's size follows its entries.
const TQUERYKEY Keys[] = {
    {"F9", "", "RUN the query"},
    {"F4", "", "Show field value"},
    {"F9", "with a selection", "run only the selection"},
    {"Ctrl+Return", "", "run the statement under the cursor"},
    {"Shift+F9", "", "run the whole text as a script, statement by statement"},
    {"Ctrl+Up, Ctrl+Down", "", "older and newer statements of the history"},
    {"Ctrl+H", "", "the history window (type to filter, Return takes the statement)"},
    {"Ctrl+O", "", "open a .sql file"},
    {"Ctrl+S", "", "save the text to its file"},
    {"Ctrl+E", "", ExportKeyText()},
    {"Ctrl+Plus, Ctrl+Minus, Ctrl+0", "", "larger, smaller, normal text"},
    {"Ctrl+Shift+L", "", "the dark colours, or the light ones again"},
    {"Escape", "", "cancel the statement, or stop fetching"},
    {"Ctrl+C, Ctrl+X, Ctrl+V", "",
     "copy, cut, paste (in the grid Ctrl+C copies the focused value)"},
    {"Shift+F4", "", "the whole focused value in a window of its own"},
    {"Shift+arrows, Ctrl+A", "in the grid",
     "select cells (a drag too), Ctrl+C copies them as a table"},
    {"Ctrl+Shift+C", "in the grid",
     "copy them with the titles first; a click on a title sorts by it"},
    {"Ctrl+Alt+C", "in the grid",
     "copy them (or every row) as CSV, TSV, JSON Lines, Markdown or INSERT statements"},
    {"Ctrl+Shift+F", "",
     "filter the rows: a text, or conditions (n > 10 AND city = Paris); Escape clears"},
    {"Ctrl+A", "", "select all"},
    {"Ctrl+Z", "", "undo"},
    {"Ctrl+Shift+Z, Ctrl+Y", "", "redo"},
    {"Tab", "in the editor", "a tab"},
    {"Ctrl+Tab", "", "on to the grid"},
    {"Ctrl+Home, Ctrl+End", "", "start and end of the text, first and last row"},
    {"Home, End", "in the grid", "first and last column"},
    {"F2", "", "tables and columns (Return: insert the name, Ctrl+Return: first rows, F5: reload)"},
    {"F2", "in the grid",
     "edit the cell in place (a double click too): Return keeps, Escape drops"},
    {"Delete, Insert", "in the grid", "mark the rows for deletion (again: unmark), add a new row"},
    {"Ctrl+Shift+S", "", "show the statements of the marked edits, apply them in one transaction"},
    {"Escape, Escape", "in the grid", "drop the marked edits"},
    {"Ctrl+Space", "", "complete a table or column name"},
    {"Ctrl+PgUp, Ctrl+PgDn", "", "previous and next result tab (a click on a tab shows it)"},
    {"Ctrl+Alt+P", "", "pin the result tab, which stays over the next runs (a right click too)"},
    {"Ctrl+W", "", "close the pinned result tab (a middle click closes any tab)"},
    {"Ctrl+Shift+T", "", "switch between auto-commit and manual commit"},
    {"Ctrl+Shift+M", "", "commit the transaction"},
    {"Ctrl+Shift+R", "", "roll back the transaction"},
    {"Ctrl+F", "", "find in the editor (in the grid: in its values), Escape back"},
    {"F3, Shift+F3", "", "next and previous match"},
    {"Ctrl+R", "", "find and replace: Return replaces one, Ctrl+Return all"},
    {"Ctrl+G", "", "go to a line of the editor"},
    {"Ctrl+/", "in the editor", "comment or uncomment the selected lines with --"},
    {"F1", "", "this help"},
};

// The lines F1 has always begun with, before the blank line.
constexpr size_t FirstLines = 2;

} // namespace

// The span points into the static array, so it stays valid after the call and copies nothing.
std::span<const TQUERYKEY> QueryKeys() { return Keys; }

std::string QueryKeysHelp() {
  std::string text;
  for (size_t i = 0; i < std::size(Keys); ++i) {
    // The separator goes before an entry, so none trails the text. The entry at index 2 gets two
    // CRs, which puts the blank line after the first two entries.
    if (i > 0)
      text += i == FirstLines ? "\r\r" : "\r";
    text += Keys[i].Keys;
    // Where is an empty string, not null, when a key has no condition; the test reads its first
    // character. With one, the line becomes "F9 with a selection: run only the selection".
    if (*Keys[i].Where)
      text += std::string(" ") + Keys[i].Where;
    text += std::string(": ") + Keys[i].What;
  }
  return text;
}

// The condition is joined to the key in the first half of the pair, so a table needs just two
// columns. The order is that of Keys, without the blank line of the help text.
std::vector<std::pair<std::string, std::string>> QueryKeyRows() {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const TQUERYKEY &key : Keys)
    rows.emplace_back(std::string(key.Keys) + (*key.Where ? std::string(" ") + key.Where : ""),
                      key.What);
  return rows;
}

// The result lines up only where it is drawn with the same font and with tab stops at multiples of
// that font's TabWidth. Lines are parted by CRLF with none at the end, and no rows give an empty
// text.
std::string TabbedKeyTable(const std::vector<std::pair<std::string, std::string>> &rows,
                           const TGFXFONT &font) {
  // At least 1, because the width is a divisor below.
  const int tab = std::max(1, font.TabWidth());
  int widest = 0;
  for (const auto &row : rows)
    widest = std::max(widest, font.TextWidth(Str8To16(row.first)));
  // The first stop strictly beyond the widest key, so even that key keeps a gap. With stops every
  // 32, a widest key of 100 gives 128, and so does one of exactly 96.
  const int column = (widest / tab + 1) * tab;
  std::string text;
  for (const auto &[keys, what] : rows) {
    // The first tab reaches the stop after the key, each further one the next stop.
    const int firstStop = (font.TextWidth(Str8To16(keys)) / tab + 1) * tab;
    // With the column at 128 and stops every 32, a key 40 wide has its first stop at 64 and gets
    // (128 - 64) / 32 + 1 = 3 tabs, reaching 64, 96 and 128. The widest key gets one.
    text += (text.empty() ? "" : "\r\n") + keys +
            std::string(static_cast<size_t>((column - firstStop) / tab + 1), '\t') + what;
  }
  return text;
}
