// The user's own files of the program: where they live (the XDG state and configuration folders),
// when they are trusted, and how they are read and written, whole or not at all.
#pragma once

#include <string>
#include <vector>

// $XDG_STATE_HOME/orvasql (default ~/.local/state/orvasql) and $XDG_CONFIG_HOME/orvasql (default
// ~/.config/orvasql); "" when neither the variable nor HOME is set.
std::string StateFolder();
std::string ConfigFolder();
// Creates the folder and its missing parents, new ones with mode 0700; false when it cannot.
bool MakeFolders(const std::string &folder);

// The program's own files (history, configuration, editor texts) are used only where no one but
// the user can change them: their folder and the file itself must be the user's and writable by
// no one else, and the file is never reached through a symbolic link at its last component (a
// link there could make the program append to, or replace, a file it was never meant to touch).
// Every function below says why it refused in error, naming the path.

// Makes the file's folder as needed and checks it; false when it cannot hold the user's files.
bool PrepareOwnFolder(const std::string &file, std::string &error);
// Opens one of the program's files with open's flags (O_CREAT makes it with mode 0600): never
// through a symbolic link, only a regular file of the user's that no one else may write. -1 when
// refused or on failure.
int OpenOwnFile(const std::string &path, int flags, std::string &error);
// OpenOwnFile under an exclusive lock (flock), waiting for other holders; the file is the one at
// the path once the lock is granted (a holder may have replaced it meanwhile). Closing it unlocks.
int OpenOwnFileLocked(const std::string &path, int flags, std::string &error);
// The whole file as OpenOwnFile opens it; a missing file is empty, and no error.
bool ReadOwnFile(const std::string &path, std::string &bytes, std::string &error);
// Writes the file whole (mode 0600), refusing a link, a folder or another's file in its place.
bool WriteOwnFile(const std::string &path, const std::string &bytes, std::string &error);

// Writes the bytes to a temporary file beside the path and renames it over the path, so that a
// failed write never leaves a truncated file; a new file gets the mode without the umask's bits,
// an existing one keeps its own. On failure the system's message is in error.
bool WriteFileWhole(const std::string &path, const std::string &bytes, unsigned mode,
                    std::string &error);
// The whole file; false (and the system's message) when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error);

// The characters of UTF-8 text as the escaped 8-bit form, NUL bytes included: a text read from a
// file or another program is kept whole, so that what is written back is never less.
std::string Utf8ToStr8(const std::string &utf8);

// The file that keeps the editor's text of a data source: a name made safe for any source name.
// It is the first of the source's files; EditorTextPaths lists them all.
std::string EditorTextPath(const std::string &dataSource);
// Every file that keeps an editor text of the source, the first one first (whether or not it
// exists), then the others that exist ("editor-NAME.2.sql" ...).
std::vector<std::string> EditorTextPaths(const std::string &dataSource);

// The editor's text of one query window, kept in a file of its own while the window is open:
// each open window holds its file under an exclusive lock (flock), so that two windows, of this
// program or of two of its processes, never share one. A window opened takes the newest file of
// its source that no open window holds, or a new one.
class TEDITORTEXTFILE {
public:
  TEDITORTEXTFILE() = default;
  TEDITORTEXTFILE(const TEDITORTEXTFILE &) = delete;
  TEDITORTEXTFILE &operator=(const TEDITORTEXTFILE &) = delete;
  // Lets the file go; the text in it stays for the next window.
  ~TEDITORTEXTFILE() { Release(); }

  // Takes a file of the source and reads its text (UTF-8 bytes) into text; error says why a
  // file was passed over, or none could be taken (false: the window keeps its text only in
  // memory until a save can take a new file).
  bool Take(const std::string &dataSource, std::string &text, std::string &error);
  // Writes the text whole into the file held (a new file under the same name, locked before it
  // takes the name), or into a new file when none is held; false with the reason.
  bool Save(const std::string &text, std::string &error);
  // Removes the file held (an empty text is nothing to keep) and lets it go.
  void Discard();
  void Release();
  const std::string &Path() const { return FPath; }

private:
  // A file of the source's that does not exist yet, made and locked.
  bool TakeNew(std::string &error);

  std::string FDataSource;
  std::string FPath;
  // Holds the lock on the file now under FPath.
  int FFd = -1;
};
