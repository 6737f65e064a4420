// The tests that drive a query form of the program in their own process, on a fresh database of
// the driver under test: the form on a connection of its own, shown and focused on the test X
// server, and real keys through XTest.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "app/appsql.h"
#include "support/dbcases.h"
#include "support/xharness.h"

class TQueryFormTest : public TDbTest {
protected:
  static void SetUpTestSuite() {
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
  void TearDown() override {
    Form.reset();
    SyncDisplays();
    TDbTest::TearDown();
  }

  void Key(KeySym sym, unsigned mods = 0) {
    TypeKey(sym, mods);
    SyncDisplays();
  }

  std::unique_ptr<TSQLFORM> Form;
};
