// A query window in the test's own process on a database case's fresh database, driven with real
// keys through XTest: the fixture the tests of the window's editor and rows share.
#pragma once

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "support/dbcases.h"
#include "support/xharness.h"
#include "widgets/wgmemo.h"

class TQueryFormTest : public TDbTest {
protected:
  static void SetUpTestSuite() {
    // Boxes may be closed from a thread of their own (TBoxCloser).
    XInitThreads();
    OpenToolkitDisplay();
    // The main form: closing a query form must not look like closing the program.
    NewWidget<TGFXFORM>(nullptr);
  }
  // The window on another connection to the case's database, shown, the editor focused.
  void SetUp() override {
    TDbTest::SetUp();
    Form.reset(NewWidget<TSQLFORM>(nullptr));
    Form->Connection = ConnectAgain("");
    ASSERT_TRUE(Form->Connection);
    Form->DatabaseName = "editor";
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    Form->SetActiveWidget(Form->Memo);
    ASSERT_TRUE(PumpUntil([&] { return Form->Memo->FFocused; }));
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
    TDbTest::TearDown();
  }

  void Key(KeySym sym, unsigned mods = 0) {
    TypeKey(sym, mods);
    SyncDisplays();
  }
  // Types the ASCII text key by key, with Shift where the keymap needs it.
  void Type(const std::string &text) {
    for (char c : text) {
      char name[2] = {c, 0};
      KeySym sym = XStringToKeysym(name);
      switch (c) {
      case ' ':
        sym = XK_space;
        break;
      case '\'':
        sym = XK_apostrophe;
        break;
      case '>':
        sym = XK_greater;
        break;
      case '=':
        sym = XK_equal;
        break;
      default:
        break;
      }
      const KeyCode code = XKeysymToKeycode(Peer(), sym);
      Key(sym, XkbKeycodeToKeysym(Peer(), code, 0, 0) == sym ? 0 : ShiftMask);
    }
  }

  std::unique_ptr<TSQLFORM> Form;
};
