/*
 * Runs shell commands through popen, reads whole files and owns scratch folders; a command that
 * cannot start or a file that cannot be read shows only in the returned string.
 */
#include "support/shell.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string RunCommand(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe)
    return "<popen failed>";
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TTempDir::TTempDir() {
  char name[] = "/tmp/orva-test.XXXXXX";
  if (!mkdtemp(name))
    std::abort();
  Path = name;
}

TTempDir::~TTempDir() {
  // With an error_code, a failed removal cannot throw from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(Path, ignored);
}
