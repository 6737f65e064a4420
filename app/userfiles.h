// The user's own files of the program: where they live (the XDG state and configuration folders)
// and how they are written, whole or not at all.
#pragma once

#include <string>

// $XDG_STATE_HOME/orvasql (default ~/.local/state/orvasql) and $XDG_CONFIG_HOME/orvasql (default
// ~/.config/orvasql); "" when neither the variable nor HOME is set.
std::string StateFolder();
std::string ConfigFolder();
// Creates the folder and its missing parents, new ones with mode 0700; false when it cannot.
bool MakeFolders(const std::string &folder);

// Writes the bytes to a temporary file beside the path and renames it over the path, so that a
// failed write never leaves a truncated file; a new file gets the mode without the umask's bits,
// an existing one keeps its own. On failure the system's message is in error.
bool WriteFileWhole(const std::string &path, const std::string &bytes, unsigned mode,
                    std::string &error);
// The whole file; false (and the system's message) when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &bytes, std::string &error);

// The file that keeps the editor's text of a data source: a name made safe for any source name.
std::string EditorTextPath(const std::string &dataSource);
