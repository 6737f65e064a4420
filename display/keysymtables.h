// The keysym-to-character tables of the X11 character keysym sets, generated from the X11 keysym
// definitions by scripts/gen_keysymtables.py (see display/keysymtables.cpp).
#pragma once

#include <cstdint>

// One keysym set: keysyms (Set << 8) | b for Lo <= b <= Hi map to Chars[b - Lo].
struct KeySymSet {
  uint8_t Set;
  uint8_t Lo;
  uint8_t Hi;
  const uint16_t *Chars;
};

extern const KeySymSet KeySymSets[];
extern const int KeySymSetCount;
