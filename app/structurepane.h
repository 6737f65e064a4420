// The structure pane of a query window: the tables and views of the database (under their schemas
// where the driver has them), each opening to its columns with their types and a mark on the
// primary key, a filter edit above that narrows the list as one types, and a status line below.
// It reads the catalog lazily, as background jobs that borrow the query form's connection, and
// it serves the editor's completion (Ctrl+Space) from what it has read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/catalog.h"
#include "widgets/gfxwidget.h"

class TCOMPLETIONPOPUP;
class TSQLFORM;
class TWGEDIT;
class TWGLABEL;
class TWGTREELIST;

// Rows the first-rows query (Ctrl+Return on a table) asks for.
constexpr int32_t FIRST_ROWS = 1000;

class TSTRUCTUREPANE : public TWIDGET {
public:
  // The pane of the form, whose session runs its catalog reads.
  TSTRUCTUREPANE(TCOMPONENT *owner, TSQLFORM *form);
  ~TSTRUCTUREPANE() override;

  const char *ClassName() const override { return "TSTRUCTUREPANE"; }
  void DoAfterCreate() override;
  // Keys the filter and the list leave: F5 reloads, Escape stops a load, Ctrl+Return runs the
  // first rows of the focused table.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // The filter, the tree and the status line fill the pane, whatever size its form gave it
  // before it had a window.
  void DoShow() override;
  // The status line is fitted to the new width.
  void DoResize(int dw, int dh) override;

  // Reads the table list in the background, unless it was read (or is being read) already;
  // reload reads it again.
  void Load(bool reload);
  // Stops the job that has the connection: the driver is asked to cancel its call.
  void Stop();
  // Ctrl+Space in the editor: the candidates for the word before the cursor in a popup at the
  // cursor, reading the table list or the columns it needs first.
  void Complete();
  // The status line's text, whole.
  std::string StatusText() const;
  // The status line is too long for the pane: it ends with "…" (F1 shows it whole).
  bool StatusCut() const;

  TWGEDIT *FilterEdit = nullptr;
  TWGTREELIST *Tree = nullptr;
  TWGLABEL *Status = nullptr;

private:
  struct TJOB;
  // What the editor's cursor is after: a word (without its opening quote) and, when it follows
  // "qualifier.", the qualifier.
  struct TWORDBEFORE {
    std::string Word;
    std::string Qualifier;
    bool HasQualifier = false;
    // Characters of the editor's line that the completion replaces.
    int32_t Length = 0;
  };

  // Hands the connection to work on a worker thread; done runs on this thread once work has
  // returned, with the connection back. False (and "Connection busy" in the status line) while
  // the connection is elsewhere.
  bool StartJob(std::function<void(TJOB &)> work, std::function<void(TJOB &)> done);
  void TablesRead(TJOB &job);
  // Reads the columns and key of the table (an index of FTables) unless they are at hand or
  // being read; then runs then, if given.
  void LoadColumns(int32_t table, std::function<void()> then);
  void ColumnsRead(int32_t table, TJOB &job);
  // The tree's node of the table, or -1.
  int32_t NodeOfTable(int32_t table) const;
  void ShowStatus(const std::string &text);
  // The status text into the line, cut with "…" when it is wider.
  void FitStatus();
  // The filter narrows the tree; the status line says when no table matches.
  void FilterChanged();
  // "N tables and views".
  std::string TablesStatus() const;
  void ShowError(const TJOB &job);
  // The focused table (an index of FTables), or -1.
  int32_t FocusedTable() const;
  // Return or a double click: the table's name at the editor's cursor.
  void InsertName(int32_t table);
  void RunFirstRows(int32_t table);
  TWORDBEFORE WordBeforeCursor() const;
  // The table that a qualifier names in the statement under the cursor: an alias of its FROM
  // clause, or a table's own name; -1 when none.
  int32_t TableOfQualifier(const std::string &qualifier) const;
  // The table of the FROM clause's reference that the qualifier is the alias of; -1 when none.
  int32_t AliasedTable(const std::string &qualifier) const;
  int32_t TableNamed(const std::string &name) const;
  // The schema (or, where the driver has no schemas, the catalog) that the qualifier names as
  // the catalog spells it, unless it is an alias of the statement; none when there is none.
  std::optional<std::string> ContainerNamed(const std::string &qualifier) const;
  // The texts that the completion offers for the word, each as it is inserted.
  std::vector<std::string> CandidatesFor(const TWORDBEFORE &word) const;
  void ShowCandidates(const TWORDBEFORE &word, const std::vector<std::string> &names);

  TSQLFORM *FForm;
  std::shared_ptr<TJOB> FJob;
  bool FTablesRead = false;
  // Counts the readings of the table list, whose numbers the column jobs refer to.
  int FGeneration = 0;
  TSQLDIALECT FDialect;
  std::vector<TCATALOGTABLE> FTables;
  // The columns of the tables read so far, by index of FTables.
  std::map<int32_t, std::vector<TCATALOGCOLUMN>> FColumns;
  // Work waiting for the connection, started when the job that has it returns.
  std::vector<std::function<void()>> FWaiting;
  std::string FStatus;
  std::unique_ptr<TCOMPLETIONPOPUP> FPopup;
};
