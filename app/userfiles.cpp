/*
 * Works out per-user folders from the environment, creates folder chains, and reads and writes
 * files in one go. Nothing is cached, so each path request looks at the environment again.
 * Failures of the file functions come back as false, with the text built from errno.
 */
#include "app/userfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/pendingfile.h"

namespace {

std::string XdgFolder(const char *variable, const char *fallback) {
  const char *base = std::getenv(variable);
  // A relative or empty value counts as unset and falls through to HOME.
  if (base && *base == '/')
    return std::string(base) + "/orvasql";
  const char *home = std::getenv("HOME");
  if (!home || !*home)
    return "";
  return std::string(home) + "/" + fallback + "/orvasql";
}

std::string SystemError(const std::string &what) { return what + ": " + std::strerror(errno); }

} // namespace

std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

std::string ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

bool MakeFolders(const std::string &folder) {
  if (folder.empty())
    return false;
  // Makes each prefix in turn, "/a" then "/a/b"; starting at 1 skips the root slash, and npos
  // takes the whole path last.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    if (slash == std::string::npos)
      return true;
  }
}

bool WriteFileWhole(const std::string &path, const std::string &bytes, unsigned mode,
                    std::string &error) {
  TPENDINGFILE file(path);
  if (file.Open(mode) && WriteAll(file.Fd(), bytes) && file.Commit())
    return true;
  error = SystemError(path);
  return false;
}

bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(path);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  ssize_t n;
  // A read interrupted by a signal is retried rather than taken as the end.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      bytes.append(buffer, static_cast<size_t>(n));
  // Must come before close, which may change errno.
  if (n < 0)
    error = SystemError(path);
  close(fd);
  return n == 0;
}

std::string EditorTextPath(const std::string &dataSource) {
  static const char hex[] = "0123456789abcdef";
  std::string name;
  // Unsigned, so that bytes above 127 index hex correctly. "my db" gives "my%20db", and "%" itself
  // becomes "%25".
  for (unsigned char c : dataSource)
    if (std::isalnum(c) || c == '-' || c == '_')
      name += static_cast<char>(c);
    else
      name += std::string("%") + hex[c >> 4] + hex[c & 15];
  return StateFolder() + "/editor-" + name + ".sql";
}
