// The tests that drive a query form of the program in their own process, on a fresh database of
// the driver under test: the form on a connection of its own, shown and focused on the test X
// server, and real keys through XTest.
#pragma once

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "support/dbcases.h"
#include "support/keytyper.h"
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
  // Makes the form on another connection to the test's database, its titles naming name, and
  // shows it focused.
  void OpenForm(const std::string &name) {
    Form.reset(NewWidget<TSQLFORM>(nullptr));
    Form->Connection = ConnectAgain("");
    ASSERT_TRUE(Form->Connection);
    Form->DatabaseName = name;
    ASSERT_TRUE(ShowAndFocus(Form.get()));
  }
  // The same with the focus in the editor.
  void OpenFormAtEditor(const std::string &name) {
    OpenForm(name);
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
      const KeySym sym = KeysymOf(c);
      const KeyCode code = XKeysymToKeycode(Peer(), sym);
      Key(sym, XkbKeycodeToKeysym(Peer(), code, 0, 0) == sym ? 0 : ShiftMask);
    }
  }

  std::unique_ptr<TSQLFORM> Form;
};
