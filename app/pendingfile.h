// Files the program writes whole: the user's files, batch mode's output and the window's exports.
#pragma once

#include <string>
#include <string_view>

// A file written whole or not at all, to the file its path finally names: symbolic links are
// followed to their target, which is written as the shell's redirection would write it, never the
// link replaced. A regular file is written under a temporary name beside that target (so that the
// rename stays on its file system) and renamed over it once complete, with the old file's mode
// and owner, so that a failed or stopped write never leaves a file that looks whole. A file the
// user could not open for writing is refused ("Permission denied"), as the shell refuses it. A
// file with several hard links, or one whose owner the temporary file cannot take, is copied into
// the old file in place once the temporary one is complete, so that its links and owner stay. A
// device, a pipe, a terminal, and a descriptor of the process named by /dev/fd/N, /dev/stdout or
// /proc/self/fd/N cannot be replaced and are written in place (a descriptor through a copy of it,
// keeping the shell's position and append mode). Failures leave errno set.
//
// The temporary file is ".NAME.orvasql-PID-XXXXXX" beside the target, locked while it is written.
// One left behind by a writer that was killed (its process is gone and nothing holds the lock) is
// removed by the next write of the same destination.
class TPENDINGFILE {
public:
  explicit TPENDINGFILE(std::string destination) : FDestination(std::move(destination)) {}
  TPENDINGFILE(const TPENDINGFILE &) = delete;
  TPENDINGFILE &operator=(const TPENDINGFILE &) = delete;
  ~TPENDINGFILE() { Abandon(); }

  // Makes the file to write: an existing destination's mode, else mode without the umask's bits.
  // inPlaceFlags are added to open's flags for a destination opened in place (O_NONBLOCK).
  bool Open(unsigned mode, int inPlaceFlags = 0);
  int Fd() const { return FFd; }
  // The temporary file's path; "" when the destination is written in place.
  const std::string &PendingPath() const { return FPending; }
  // The file the destination finally names (its links followed); known once Open has resolved it.
  const std::string &Target() const { return FTarget; }
  // Flushes the file to the disk, closes it and makes it the destination's content.
  bool Commit();
  // Closes the file and removes the temporary one.
  void Abandon();

private:
  std::string FDestination;
  std::string FTarget;
  std::string FPending;
  int FFd = -1;
  // The existing file that the complete temporary file is copied into at Commit; -1 when it is
  // renamed over it instead.
  int FInPlace = -1;

  // The temporary file beside the target, with the mode and, when owner, the owner uid:gid. With
  // copyInPlace, or when it cannot take the owner, the old file (FInPlace) is kept to be written.
  bool OpenPending(unsigned mode, bool copyInPlace, bool owner, unsigned uid, unsigned gid);
  // Copies the complete temporary file into the old one.
  bool CopyIntoTarget(int fd);
};

// Writes all the bytes, going on after interrupted writes; false on a failure (errno set).
bool WriteAll(int fd, std::string_view bytes);
