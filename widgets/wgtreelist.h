// The tree list: a list box whose items are the nodes of a tree, each indented by its depth,
// with an arrow on nodes that open and a mark on marked ones, and a filter that narrows the list
// to the nodes whose text holds a given text (and the nodes above and inside them). The nodes
// are kept in one vector in tree order; the shown ones are an index into it, recomputed by
// opening, closing and filtering, so that only the rows in view are ever painted, however many
// nodes there are.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/text16.h"
#include "widgets/wglistbox.h"

// One node: its text and a detail drawn after it in a muted colour, its depth (0 at the top),
// whether it can open and is open, whether the filter applies to it, a mark (drawn as a small
// square before the text) and the caller's number.
struct TTREENODE {
  Text16 Text;
  Text16 Detail;
  int32_t Level = 0;
  bool CanOpen = false;
  bool Open = false;
  bool Filtered = false;
  bool Marked = false;
  intptr_t Data = 0;
};

class TWGTREELIST : public TWGLISTBOX {
public:
  explicit TWGTREELIST(TCOMPONENT *owner);

  const char *ClassName() const override { return "TWGTREELIST"; }
  int32_t ItemCount() const override { return static_cast<int32_t>(FShown.size()); }
  void DrawItem(int32_t item, const TGfxRect &rect, int32_t flags) override;
  // Right opens the focused node (OnOpen first, so that its children can be added), Left
  // closes it or moves to its parent; Return fires OnActivate; Return with Ctrl or Alt is left
  // to the parent.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  // A press on a node's arrow opens or closes it.
  void DoMouseDown(int x, int y, int button, int shift) override;
  // Unlike a plain list box, a release only focuses: a double click activates.
  void DoMouseUp(int x, int y, int button, int shift) override;
  void DoDoubleClick(int x, int y, int button, int shift) override;

  // Replaces every node; the filter stays, the focus goes to the first filtered row.
  void SetNodes(std::vector<TTREENODE> nodes);
  // Puts children right after the node (its earlier children go), one level deeper.
  void SetChildren(int32_t node, std::vector<TTREENODE> children);
  // Shows only the filtered nodes whose text holds text, regardless of case in every script
  // (see core/casefold.h), with the nodes above them and the open ones inside them; "" shows
  // every node. The first filtered row is focused.
  void SetFilter(const std::string &text);
  // Whether a filtered node matches the filter (shown, or inside a closed node).
  bool AnyMatch() const;
  void SetOpen(int32_t node, bool open);

  const std::vector<TTREENODE> &Nodes() const { return FNodes; }
  // The node shown in row item (from 1), or -1.
  int32_t NodeOfItem(int32_t item) const;
  // The focused node, or -1.
  int32_t FocusedNode() const { return NodeOfItem(FFocusItem); }
  // The row that shows the node, or 0 when it is not shown.
  int32_t ItemOfNode(int32_t node) const;
  // The node's nearest node one level up, or -1.
  int32_t ParentOf(int32_t node) const;

  // Pixels of indentation per level.
  int32_t FIndent = 14;
  // Fired with the node about to open, before its children are looked at.
  std::function<void(TWGTREELIST *sender, int32_t node)> OnOpen;
  // Return or a double click on a node.
  std::function<void(TWGTREELIST *sender, int32_t node)> OnActivate;

private:
  // Shows the rows from the top with the first filtered one focused.
  void FocusFirstFiltered();
  // Recomputes the shown rows, keeping the focused node in focus where it is still shown.
  void Refilter();
  void Repaint();
  bool Matches(int32_t node) const;
  // Whether x (window pixels) is on the arrow of the node in row item.
  bool OnArrow(int32_t item, int x) const;

  std::vector<TTREENODE> FNodes;
  // Each node's text in ASCII lower case, for the filter.
  std::vector<std::string> FKeys;
  std::vector<int32_t> FShown;
  std::string FFilter;
};
