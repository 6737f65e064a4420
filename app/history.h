// The history of the statements run: one record per line in the state folder's "history" file,
// appended whole, so that a crash in the middle of a write costs at most that record (a last line
// without its line end is skipped on reading). The file is created with mode 0600, since SQL can
// hold secrets, and keeps the newest MaxHistoryEntries records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t MaxHistoryEntries = 10000;

// One statement that was run, its texts in the escaped 8-bit form.
struct THISTORYENTRY {
  // UTC, as "2026-12-25T03:10:00Z".
  std::string Time;
  std::string DataSource;
  // Rows fetched, or affected rows when Affected; -1 when not known.
  int64_t Rows = -1;
  bool Affected = false;
  int64_t ElapsedMs = 0;
  bool Failed = false;
  std::string Sql;

  bool operator==(const THISTORYENTRY &) const = default;
};

// The state folder's history file ("" without a home folder).
std::string HistoryPath();
// The current time in THISTORYENTRY's form.
std::string HistoryTimeNow();
// Appends the entry (creating the file and its folders); past MaxHistoryEntries the oldest records
// are dropped. False when the file cannot be written.
bool AppendHistory(const std::string &path, const THISTORYENTRY &entry);
// Every whole record, oldest first.
std::vector<THISTORYENTRY> ReadHistory(const std::string &path);

// One record as its line (without the line end), and back; false for a line that is no record.
std::string HistoryLine(const THISTORYENTRY &entry);
bool ParseHistoryLine(const std::string &line, THISTORYENTRY &entry);
