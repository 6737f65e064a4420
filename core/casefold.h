// Text compared without regard to case in every script: Unicode's full case folding (see
// core/unicodefold.h), so that "STRASSE" finds "Straße" and "ΣΊΣΥΦΟΣ" finds "σίσυφος".
#pragma once

#include <string>

#include "core/text16.h"

// The text with every character folded (a character may fold to up to three); a lone half of a
// surrogate pair stays as it is.
Text16 FoldCase16(const Text16 &text);
// The escaped 8-bit text folded so, as UTF-8: one folded text holds another exactly when the
// first's characters contain the second's, so that a byte search finds it.
std::string FoldedUtf8(const std::string &text8);
