// Types keys through the real server as a user does, each waiting until the form has handled it:
// characters as they are (with Shift where the keyboard map needs it) and "{C-S-z}", a key by its
// keysym name with Ctrl (C), Shift (S) or Alt (A) held.
#pragma once

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <bit>
#include <string>
#include <utility>

#include "support/widgetcheck.h"
#include "support/xharness.h"

// The keysym of a character: its own name for letters and digits, the names of the signs.
inline KeySym KeysymOf(char c) {
  static const std::pair<char, KeySym> signs[] = {
      {' ', XK_space},       {'(', XK_parenleft},    {')', XK_parenright}, {'\\', XK_backslash},
      {'-', XK_minus},       {'+', XK_plus},         {'/', XK_slash},      {'*', XK_asterisk},
      {'_', XK_underscore},  {'\'', XK_apostrophe},  {',', XK_comma},      {'.', XK_period},
      {'[', XK_bracketleft}, {']', XK_bracketright}, {'=', XK_equal},      {';', XK_semicolon},
      {'<', XK_less},        {'>', XK_greater}};
  for (const auto &[sign, sym] : signs)
    if (c == sign)
      return sym;
  const char name[2] = {c, 0};
  return XStringToKeysym(name);
}

// Types the key and waits until its release has reached the form: the key has been handled.
inline void TypeAndWait(TKeyForm &form, KeySym sym, unsigned mods = 0) {
  const int expected = form.KeyUps + 1 + std::popcount(mods);
  TypeKey(sym, mods);
  ASSERT_TRUE(PumpUntil([&] { return form.KeyUps >= expected; })) << std::hex << sym;
}

inline void TypeKeys(TKeyForm &form, const std::string &keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '{') {
      const KeySym sym = KeysymOf(keys[i]);
      ASSERT_NE(sym, static_cast<KeySym>(NoSymbol)) << keys[i];
      const KeyCode code = XKeysymToKeycode(Peer(), sym);
      TypeAndWait(form, sym, XkbKeycodeToKeysym(Peer(), code, 0, 0) == sym ? 0 : ShiftMask);
      continue;
    }
    const size_t end = keys.find('}', i);
    std::string key = keys.substr(i + 1, end - i - 1);
    unsigned mods = 0;
    while (key.size() > 2 && key[1] == '-') {
      mods |= key[0] == 'C' ? ControlMask : key[0] == 'S' ? ShiftMask : Mod1Mask;
      key.erase(0, 2);
    }
    const KeySym sym = XStringToKeysym(key.c_str());
    ASSERT_NE(sym, static_cast<KeySym>(NoSymbol)) << key;
    TypeAndWait(form, sym, mods);
    i = end;
  }
}
