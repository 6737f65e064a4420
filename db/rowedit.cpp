/*
 * Turns edits made in a result grid into SQL statements and runs them as one unit. FindEditTarget
 * first decides whether the result maps to a single table with a usable key. TROWEDITS then
 * collects new values, deletion marks and added rows, and Statements combines them with the rows
 * as read into parameterised DELETE, UPDATE and INSERT statements. ApplyEdits executes these and
 * undoes them all when one fails or a checked one does not change exactly one row. Result rows
 * have record numbers from 0 up, added rows negative ones.
 */
#include "db/rowedit.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "db/catalog.h"
#include "db/exportformat.h"

namespace {

bool IsBinaryType(int16_t sqlType) {
  return sqlType == SQL_BINARY || sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

bool SameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// An empty catalog or schema name means that none is known, which differs from a name that is
// empty.
std::optional<std::string> Given(const std::string &text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The name of the column in its table: the driver's base column, else the result's name.
const std::string &ColumnName(const TSQLFIELD &field) {
  return field.BaseColumn.empty() ? field.Name : field.BaseColumn;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The bytes of "\x" and hex digits; the text's own bytes when it is not written so.
std::string BytesOf(const std::string &text) {
  // An odd length cannot be whole bytes, so "\x4" stays text, while "\x" alone gives an empty
  // value.
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2)
    return text;
  std::string bytes;
  for (size_t i = 2; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    // One bad digit makes the whole text literal, so no half-converted value results.
    if (high < 0 || low < 0)
      return text;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

// Takes the same text form that ReadEditValue returns, so a value read from a row and a value
// typed by the user are bound alike. A null keeps the type and size of its column.
TSQLPARAM ParamOf(const TSQLFIELD &field, const TROWEDITS::TVALUE &value) {
  TSQLPARAM param;
  param.IsNull = !value;
  param.Binary = IsBinaryType(field.SqlType);
  param.Value = value ? (param.Binary ? BytesOf(*value) : *value) : "";
  param.SqlType = field.SqlType;
  param.ColumnSize = field.ColumnSize;
  param.DecimalDigits = field.DecimalDigits;
  return param;
}

} // namespace

// A null comes back as nullopt, distinct from an empty text. Binary data is written as "\x" and
// hex digits, which BytesOf turns back into bytes when the value is bound.
TROWEDITS::TVALUE ReadEditValue(const TSQLFIELD &field, TPackedRow row) {
  if (field.IsNullIn(row))
    return std::nullopt;
  const std::string text = field.DriverTextIn(row);
  if (!IsBinaryType(field.SqlType))
    return text;
  std::string hex = "\\x";
  AppendHex(hex, text);
  return hex;
}

namespace {

// Appends "column = ?" (or "column IS NULL") for each field, joined by AND, with the values.
void AppendMatch(TEDITSTATEMENT &statement, const TSQLROWS &rows, const TDRIVERTRAITS &traits,
                 const std::vector<int32_t> &fields, TPackedRow row) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const TSQLFIELD &field = *rows.FieldByIndex(fields[i]);
    const TROWEDITS::TVALUE value = ReadEditValue(field, row);
    statement.Sql += (i ? " AND " : " WHERE ") + QuoteIdentifier(ColumnName(field), traits);
    // In SQL "column = NULL" is never true, so a null needs its own test and adds no parameter.
    if (!value) {
      statement.Sql += " IS NULL";
      continue;
    }
    statement.Sql += " = ?";
    // Parameters are bound by position, so they must be appended in the order of their question
    // marks; an UPDATE therefore adds its SET values before calling this.
    statement.Params.push_back(ParamOf(field, value));
  }
}

// A parameter as a literal for the reader of the statements.
std::string LiteralText(const TSQLPARAM &param) {
  if (param.IsNull)
    return "NULL";
  if (param.Binary) {
    std::string hex = "X'";
    AppendHex(hex, param.Value);
    return hex + "'";
  }
  std::string literal = "'";
  // Doubles quotes, so O'Brien is shown as 'O''Brien'.
  for (char c : param.Value)
    literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

} // namespace

// Each refusal puts its cause in Reason and returns at once, before Table is filled in.
TEDITTARGET FindEditTarget(TSQLDBCONNECTION &conn, const TSQLROWS &rows) {
  TEDITTARGET target;
  // Field numbers start at 1, which leaves 0 free to mean "not shown" in fieldOf.
  const TSQLFIELD *first = rows.FieldCount > 0 ? rows.FieldByIndex(1) : nullptr;
  for (const auto &field : rows.Fields) {
    if (field->BaseTable.empty()) {
      target.Reason = "an expression column";
      return target;
    }
    if (field->BaseTable != first->BaseTable || field->BaseSchema != first->BaseSchema ||
        field->BaseCatalog != first->BaseCatalog) {
      target.Reason = "several tables";
      return target;
    }
  }
  if (!first) {
    target.Reason = "no columns";
    return target;
  }
  // The result's field of a column of the table; 0 when the result does not show it.
  auto fieldOf = [&](const std::string &column) -> int32_t {
    // An exact match is tried over all fields before case is ignored, so columns "Id" and "ID" of
    // one table are not mixed up.
    for (const auto &field : rows.Fields)
      if (ColumnName(*field) == column)
        return field->ColumnNumber;
    for (const auto &field : rows.Fields)
      if (SameText(ColumnName(*field), column))
        return field->ColumnNumber;
    return 0;
  };
  const TTABLEREF table{Given(first->BaseCatalog), Given(first->BaseSchema), first->BaseTable};
  // The callback accepts a column only when the result shows it and its field is not nullable; a
  // null could not identify a single row.
  const std::vector<std::string> key = TableKeyColumns(conn, table, [&](const std::string &c) {
    const int32_t field = fieldOf(c);
    return field > 0 && !rows.FieldByIndex(field)->Nullable;
  });
  for (const std::string &column : key) {
    const int32_t field = fieldOf(column);
    if (field == 0) {
      target.Reason = "the key's columns are not all shown";
      return target;
    }
    target.KeyFields.push_back(field);
  }
  if (target.KeyFields.empty()) {
    target.Reason = "no primary key";
    return target;
  }
  const TDRIVERTRAITS &traits = conn.Traits();
  target.Table = QuoteIdentifier(table.Name, traits);
  // At most one qualifier is added, the schema or the database, as the catalog shape of the driver
  // tells.
  if (traits.CatalogShape == csSchemas && table.Schema)
    target.Table = QuoteIdentifier(*table.Schema, traits) + "." + target.Table;
  else if (traits.CatalogShape == csDatabases && table.Catalog)
    target.Table = QuoteIdentifier(*table.Catalog, traits) + "." + target.Table;
  return target;
}

void TROWEDITS::SetValue(int32_t record, int32_t field, TVALUE value) {
  FValues[{record, field}] = std::move(value);
}

// A null pointer means the field was not edited; a pointer to nullopt means it was set to NULL.
const TROWEDITS::TVALUE *TROWEDITS::Edited(int32_t record, int32_t field) const {
  const auto at = FValues.find({record, field});
  return at == FValues.end() ? nullptr : &at->second;
}

void TROWEDITS::ToggleDeleted(int32_t record) {
  // The insertion fails when the record is already marked, and then the mark is removed.
  if (!FDeleted.insert(record).second)
    FDeleted.erase(record);
}

// The first added row is -1, the next -2, so they cannot collide with rows of the result.
int32_t TROWEDITS::AddRow() { return -++FNewRows; }

// Numbering restarts at -1, so record numbers handed out earlier must no longer be used.
void TROWEDITS::Clear() {
  FValues.clear();
  FDeleted.clear();
  FNewRows = 0;
}

// Deletes come first, then updates, then inserts, so a key value freed by a delete can be taken by
// a later statement.
std::vector<TEDITSTATEMENT> TROWEDITS::Statements(const TSQLROWS &rows, const TEDITTARGET &target,
                                                  const TDRIVERTRAITS &traits) const {
  std::vector<TEDITSTATEMENT> statements;
  for (int32_t record : FDeleted) {
    // An added row that was deleted again does not exist in the database.
    if (record < 0)
      continue;
    TEDITSTATEMENT statement{"DELETE FROM " + target.Table, {}, record, true};
    AppendMatch(statement, rows, traits, target.KeyFields, rows.PackedRowAt(record));
    statements.push_back(std::move(statement));
  }
  // The changed fields of each record, in field order.
  std::map<int32_t, std::vector<int32_t>> changed;
  // Deletion wins: edits to a deleted record produce no UPDATE or INSERT.
  for (const auto &[at, value] : FValues)
    if (!IsDeleted(at.first))
      changed[at.first].push_back(at.second);
  for (const auto &[record, fields] : changed) {
    if (record < 0)
      continue;
    TEDITSTATEMENT statement{"UPDATE " + target.Table + " SET ", {}, record, true};
    for (size_t i = 0; i < fields.size(); ++i) {
      const TSQLFIELD &field = *rows.FieldByIndex(fields[i]);
      statement.Sql += (i ? ", " : "") + QuoteIdentifier(ColumnName(field), traits) + " = ?";
      statement.Params.push_back(ParamOf(field, *Edited(record, fields[i])));
    }
    // The key finds the row; the changed columns must still hold what the grid read. A float's
    // text may not give back its value exactly, so floats are left out of the check.
    std::vector<int32_t> match = target.KeyFields;
    for (int32_t field : fields)
      if (rows.FieldByIndex(field)->Kind != fkFloat &&
          std::find(match.begin(), match.end(), field) == match.end())
        match.push_back(field);
    // The match uses the values as read, not the edited ones. Changing name from a to b in the row
    // with id 7 gives SET name = ? WHERE id = ? AND name = ?, with b, 7, a. An edited key column
    // is likewise found by its old value.
    AppendMatch(statement, rows, traits, match, rows.PackedRowAt(record));
    statements.push_back(std::move(statement));
  }
  for (int32_t record = -1; record >= -FNewRows; --record) {
    // An added row without any value yields no statement.
    if (IsDeleted(record) || !changed.count(record))
      continue;
    TEDITSTATEMENT statement{"INSERT INTO " + target.Table + " (", {}, record, false};
    std::string marks;
    // Only fields that were given a value are listed, which leaves the others to the defaults of
    // the table.
    for (int32_t index : changed[record]) {
      const TSQLFIELD &field = *rows.FieldByIndex(index);
      statement.Sql += (marks.empty() ? "" : ", ") + QuoteIdentifier(ColumnName(field), traits);
      marks += marks.empty() ? "?" : ", ?";
      statement.Params.push_back(ParamOf(field, *Edited(record, index)));
    }
    statement.Sql += ") VALUES (" + marks + ")";
    statements.push_back(std::move(statement));
  }
  return statements;
}

// For display only: the values follow as an SQL comment, as in "WHERE id = ?  -- '7'", while
// execution binds Params.
std::string StatementText(const TEDITSTATEMENT &statement) {
  std::string text = statement.Sql;
  for (size_t i = 0; i < statement.Params.size(); ++i)
    text += (i ? ", " : "  -- ") + LiteralText(statement.Params[i]);
  return text;
}

bool ApplyEdits(TSQLDBCONNECTION &conn, const std::vector<TEDITSTATEMENT> &statements,
                const std::function<std::string(int32_t record)> &rowName, std::string &error) {
  error.clear();
  // In manual mode the user's transaction stays open: only what the edits did is rolled back.
  const bool joined = !conn.AutoCommit();
  // A savepoint marks where the edits begin inside the open transaction; otherwise auto-commit is
  // turned off so that the statements form a transaction of their own.
  if (joined ? !conn.ExecSQL("SAVEPOINT orva_edits") : !conn.SetAutoCommit(false)) {
    error = conn.LastErrorMessage;
    return false;
  }
  for (const TEDITSTATEMENT &statement : statements) {
    int64_t changed = 0;
    if (!conn.ExecBound(statement.Sql, statement.Params, changed)) {
      error = rowName(statement.Record) + ": " + conn.LastErrorMessage + "; nothing was applied";
      break;
    }
    // Zero rows means that the row is gone or no longer holds the values read; more than one means
    // that the match was not unique.
    if (statement.Checked && changed != 1) {
      error = rowName(statement.Record) + " was changed by someone else; nothing was applied";
      break;
    }
  }
  const bool applied = error.empty();
  // After success in manual mode the edits still await the user's own commit. Otherwise they are
  // committed here, and a failed commit becomes the error; a failed rollback leaves the first
  // error in place.
  if (joined)
    conn.ExecSQL(applied ? "RELEASE SAVEPOINT orva_edits" : "ROLLBACK TO SAVEPOINT orva_edits");
  else if (!conn.EndTransaction(applied) && applied)
    error = conn.LastErrorMessage;
  if (!joined)
    conn.SetAutoCommit(true);
  // Tests error again because a failed commit sets it after applied was decided.
  return applied && error.empty();
}
