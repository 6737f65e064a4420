// Unicode case folding (full folding, as the standard's CaseFolding.txt gives it), so that text
// compares regardless of case in every script: "Straße" holds "STRASSE", "ΣΊΣΥΦΟΣ" holds
// "σίσυφος", the Kelvin sign holds "k". Unlike a lower-casing per character, a character may fold
// to up to three.
#pragma once

#include <cstddef>

// Writes the folding of the code point to out and returns how many code points it is (1 to 3);
// a character without a folding is itself.
size_t FoldCodePoint(char32_t c, char32_t out[3]);
