// Files the program writes whole: the user's files, batch mode's output and the window's exports.
#pragma once

#include <string>
#include <string_view>

// A file written under a temporary name beside its destination (so that the rename stays on its
// file system) and renamed over it once complete, so that a failed or stopped write never leaves
// a file that looks whole. A destination that is a device or a pipe (/dev/null, a FIFO) cannot be
// replaced and is written in place. Failures leave errno set.
class TPENDINGFILE {
public:
  explicit TPENDINGFILE(std::string destination) : FDestination(std::move(destination)) {}
  TPENDINGFILE(const TPENDINGFILE &) = delete;
  TPENDINGFILE &operator=(const TPENDINGFILE &) = delete;
  ~TPENDINGFILE() { Abandon(); }

  // Makes the temporary file: an existing destination's mode, else mode without the umask's bits.
  // inPlaceFlags are added to open's flags for a destination written in place (O_NONBLOCK).
  bool Open(unsigned mode, int inPlaceFlags = 0);
  int Fd() const { return FFd; }
  // The temporary file's path; "" when the destination is written in place.
  const std::string &PendingPath() const { return FPending; }
  // Flushes the file to the disk, closes it and renames it over the destination.
  bool Commit();
  // Closes the file and removes the temporary one.
  void Abandon();

private:
  std::string FDestination;
  std::string FPending;
  int FFd = -1;
};

// Writes all the bytes, going on after interrupted writes; false on a failure (errno set).
bool WriteAll(int fd, std::string_view bytes);
