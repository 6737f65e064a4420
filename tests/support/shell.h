// Shell commands and scratch files for tests, without an X server.
#pragma once

#include <filesystem>
#include <string>

// Runs a shell command and returns its standard output ("<popen failed>" when it cannot start).
std::string RunCommand(const std::string &command);

// The whole file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path &path);

// A fresh folder under /tmp, removed with everything in it at the end.
struct TTempDir {
  std::filesystem::path Path;
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir &) = delete;
  TTempDir &operator=(const TTempDir &) = delete;
};
