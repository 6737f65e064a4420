#include "app/pendingfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int MaxLinks = 40;
// What marks a temporary file of ours after the destination's name.
constexpr std::string_view PendingMark = ".orvasql-";

// The folder's path with its links and dots resolved; "" (errno set) when it does not exist.
std::string RealFolder(const std::string &folder) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

bool AllDigits(const std::string &text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void SplitPath(const std::string &path, std::string &folder, std::string &name) {
  const size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(const std::string &folder, const std::string &name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

// Follows the links of the path's last component, one at a time, to the file it finally names
// (which need not exist, but its folder must). A name in this process's descriptor folder
// (/proc/self/fd, reached also through /dev/fd and /dev/stdout) is that descriptor: fdNumber.
bool ResolvePath(std::string path, std::string &target, int &fdNumber) {
  const std::string ownFds = RealFolder("/proc/self/fd");
  const std::string threadFds = RealFolder("/proc/thread-self/fd");
  std::string folder, name;
  for (int links = 0; links <= MaxLinks; ++links) {
    SplitPath(path, folder, name);
    const std::string real = RealFolder(folder);
    if (real.empty())
      return false;
    if ((real == ownFds || real == threadFds) && AllDigits(name) && name.size() < 10) {
      fdNumber = std::atoi(name.c_str());
      return true;
    }
    target = Joined(real, name);
    struct stat status {};
    if (name.empty() || lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
      return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0)
      return false;
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : Joined(real, link);
  }
  errno = ELOOP;
  return false;
}

// Removes the temporary files of the destination whose writers are gone: the process named in the
// file's name no longer runs and nothing holds the file's lock (a process of another PID
// namespace would). Only the user's own regular files are touched.
void RemoveStaleFiles(const std::string &folder, const std::string &name) {
  const std::string prefix = "." + name + std::string(PendingMark);
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return;
  while (const dirent *entry = readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.compare(0, prefix.size(), prefix) != 0)
      continue;
    const pid_t writer = std::atoi(file.c_str() + prefix.size());
    if (writer <= 0 || kill(writer, 0) == 0 || errno != ESRCH)
      continue;
    const std::string path = Joined(folder, file);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

// Closes the descriptor without changing errno.
void CloseKeepingErrno(int &fd) {
  if (fd < 0)
    return;
  const int error = errno;
  close(std::exchange(fd, -1));
  errno = error;
}

} // namespace

bool TPENDINGFILE::Open(unsigned mode, int inPlaceFlags) {
  int fdNumber = -1;
  if (!ResolvePath(FDestination, FTarget, fdNumber))
    return false;
  if (fdNumber >= 0) {
    FFd = fcntl(fdNumber, F_DUPFD_CLOEXEC, 0);
    return FFd >= 0;
  }
  struct stat status {};
  const bool exists = stat(FTarget.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    FFd = open(FTarget.c_str(), O_WRONLY | O_CLOEXEC | inPlaceFlags);
    return FFd >= 0;
  }
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    return OpenPending(mode & ~mask, false, false, 0, 0);
  }
  // The shell's test: a file the user may not write is refused, not replaced.
  FInPlace = open(FTarget.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (FInPlace < 0 || fstat(FInPlace, &status) != 0) {
    CloseKeepingErrno(FInPlace);
    return false;
  }
  // Several hard links stay only when the old file is written in place.
  const bool sameOwner = status.st_uid == geteuid() && status.st_gid == getegid();
  return OpenPending(status.st_mode & 07777, status.st_nlink > 1, !sameOwner, status.st_uid,
                     status.st_gid);
}

bool TPENDINGFILE::OpenPending(unsigned mode, bool copyInPlace, bool owner, unsigned uid,
                               unsigned gid) {
  std::string folder, name;
  SplitPath(FTarget, folder, name);
  RemoveStaleFiles(folder, name);
  std::string pending =
      Joined(folder, "." + name + std::string(PendingMark) + std::to_string(getpid()) + "-XXXXXX");
  FFd = mkostemp(pending.data(), O_CLOEXEC);
  if (FFd < 0) {
    CloseKeepingErrno(FInPlace);
    return false;
  }
  FPending = pending;
  // The lock tells a later writer that this file is not left over; it goes with the process.
  flock(FFd, LOCK_EX | LOCK_NB);
  // An owner the temporary file cannot take (a file of another user that this one may write)
  // stays only when the old file is written in place.
  if (owner && fchown(FFd, uid, gid) != 0)
    copyInPlace = true;
  if (!copyInPlace)
    CloseKeepingErrno(FInPlace);
  // After the owner: changing it clears the set-user-ID bits that the mode sets again.
  if (fchmod(FFd, mode) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool TPENDINGFILE::CopyIntoTarget(int fd) {
  if (lseek(fd, 0, SEEK_SET) != 0 || ftruncate(FInPlace, 0) != 0)
    return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return fsync(FInPlace) == 0;
    if (!WriteAll(FInPlace, std::string_view(buffer, static_cast<size_t>(n))))
      return false;
  }
}

bool TPENDINGFILE::Commit() {
  int fd = std::exchange(FFd, -1);
  if (FPending.empty())
    return close(fd) == 0;
  if (fsync(fd) != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  if (FInPlace >= 0) {
    const bool copied = CopyIntoTarget(fd);
    CloseKeepingErrno(fd);
    if (!copied || close(std::exchange(FInPlace, -1)) != 0)
      return false;
    unlink(std::exchange(FPending, "").c_str());
    return true;
  }
  if (close(fd) != 0 || rename(FPending.c_str(), FTarget.c_str()) != 0)
    return false;
  FPending.clear();
  return true;
}

void TPENDINGFILE::Abandon() {
  CloseKeepingErrno(FFd);
  CloseKeepingErrno(FInPlace);
  if (!FPending.empty()) {
    const int error = errno;
    unlink(std::exchange(FPending, "").c_str());
    errno = error;
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}
