// Text compared without regard to case in every script: each character's simple lower-case form
// as Unicode maps it (Latin, Greek, Cyrillic, Armenian, Georgian and the others), read from the C
// library's UTF-8 character data whatever the process's own locale.
#pragma once

#include <string>

#include "core/text16.h"

// The text with every character in its lower-case form; a character without one, and the halves
// of a surrogate pair, stay as they are.
Text16 FoldCase16(const Text16 &text);
// The escaped 8-bit text folded so, as UTF-8: one folded text holds another exactly when the
// first's characters contain the second's, so that a byte search finds it.
std::string FoldedUtf8(const std::string &text8);
