// Running shell commands from tests, without an X server.
#pragma once

#include <string>

// Runs a shell command and returns its standard output ("<popen failed>" when it cannot start).
std::string RunCommand(const std::string &command);
