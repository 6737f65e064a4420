#include "app/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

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

bool AppendLine(const std::string &path, const std::string &line) {
  int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // A torn last record (a crash in its write) gets its line end first, so that it stays apart
  // from the new one; one write of the whole record, so that records of two windows never mix.
  char last = '\n';
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0 && pread(fd, &last, 1, size - 1) != 1)
    last = '\n';
  const std::string record = (last == '\n' ? "" : "\n") + line + "\n";
  const bool written =
      write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  return close(fd) == 0 && written;
}

// Whether the file may hold more than MaxHistoryEntries records, told without parsing them: a
// file too small for that many of the shortest records cannot, nor one with as many line ends.
bool MayHoldMoreThanTheBound(const std::string &path) {
  static const size_t shortest = HistoryLine(THISTORYENTRY{}).size();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 ||
      static_cast<size_t>(st.st_size) <= MaxHistoryEntries * shortest)
    return false;
  std::string bytes, error;
  return ReadWholeFile(path, bytes, error) &&
         static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) > MaxHistoryEntries;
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
         std::to_string(e.ElapsedMs) + "\t" + (e.Failed ? "failed" : "ok") + "\t" + Escape(e.Sql);
}

bool ParseHistoryLine(const std::string &line, THISTORYENTRY &e) {
  const std::vector<std::string> f = Fields(line);
  if (f.size() != 8 || f[0] != RecordTag || !ParseInt(f[3], e.Rows) ||
      !ParseInt(f[5], e.ElapsedMs) || (f[4] != "affected" && f[4] != "rows") ||
      (f[6] != "failed" && f[6] != "ok"))
    return false;
  e.Time = Unescape(f[1]);
  e.DataSource = Unescape(f[2]);
  e.Affected = f[4] == "affected";
  e.Failed = f[6] == "failed";
  e.Sql = Unescape(f[7]);
  return true;
}

bool AppendHistory(const std::string &path, const THISTORYENTRY &entry) {
  const size_t slash = path.rfind('/');
  if (path.empty() || (slash != std::string::npos && !MakeFolders(path.substr(0, slash))))
    return false;
  if (!AppendLine(path, HistoryLine(entry)))
    return false;
  if (!MayHoldMoreThanTheBound(path))
    return true;
  std::vector<THISTORYENTRY> entries = ReadHistory(path);
  if (entries.size() <= MaxHistoryEntries)
    return true;
  std::string kept;
  for (size_t i = entries.size() - MaxHistoryEntries; i < entries.size(); ++i)
    kept += HistoryLine(entries[i]) + "\n";
  std::string error;
  return WriteFileWhole(path, kept, 0600, error);
}

std::vector<THISTORYENTRY> ReadHistory(const std::string &path) {
  std::vector<THISTORYENTRY> entries;
  std::string bytes, error;
  if (!ReadWholeFile(path, bytes, error))
    return entries;
  size_t start = 0;
  // Only lines with their line end are whole records.
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    THISTORYENTRY entry;
    if (ParseHistoryLine(bytes.substr(start, end - start), entry))
      entries.push_back(std::move(entry));
  }
  return entries;
}
