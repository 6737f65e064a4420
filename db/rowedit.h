// Editing the rows of a result in place: whether a result can be edited (its columns all come
// from one table whose primary key, or unique key of non-null columns, is among them, as the
// catalog tells), the edits kept beside the rows until they are applied (changed values, rows to
// delete, new rows), the statements that apply them with every value a bound parameter, and
// their run in one transaction, in which each UPDATE and DELETE must find its row as it was read,
// so that a row another session changed meanwhile is not overwritten.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/odbcconn.h"
#include "db/sqlrows.h"

// Where the edits of a result go: the table as statements write it and the fields (1-based) of
// its key. Reason says why the result cannot be edited ("no primary key", "several tables", "an
// expression column"); empty when it can.
struct TEDITTARGET {
  std::string Table;
  std::vector<int32_t> KeyFields;
  std::string Reason;
  bool Editable() const { return Reason.empty(); }
};

// Finds the table and its key with the catalog calls on the connection (the result must have
// been read from it). The rows' fields say where their values come from (see TSQLFIELD::Base...).
TEDITTARGET FindEditTarget(TSQLDBCONNECTION &conn, const TSQLROWS &rows);

// One statement of the edits, with its parameters in order; Record is the record it changes (for
// a new row, minus its number), and a checked statement must change exactly one row.
struct TEDITSTATEMENT {
  std::string Sql;
  std::vector<TSQLPARAM> Params;
  int32_t Record = 0;
  bool Checked = false;
};

// The edits of one result's rows. Records are the result's (1-based); new rows are numbered -1,
// -2, ... in the order they were added. A value is NULL (nullopt) or a text in the escaped form
// (for a binary column: "\x" and hex digits, as the grid shows it).
class TROWEDITS {
public:
  using TVALUE = std::optional<std::string>;

  void SetValue(int32_t record, int32_t field, TVALUE value);
  // The edited value of the field in the record; nullptr when it is not edited.
  const TVALUE *Edited(int32_t record, int32_t field) const;
  // Marks the record for deletion, or takes the mark away again; a new row is dropped instead.
  void ToggleDeleted(int32_t record);
  bool IsDeleted(int32_t record) const { return FDeleted.count(record) > 0; }
  // Adds an empty new row; returns its record (-1, -2, ...).
  int32_t AddRow();
  int32_t NewRows() const { return FNewRows; }
  // Whether there is anything to apply; how many cells and rows are marked.
  bool Empty() const { return FValues.empty() && FDeleted.empty() && FNewRows == 0; }
  size_t Marks() const { return FValues.size() + FDeleted.size() + FNewRows; }
  void Clear();

  // The statements that apply the edits to the target: the DELETEs, the UPDATEs (each setting the
  // changed columns, where the key and every changed column still hold what was read), then
  // the INSERTs of the new rows (their columns that were given values).
  // Names are quoted where the connection's server needs it.
  std::vector<TEDITSTATEMENT> Statements(const TSQLROWS &rows, const TEDITTARGET &target,
                                         const TDRIVERTRAITS &traits) const;

private:
  std::map<std::pair<int32_t, int32_t>, TVALUE> FValues;
  std::set<int32_t> FDeleted;
  int32_t FNewRows = 0;
};

// The value of the field in the row as an edit starts from: the driver's text (NULL as nullopt),
// for a binary column "\x" and hex digits.
TROWEDITS::TVALUE ReadEditValue(const TSQLFIELD &field, TPackedRow row);

// The statement with its parameters written out, for a reader who checks what will run:
// "UPDATE t SET a = ? WHERE id = ?  -- 'x', 12".
std::string StatementText(const TEDITSTATEMENT &statement);

// Runs the statements in one transaction: in auto-commit mode one of their own, committed when
// every statement did its part; in manual mode inside the open one, behind a savepoint, without
// committing. A statement that fails, or a checked one that does not change exactly one row
// (rowName names its row: "row 12"), rolls back everything they did; error says why (for the
// check: "row 12 was changed by someone else; nothing was applied").
bool ApplyEdits(TSQLDBCONNECTION &conn, const std::vector<TEDITSTATEMENT> &statements,
                const std::function<std::string(int32_t record)> &rowName, std::string &error);
