// The structure pane of a query window on every driver: it fills its height and width, lists the
// connection's own schema or database first and open and the systems' last and closed, filters
// without regard to case in every script, says when no table matches, and ends a status line too
// long for it with "…" while F1 has it whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/structurepane.h"
#include "display/bgtask.h"
#include "support/dbcases.h"
#include "support/xharness.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgstatusbar.h"
#include "widgets/wgtreelist.h"

// Xlib's type macro of that name would hide the pane's status line.
#undef Status

namespace {

bool IsSystem(const std::string &name) {
  for (const char *system :
       {"information_schema", "pg_catalog", "mysql", "performance_schema", "sys"})
    if (name == system)
      return true;
  return false;
}

class StructurePane : public TDbTest {
protected:
  static void SetUpTestSuite() {
    OpenToolkitDisplay();
    // The main form: closing a query form must not look like closing the program.
    NewWidget<TGFXFORM>(nullptr);
  }
  void SetUp() override {
    TDbTest::SetUp();
    Exec("CREATE TABLE structurepane_orders (id INTEGER)");
    Exec(Utf8ToStr8(Pick("CREATE TABLE \"položky\" (n INTEGER)",
                         "CREATE TABLE \"položky\" (n INTEGER)",
                         "CREATE TABLE `položky` (n INTEGER)")));
    Form.reset(NewWidget<TSQLFORM>(nullptr));
    Form->Connection = ConnectAgain("");
    ASSERT_TRUE(Form->Connection);
    Form->DatabaseName = "pane";
    // Wide enough for the pane's own width.
    Form->SetDimensions(0, 0, 900, 600);
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    Form->ToggleStructure();
    Pane = Form->Structure;
    // The catalog is read by the session's worker, whose end comes as a finished task.
    ASSERT_TRUE(PumpUntil(
        [&] {
          RunFinishedTasks();
          return Pane->StatusText().find("tables and views") != std::string::npos;
        },
        20000))
        << Pane->StatusText();
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
    TDbTest::TearDown();
  }
  // Types into the filter as the user does: the edit's text, then its change event.
  void Filter(const std::string &text) {
    Pane->FilterEdit->SetText8(text);
    Pane->FilterEdit->OnChange(Pane->FilterEdit);
  }

  std::unique_ptr<TSQLFORM> Form;
  TSTRUCTUREPANE *Pane = nullptr;
};

TEST_P(StructurePane, FillsItsHeightAndWidth) {
  EXPECT_EQ(Pane->HEIGHT, Form->StatusBar->TOP - 2);
  EXPECT_EQ(Pane->Tree->WIDTH, Pane->WIDTH) << "no strip beside the tree";
  EXPECT_EQ(Pane->Status->TOP + Pane->Status->HEIGHT, Pane->HEIGHT);
  EXPECT_EQ(Pane->Tree->TOP + Pane->Tree->HEIGHT + 2, Pane->Status->TOP);
  EXPECT_EQ(Pane->FilterEdit->WIDTH, Pane->WIDTH);
}

// The groups in their order: the test's own schema or database first and open, every system one
// after the others and closed.
TEST_P(StructurePane, OwnSchemaFirstAndOpenSystemSchemasLastAndClosed) {
  std::vector<const TTREENODE *> groups;
  for (const TTREENODE &node : Pane->Tree->Nodes())
    if (node.Level == 0 && node.Data == -1)
      groups.push_back(&node);
  if (!IsServer()) {
    EXPECT_TRUE(groups.empty()) << "SQLite has no schemas";
    return;
  }
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(Str16To8(groups.front()->Text), Schema);
  EXPECT_TRUE(groups.front()->Open);
  bool systemSeen = false;
  for (const TTREENODE *group : groups) {
    const std::string name = Str16To8(group->Text);
    SCOPED_TRACE(name);
    if (IsSystem(name)) {
      systemSeen = true;
      EXPECT_FALSE(group->Open);
    } else {
      EXPECT_FALSE(systemSeen) << "after a system one";
      EXPECT_TRUE(group->Open);
    }
  }
  // PostgreSQL's driver leaves its system schemas out of the table list; MariaDB's lists them.
  EXPECT_EQ(systemSeen, IsMaria());
}

TEST_P(StructurePane, TheFilterIgnoresCaseInEveryScript) {
  const struct {
    const char *Typed;
    bool Matches;
  } cases[] = {{"POLOŽ", true},
               {"položky", true},
               {"ŽKY", true},
               {"STRUCTUREPANE_ORD", true},
               {"zzqq", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    Filter(Utf8ToStr8(c.Typed));
    EXPECT_EQ(Pane->Tree->AnyMatch(), c.Matches);
    if (c.Matches)
      EXPECT_NE(Pane->StatusText().find("tables and views"), std::string::npos)
          << Pane->StatusText();
    else
      EXPECT_EQ(Pane->StatusText(), "No table matches '" + Utf8ToStr8(c.Typed) + "'");
  }
  Filter("");
  EXPECT_NE(Pane->StatusText().find("tables and views"), std::string::npos);
}

// A status line wider than the pane ends with "…" within it; the text stays whole for F1.
TEST_P(StructurePane, ALongStatusLineIsCutWithAnEllipsis) {
  EXPECT_FALSE(Pane->StatusCut());
  const std::string typed(200, 'q');
  Filter(typed);
  EXPECT_TRUE(Pane->StatusCut());
  EXPECT_EQ(Pane->StatusText(), "No table matches '" + typed + "'");
  const Text16 shown = Pane->Status->TEXT;
  ASSERT_GT(Length16(shown), 1);
  EXPECT_EQ(CharAt16(shown, Length16(shown)), 0x2026);
  EXPECT_LE(Pane->Status->FFont->TextWidth(shown), Pane->Status->WIDTH);
}

INSTANTIATE_DB_TEST(StructurePane);

} // namespace
