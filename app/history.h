// The history of the statements run: one record per line in the state folder's "history" file,
// appended whole, so that a crash in the middle of a write costs at most that record (a last line
// without its line end is skipped on reading). The file is created with mode 0600, since SQL can
// hold secrets. Each program instance appends and trims it under a lock (flock), so that records
// of two instances are never lost; it keeps about the newest MaxHistoryEntries records and at
// most MaxHistoryBytes, a statement at most its first MaxHistorySqlBytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t MaxHistoryEntries = 10000;
constexpr size_t MaxHistoryBytes = size_t{16} << 20;
constexpr size_t MaxHistorySqlBytes = size_t{1} << 20;
// The file is trimmed to its bounds each time it grows past a multiple of this many bytes (or
// past MaxHistoryBytes), so that an append reads the whole file only that often: meanwhile it
// may hold the records of this many bytes beyond MaxHistoryEntries.
constexpr size_t HistoryTrimStep = size_t{64} << 10;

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
  // Sql is only the first MaxHistorySqlBytes of a longer statement.
  bool Cut = false;

  bool operator==(const THISTORYENTRY &) const = default;
};

// The state folder's history file ("" without a home folder).
std::string HistoryPath();
// The current time in THISTORYENTRY's form.
std::string HistoryTimeNow();
// Appends the entry (creating the file and its folders), its statement cut to its first
// MaxHistorySqlBytes (Cut set); past the bounds the oldest records are dropped. False with the
// reason when the file cannot be written or is not the user's own (see app/userfiles.h).
bool AppendHistory(const std::string &path, const THISTORYENTRY &entry, std::string &error);
// The newest MaxHistoryEntries whole records, oldest first; error says why the file could not
// be read.
std::vector<THISTORYENTRY> ReadHistory(const std::string &path, std::string &error);
std::vector<THISTORYENTRY> ReadHistory(const std::string &path);
// The statement as the history keeps it: whole, or its first bytes up to maxBytes without
// splitting a character's escape (cut then true).
std::string HistorySql(const std::string &sql, size_t maxBytes, bool &cut);

// One record as its line (without the line end), and back; false for a line that is no record.
// A cut statement's record has a ninth field, "cut".
std::string HistoryLine(const THISTORYENTRY &entry);
bool ParseHistoryLine(const std::string &line, THISTORYENTRY &entry);
