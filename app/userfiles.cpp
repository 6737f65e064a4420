#include "app/userfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/pendingfile.h"
#include "core/text16.h"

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

std::string FolderOf(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Why the file or folder cannot be trusted with the user's data; "" when it can.
std::string Distrust(const std::string &path, const struct stat &st) {
  if (st.st_uid != geteuid())
    return path + ": not used: it belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return path + ": not used: other users may write to it";
  return "";
}

// A name at the path that must not be written through or replaced: a link, a folder or a
// device, or another's file. "" when the name is free or the user's regular file.
std::string RefusedInPlace(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "" : SystemError(path);
  if (S_ISLNK(st.st_mode))
    return path + ": not used: it is a symbolic link";
  if (!S_ISREG(st.st_mode))
    return path + ": not used: it is not a regular file";
  return Distrust(path, st);
}

bool ReadAll(int fd, std::string &bytes) {
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0)
      return true;
    if (n < 0 && errno != EINTR)
      return false;
    if (n > 0)
      bytes.append(buffer, static_cast<size_t>(n));
  }
}

// The rest of the open file, which is closed; false with the system's message.
bool ReadAndClose(int fd, const std::string &path, std::string &bytes, std::string &error) {
  const bool read = ReadAll(fd, bytes);
  if (!read)
    error = SystemError(path);
  close(fd);
  return read;
}

// Writes the file whole after the checks; with locked, the new file is locked before it takes
// the name and *locked holds it open afterwards.
bool WriteOwn(const std::string &path, const std::string &bytes, std::string &error,
              int *locked) {
  if (!PrepareOwnFolder(path, error))
    return false;
  error = RefusedInPlace(path);
  if (!error.empty())
    return false;
  TPENDINGFILE file(path);
  if (!file.Open(0600) || (locked && flock(file.Fd(), LOCK_EX) != 0) ||
      !WriteAll(file.Fd(), bytes)) {
    error = SystemError(path);
    return false;
  }
  const int kept = locked ? fcntl(file.Fd(), F_DUPFD_CLOEXEC, 0) : -1;
  if ((locked && kept < 0) || !file.Commit()) {
    error = SystemError(path);
    if (kept >= 0)
      close(kept);
    return false;
  }
  if (locked)
    *locked = kept;
  return true;
}

// The name of the source's n-th editor file (from 1).
std::string NumberedEditorTextPath(const std::string &dataSource, int n) {
  std::string path = ::EditorTextPath(dataSource);
  if (n > 1)
    path.insert(path.size() - 4, "." + std::to_string(n));
  return path;
}

// The modification time of the file, newest greatest; -1 when it is not there.
long long ModificationTime(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0)
    return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Whether fd is still the file under the path: another holder may have replaced it before the
// lock was granted.
bool IsAtPath(int fd, const std::string &path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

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

bool PrepareOwnFolder(const std::string &file, std::string &error) {
  const std::string folder = FolderOf(file);
  struct stat st {};
  // The folder itself may be a link (to a folder of the user's dotfiles): what it leads to is
  // what must be the user's.
  if (!MakeFolders(folder) || stat(folder.c_str(), &st) != 0) {
    error = SystemError(folder);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = folder + ": not used: it is not a folder";
    return false;
  }
  error = Distrust(folder, st);
  return error.empty();
}

int OpenOwnFile(const std::string &path, int flags, std::string &error) {
  if (!PrepareOwnFolder(path, error))
    return -1;
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    error = errno == ELOOP ? path + ": not used: it is a symbolic link" : SystemError(path);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0)
    error = SystemError(path);
  else if (!S_ISREG(st.st_mode))
    error = path + ": not used: it is not a regular file";
  else
    error = Distrust(path, st);
  if (error.empty())
    return fd;
  close(fd);
  return -1;
}

int OpenOwnFileLocked(const std::string &path, int flags, std::string &error) {
  for (;;) {
    const int fd = OpenOwnFile(path, flags, error);
    if (fd < 0)
      return -1;
    int locked;
    while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      error = SystemError(path);
      close(fd);
      return -1;
    }
    if (IsAtPath(fd, path))
      return fd;
    close(fd);
  }
}

bool ReadOwnFile(const std::string &path, std::string &bytes, std::string &error) {
  bytes.clear();
  error.clear();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT)
    return true;
  const int fd = OpenOwnFile(path, O_RDONLY, error);
  return fd >= 0 && ReadAndClose(fd, path, bytes, error);
}

bool WriteOwnFile(const std::string &path, const std::string &bytes, std::string &error) {
  return WriteOwn(path, bytes, error, nullptr);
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
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError(path);
    return false;
  }
  return ReadAndClose(fd, path, bytes, error);
}

std::string Utf8ToStr8(const std::string &utf8) { return Str16To8(Utf8ToText16(utf8)); }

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

std::vector<std::string> EditorTextPaths(const std::string &dataSource) {
  const std::string first = EditorTextPath(dataSource);
  const size_t slash = first.rfind('/');
  // "editor-NAME." + a number + ".sql": the name's own dots are escaped, so no other source's
  // files look so.
  const std::string prefix = first.substr(slash + 1, first.size() - slash - 5) + ".";
  std::vector<int> numbers;
  if (DIR *dir = opendir(first.substr(0, slash).c_str())) {
    while (const dirent *entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - 4, 4, ".sql") != 0)
        continue;
      const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
      if (std::all_of(digits.begin(), digits.end(), ::isdigit) && digits[0] != '0' &&
          digits.size() < 6)
        numbers.push_back(std::stoi(digits));
    }
    closedir(dir);
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> paths{first};
  for (int n : numbers)
    if (n > 1)
      paths.push_back(NumberedEditorTextPath(dataSource, n));
  return paths;
}

// --- TEDITORTEXTFILE ----------------------------------------------------------------------------

bool TEDITORTEXTFILE::Take(const std::string &dataSource, std::string &text, std::string &error) {
  Release();
  FDataSource = dataSource;
  text.clear();
  error.clear();
  std::vector<std::string> paths = EditorTextPaths(dataSource);
  if (!PrepareOwnFolder(paths.front(), error))
    return false;
  std::stable_sort(paths.begin(), paths.end(), [](const std::string &a, const std::string &b) {
    return ModificationTime(a) > ModificationTime(b);
  });
  // The newest text that no open window holds...
  for (const std::string &path : paths) {
    if (ModificationTime(path) < 0)
      continue;
    std::string refused;
    const int fd = OpenOwnFile(path, O_RDWR, refused);
    if (fd < 0) {
      error = refused;
      continue;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && IsAtPath(fd, path) && ReadAll(fd, text)) {
      FPath = path;
      FFd = fd;
      return true;
    }
    text.clear();
    close(fd);
  }
  // ... else a new file.
  std::string refused = error;
  if (!TakeNew(error))
    return false;
  error = refused;
  return true;
}

bool TEDITORTEXTFILE::TakeNew(std::string &error) {
  if (!PrepareOwnFolder(EditorTextPath(FDataSource), error))
    return false;
  // The first free name.
  for (int n = 1; n < 100000; ++n) {
    const std::string path = NumberedEditorTextPath(FDataSource, n);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0) {
      error = SystemError(path);
      return false;
    }
    // Another window may have found the new file first: it is its own then.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && IsAtPath(fd, path)) {
      FPath = path;
      FFd = fd;
      return true;
    }
    close(fd);
  }
  error = EditorTextPath(FDataSource) + ": no free name for another editor text";
  return false;
}

bool TEDITORTEXTFILE::Save(const std::string &text, std::string &error) {
  if (FFd < 0 && !TakeNew(error))
    return false;
  int locked = -1;
  if (!WriteOwn(FPath, text, error, &locked))
    return false;
  close(std::exchange(FFd, locked));
  return true;
}

void TEDITORTEXTFILE::Discard() {
  if (FFd >= 0 && IsAtPath(FFd, FPath))
    unlink(FPath.c_str());
  Release();
}

void TEDITORTEXTFILE::Release() {
  if (FFd >= 0)
    close(std::exchange(FFd, -1));
  FPath.clear();
}
