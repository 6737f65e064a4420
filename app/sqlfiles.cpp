#include "app/sqlfiles.h"

#include <sys/stat.h>

#include "app/userfiles.h"
#include "core/text16.h"

namespace {

// Every occurrence of from in text replaced by to.
std::string ReplaceAll(const std::string &text, const std::string &from, const std::string &to) {
  std::string out;
  size_t start = 0;
  for (size_t at; (at = text.find(from, start)) != std::string::npos; start = at + from.size())
    out.append(text, start, at - start).append(to);
  return out.append(text, start);
}

} // namespace

bool ReadSqlFile(TSQLFILE &file, std::string &text, std::string &error) {
  std::string bytes;
  if (!ReadWholeFile(file.Path, bytes, error))
    return false;
  // The first line end tells the file's kind; a file of one line gets the system's.
  const size_t lf = bytes.find('\n');
  file.LineEnd = lf != std::string::npos && lf > 0 && bytes[lf - 1] == '\r' ? "\r\n" : "\n";
  file.FinalBreak =
      bytes.size() >= file.LineEnd.size() &&
      bytes.compare(bytes.size() - file.LineEnd.size(), std::string::npos, file.LineEnd) == 0;
  if (file.FinalBreak)
    bytes.resize(bytes.size() - file.LineEnd.size());
  text = Utf8ToStr8(ReplaceAll(bytes, file.LineEnd, "\r\n"));
  return true;
}

std::string SqlFileBytes(const TSQLFILE &file, const std::string &text) {
  std::string bytes = ReplaceAll(Text16ToUtf8(Str8To16(text)), "\r\n", file.LineEnd);
  return file.FinalBreak ? bytes + file.LineEnd : bytes;
}

bool WriteSqlFile(const TSQLFILE &file, const std::string &text, std::string &error) {
  // A new file gets the mode any program of the user gives it.
  return WriteFileWhole(file.Path, SqlFileBytes(file, text), 0666, error);
}

std::string FileName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
