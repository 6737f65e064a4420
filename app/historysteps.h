// Stepping through the history in the editor (Ctrl+Up, Ctrl+Down): the statements of one data
// source, newest first, with the text that was being edited kept as the newest entry.
#pragma once

#include <string>
#include <vector>

class TSQLHISTORYSTEPS {
public:
  // The text one step older or newer than current, from the history file at path for the data
  // source; false when there is none in that direction. A step from a text that is not the
  // last one stepped to (it was edited), or after the file changed (a statement was run),
  // starts again from the newest, with current kept as the text being edited.
  bool Step(const std::string &path, const std::string &dataSource, const std::string &current,
            bool older, std::string &text);

private:
  // Newest first, a statement run twice in a row only once.
  std::vector<std::string> FStatements;
  std::string FEdited;
  // Into FStatements; -1: the text being edited.
  int FIndex = -1;
  // The history file's size and modification time when it was read.
  long long FFileSize = -1;
  long long FFileTime = -1;
  // The text of the last step, to tell an edit from it.
  std::string FShown;
};
