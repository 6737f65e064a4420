/*
 * Open chooses between two ways of writing. An empty FPending means that Fd is the destination
 * itself; a filled one means that Commit still has a rename to do and Abandon a file to remove. A
 * failed Commit leaves FPending set, so that the destructor's Abandon still removes the temporary
 * file.
 */
#include "app/pendingfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

bool TPENDINGFILE::Open(unsigned mode, int inPlaceFlags) {
  struct stat status {};
  const bool exists = stat(FDestination.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    FFd = open(FDestination.c_str(), O_WRONLY | O_CLOEXEC | inPlaceFlags);
    return FFd >= 0;
  }
  if (exists) {
    mode = status.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is put back at once: 0666 under a mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  const size_t slash = FDestination.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : FDestination.substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? FDestination : FDestination.substr(slash + 1);
  // "/a/b.sql" is written as "/a/.b.sql.orvasql-" and six characters that mkostemp fills in.
  std::string pending = folder + "." + name + ".orvasql-XXXXXX";
  FFd = mkostemp(pending.data(), O_CLOEXEC);
  if (FFd < 0)
    return false;
  FPending = pending;
  if (fchmod(FFd, mode) != 0) {
    Abandon();
    return false;
  }
  return true;
}

bool TPENDINGFILE::Commit() {
  const int fd = std::exchange(FFd, -1);
  if (FPending.empty())
    return close(fd) == 0;
  // The bytes reach the disk before the rename gives them the destination's name.
  if (fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  if (close(fd) != 0 || rename(FPending.c_str(), FDestination.c_str()) != 0)
    return false;
  FPending.clear();
  return true;
}

void TPENDINGFILE::Abandon() {
  const int error = errno;
  if (FFd >= 0)
    close(std::exchange(FFd, -1));
  if (!FPending.empty())
    unlink(std::exchange(FPending, "").c_str());
  errno = error;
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
