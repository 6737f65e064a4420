// The exceptions of the database layer: misuse of a connection or a result set (a bad field index
// or name, reading past the end, moving in an incomplete result) and values out of range.
#pragma once

#include <stdexcept>

// Misuse of a connection, result set or field; the message is the fixed text of the fault.
class EDatabaseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A value that does not fit the requested type (a 64-bit or float value read as 32-bit integer).
class ERangeError : public std::runtime_error {
public:
  ERangeError() : std::runtime_error("Range check error") {}
};
