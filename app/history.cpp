#include "app/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/pendingfile.h"
#include "app/userfiles.h"

namespace {

// The version tag that starts every record.
constexpr const char *RecordTag = "h1";

// Tabs, line ends and backslashes inside a field become escapes, so that a record is one line
// whatever the statement holds.
std::string Escape(const std::string &field) {
  std::string out;
  for (char c : field) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    default:
      out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> Fields(const std::string &line) {
  std::vector<std::string> fields(1);
  for (char c : line)
    if (c == '\t')
      fields.emplace_back();
    else
      fields.back() += c;
  return fields;
}

bool ParseInt(const std::string &text, int64_t &value) {
  if (text.empty())
    return false;
  char *end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// Appends the record to the locked file; a torn last record (a crash in its write) gets its line
// end first, so that it stays apart from the new one. One write of the whole record.
bool AppendLine(int fd, const std::string &path, const std::string &line, off_t &before,
                std::string &error) {
  char last = '\n';
  before = lseek(fd, 0, SEEK_END);
  if (before > 0 && pread(fd, &last, 1, before - 1) != 1)
    last = '\n';
  const std::string record = (last == '\n' ? "" : "\n") + line + "\n";
  if (WriteAll(fd, record))
    return true;
  error = path + ": " + std::strerror(errno);
  return false;
}

// The start of the newest whole lines that keep within the bounds: at most MaxHistoryEntries of
// them, and a file over MaxHistoryBytes down to three quarters of it (so that the next appends
// do not trim again at once).
size_t KeptStart(const std::string &bytes) {
  const size_t budget = bytes.size() > MaxHistoryBytes ? MaxHistoryBytes / 4 * 3 : bytes.size();
  const size_t end = bytes.rfind('\n');
  if (end == std::string::npos)
    return 0;
  size_t start = end + 1;
  for (size_t lines = 0; start > 0 && lines < MaxHistoryEntries; ++lines) {
    // The line that ends at start - 1.
    const size_t previous = start >= 2 ? bytes.rfind('\n', start - 2) : std::string::npos;
    const size_t lineStart = previous == std::string::npos ? 0 : previous + 1;
    if (end + 1 - lineStart > budget)
      break;
    start = lineStart;
  }
  return start;
}

// Drops the oldest records once the file is past its bounds; the file at path is locked by the
// caller, who appended to it from before.
bool TrimIfDue(const std::string &path, off_t before, std::string &error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return true;
  const auto after = static_cast<size_t>(st.st_size);
  if (after <= MaxHistoryBytes && static_cast<size_t>(before) / HistoryTrimStep ==
                                      after / HistoryTrimStep)
    return true;
  std::string bytes;
  if (!ReadOwnFile(path, bytes, error))
    return false;
  const size_t start = KeptStart(bytes);
  if (start == 0)
    return true;
  const size_t end = bytes.rfind('\n') + 1;
  return WriteOwnFile(path, bytes.substr(start, end - start), error);
}

} // namespace

std::string HistoryPath() {
  const std::string folder = StateFolder();
  return folder.empty() ? "" : folder + "/history";
}

std::string HistoryTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string HistoryLine(const THISTORYENTRY &e) {
  return std::string(RecordTag) + "\t" + Escape(e.Time) + "\t" + Escape(e.DataSource) + "\t" +
         std::to_string(e.Rows) + "\t" + (e.Affected ? "affected" : "rows") + "\t" +
         std::to_string(e.ElapsedMs) + "\t" + (e.Failed ? "failed" : "ok") + "\t" + Escape(e.Sql) +
         (e.Cut ? "\tcut" : "");
}

bool ParseHistoryLine(const std::string &line, THISTORYENTRY &e) {
  const std::vector<std::string> f = Fields(line);
  if ((f.size() != 8 && (f.size() != 9 || f[8] != "cut")) || f[0] != RecordTag || !ParseInt(f[3], e.Rows) ||
      !ParseInt(f[5], e.ElapsedMs) || (f[4] != "affected" && f[4] != "rows") ||
      (f[6] != "failed" && f[6] != "ok"))
    return false;
  e.Time = Unescape(f[1]);
  e.DataSource = Unescape(f[2]);
  e.Affected = f[4] == "affected";
  e.Failed = f[6] == "failed";
  e.Sql = Unescape(f[7]);
  e.Cut = f.size() == 9;
  return true;
}

std::string HistorySql(const std::string &sql, size_t maxBytes, bool &cut) {
  cut = sql.size() > maxBytes;
  if (!cut)
    return sql;
  // Whole characters of the escaped form: "^^", or "^" with its digits and their ";".
  size_t end = 0;
  for (size_t i = 0; i < maxBytes; end = i) {
    size_t next = i + 1;
    if (sql[i] == '^' && next < sql.size() && sql[next] == '^') {
      ++next;
    } else if (sql[i] == '^') {
      while (next < sql.size() && std::isdigit(static_cast<unsigned char>(sql[next])))
        ++next;
      if (next < sql.size() && sql[next] == ';')
        ++next;
    }
    if (next > maxBytes)
      break;
    i = next;
  }
  return sql.substr(0, end);
}

bool AppendHistory(const std::string &path, const THISTORYENTRY &entry, std::string &error) {
  if (path.empty()) {
    error = "The history has no folder: neither XDG_STATE_HOME nor HOME is set.";
    return false;
  }
  THISTORYENTRY stored = entry;
  bool cut = false;
  stored.Sql = HistorySql(entry.Sql, MaxHistorySqlBytes, cut);
  stored.Cut = entry.Cut || cut;
  // The lock keeps the append and the trim of one instance apart from those of any other.
  const int fd = OpenOwnFileLocked(path, O_RDWR | O_APPEND | O_CREAT, error);
  if (fd < 0)
    return false;
  off_t before = 0;
  const bool done =
      AppendLine(fd, path, HistoryLine(stored), before, error) && TrimIfDue(path, before, error);
  close(fd);
  return done;
}

std::vector<THISTORYENTRY> ReadHistory(const std::string &path) {
  std::string error;
  return ReadHistory(path, error);
}

std::vector<THISTORYENTRY> ReadHistory(const std::string &path, std::string &error) {
  std::vector<THISTORYENTRY> entries;
  std::string bytes;
  if (!ReadOwnFile(path, bytes, error))
    return entries;
  size_t start = 0;
  // Only lines with their line end are whole records.
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    THISTORYENTRY entry;
    if (ParseHistoryLine(bytes.substr(start, end - start), entry))
      entries.push_back(std::move(entry));
  }
  // Between two trims the file may hold a few more.
  if (entries.size() > MaxHistoryEntries)
    entries.erase(entries.begin(), entries.end() - MaxHistoryEntries);
  return entries;
}
