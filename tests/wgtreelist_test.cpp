// The tree list on a real X server, driven by XTest: which rows a filter leaves (the nodes above
// and inside the matching ones), the focus on the first matching row, opening with the children
// added on demand, closing and the way back to the parent with the keys, activation with Return
// and the double click, and Return with Ctrl left to the form.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "support/widgetcheck.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/wgtreelist.h"

namespace {

TTREENODE Node(const std::string &text, int level, bool filtered, bool canOpen, bool open = false) {
  TTREENODE node;
  node.Text = Str8To16(text);
  node.Level = level;
  node.Filtered = filtered;
  node.CanOpen = canOpen;
  node.Open = open;
  return node;
}

// Two schemas of tables; the table "orders" is open to its columns.
std::vector<TTREENODE> Schemas() {
  return {Node("public", 0, false, true, true), Node("orders", 1, true, true, true),
          Node("id", 2, false, false),          Node("total", 2, false, false),
          Node("order_items", 1, true, true),   Node("customers", 1, true, true),
          Node("sales", 0, false, true, true),  Node("Orders_2024", 1, true, true),
          Node("regions", 1, true, true),       Node("empty", 0, false, true, true)};
}

class TreeListTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { OpenToolkitDisplay(); }

  void SetUp() override {
    Form.reset(NewWidget<TKeyForm>(nullptr));
    Form->FWindowPosition = WINPOS_AT_LEFT_TOP;
    Form->SetDimensions(100, 100, 300, 300);
    Form->OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &) {
      if (key == 0xFF0D)
        Events.push_back(std::string("form return") + (shift & 4 ? " ctrl" : ""));
    };
    Tree = NewWidget<TWGTREELIST>(Form.get());
    Tree->SetDimensions(10, 10, 200, 260);
    Tree->OnActivate = [this](TWGTREELIST *, int32_t node) {
      Events.push_back("activate " + Str16To8(Tree->Nodes()[node].Text));
    };
    Tree->SetNodes(Schemas());
  }
  void TearDown() override {
    Form.reset();
    SyncDisplays();
  }

  void Show() {
    ASSERT_TRUE(ShowAndFocus(Form.get()));
    ASSERT_EQ(Form->FActiveWidget, Tree);
    SyncDisplays();
  }
  void Key(KeySym sym, unsigned modifiers = 0) {
    int expected = Form->KeyUps + 1;
    TypeKey(sym, modifiers);
    ASSERT_TRUE(PumpUntil([&] { return Form->KeyUps >= expected; })) << std::hex << sym;
  }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (int32_t item = 1; item <= Tree->ItemCount(); ++item)
      texts.push_back(Str16To8(Tree->Nodes()[Tree->NodeOfItem(item)].Text));
    return texts;
  }
  std::string Focused() const { return Str16To8(Tree->Nodes()[Tree->FocusedNode()].Text); }

  std::unique_ptr<TKeyForm> Form;
  TWGTREELIST *Tree = nullptr;
  std::vector<std::string> Events;
};

TEST_F(TreeListTest, TheFilterLeavesTheMatchingNodesWithThoseAboveAndInsideThem) {
  const struct {
    const char *Filter;
    std::vector<std::string> Shown;
    const char *Focused;
  } cases[] = {
      {"",
       {"public", "orders", "id", "total", "order_items", "customers", "sales", "Orders_2024",
        "regions", "empty"},
       "orders"},
      // Regardless of case; a column's name is not matched, but shows inside its table.
      {"ORDER",
       {"public", "orders", "id", "total", "order_items", "sales", "Orders_2024"},
       "orders"},
      {"_2024", {"sales", "Orders_2024"}, "Orders_2024"},
      {"total", {}, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Filter);
    Tree->SetFilter(c.Filter);
    EXPECT_EQ(Shown(), c.Shown);
    if (c.Focused) {
      EXPECT_EQ(Focused(), c.Focused);
    }
  }
}

TEST_F(TreeListTest, KeysOpenCloseAndActivate) {
  std::vector<int32_t> opened;
  Tree->OnOpen = [&](TWGTREELIST *, int32_t node) {
    opened.push_back(node);
    Tree->SetChildren(node, {Node("code", 0, false, false), Node("name", 0, false, false)});
  };
  Show();
  Tree->SetFilter("cust");
  ASSERT_EQ(Focused(), "customers");
  Key(XK_Right);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"public", "customers", "code", "name"}));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Tree->Nodes()[opened[0]].Level, 1);
  EXPECT_EQ(Tree->Nodes()[opened[0] + 1].Level, 2);
  Key(XK_Down);
  EXPECT_EQ(Focused(), "code");
  // Left on a column goes up to its table, then closes it, then goes up to the schema.
  Key(XK_Left);
  EXPECT_EQ(Focused(), "customers");
  Key(XK_Left);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"public", "customers"}));
  Key(XK_Left);
  EXPECT_EQ(Focused(), "public");
  Key(XK_Down);
  Key(XK_Return);
  Key(XK_Return, ControlMask);
  EXPECT_EQ(Events, (std::vector<std::string>{"activate customers", "form return ctrl"}));
  EXPECT_EQ(Form->FActiveWidget, Tree);
}

TEST_F(TreeListTest, ADoubleClickActivatesAndAClickOnTheArrowOpens) {
  Show();
  Tree->SetFilter("regions");
  const int rowHeight = Tree->ItemHeight(), textX = Tree->FMargin + 2 * Tree->FIndent + 4;
  int rx, ry;
  WindowRootPosition(Tree->FWindow, rx, ry);
  // Row 2, the table: its arrow sits one indentation in.
  const int y = ry + Tree->FMargin + rowHeight + rowHeight / 2;
  FakeClick(rx + Tree->FMargin + Tree->FIndent + 4, y);
  ASSERT_TRUE(PumpUntil([&] { return Tree->Nodes()[Tree->FocusedNode()].Open; }));
  // Long enough apart that the next two clicks are a double click of their own.
  PumpEvents(1000);
  FakeClick(rx + textX, y);
  FakeClick(rx + textX, y);
  ASSERT_TRUE(PumpUntil([&] { return !Events.empty(); }));
  EXPECT_EQ(Events, std::vector<std::string>{"activate regions"});
}

} // namespace
