// The .sql files the user opens into a query window and saves from it: their bytes (UTF-8) as the
// editor's text and back, keeping how the file's lines end, so that a file read and written
// again without an edit is the same file byte for byte.
#pragma once

#include <string>

// A file of the editor, and the line ends it had when it was read (new files: LF, and a line
// end after the last line).
struct TSQLFILE {
  std::string Path;
  std::string LineEnd = "\n";
  bool FinalBreak = true;
};

// The file's text in the escaped 8-bit form, its lines joined by CR LF as the editor joins
// them; file.LineEnd and file.FinalBreak as the file has them. False with the system's message.
bool ReadSqlFile(TSQLFILE &file, std::string &text, std::string &error);
// The editor's text (lines joined by CR LF) as the file's bytes.
std::string SqlFileBytes(const TSQLFILE &file, const std::string &text);
// Writes the text whole to file.Path (a temporary file renamed over it); false with the
// system's message.
bool WriteSqlFile(const TSQLFILE &file, const std::string &text, std::string &error);
// The last part of the path, for titles.
std::string FileName(const std::string &path);
