/*
 * Keeps a tree as a flat vector in tree order and shows part of it as list box rows. FNodes and
 * FKeys run in parallel, one folded key per node, and FShown holds the indices of the visible
 * nodes in rising order. Nodes count from 0 and rows from 1, so NodeOfItem and ItemOfNode
 * translate between them. Each change to the nodes, the filter or an open state ends in Refilter,
 * which rebuilds FShown, puts focus and scroll position back in range and repaints.
 */
#include "widgets/wgtreelist.h"

#include <algorithm>
#include <climits>

#include "core/casefold.h"
#include "display/keycodes.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxstyle.h"
#include "widgets/gfxbevel.h"

namespace {

// A node's text as the filter compares it: without case, in every script.
std::string FilterKey(const Text16 &text) { return Text16ToUtf8(FoldCase16(text)); }

constexpr int MARK_SIZE = 6;

} // namespace

TWGTREELIST::TWGTREELIST(TCOMPONENT *owner) : TWGLISTBOX(owner) {}

void TWGTREELIST::Repaint() {
  if (HasWindow())
    DoPaint();
}

int32_t TWGTREELIST::NodeOfItem(int32_t item) const {
  return item >= 1 && item <= ItemCount() ? FShown[item - 1] : -1;
}

// The binary search relies on FShown being sorted, which holds because Refilter adds nodes in
// index order.
int32_t TWGTREELIST::ItemOfNode(int32_t node) const {
  auto at = std::lower_bound(FShown.begin(), FShown.end(), node);
  return at != FShown.end() && *at == node ? static_cast<int32_t>(at - FShown.begin()) + 1 : 0;
}

int32_t TWGTREELIST::ParentOf(int32_t node) const {
  if (node < 0 || node >= static_cast<int32_t>(FNodes.size()))
    return -1;
  // In tree order the nearest earlier node with a smaller level is the parent: with levels 0, 1,
  // 2, 1, node 3 passes over nodes 2 and 1 and finds node 0.
  for (int32_t n = node - 1; n >= 0; --n)
    if (FNodes[n].Level < FNodes[node].Level)
      return n;
  return -1;
}

void TWGTREELIST::SetNodes(std::vector<TTREENODE> nodes) {
  FNodes = std::move(nodes);
  FKeys.clear();
  FKeys.reserve(FNodes.size());
  for (const TTREENODE &node : FNodes)
    FKeys.push_back(FilterKey(node.Text));
  FFirstItem = 1;
  FocusFirstFiltered();
}

void TWGTREELIST::FocusFirstFiltered() {
  // Row 0 is no row, so Refilter finds no focused node to hold on to; an index from before the
  // change could now mean a different node.
  FFocusItem = 0;
  Refilter();
  auto first = std::find_if(FShown.begin(), FShown.end(),
                            [&](int32_t node) { return FNodes[node].Filtered; });
  SetFocusItem(first == FShown.end() ? 1 : static_cast<int32_t>(first - FShown.begin()) + 1);
}

void TWGTREELIST::SetChildren(int32_t node, std::vector<TTREENODE> children) {
  if (node < 0 || node >= static_cast<int32_t>(FNodes.size()))
    return;
  const int32_t level = FNodes[node].Level;
  // The subtree ends at the first later node that is no deeper. For a node at level 1 followed by
  // levels 2, 3, 1, the first two go, grandchildren included.
  auto end = std::find_if(FNodes.begin() + node + 1, FNodes.end(),
                          [&](const TTREENODE &n) { return n.Level <= level; });
  // Both positions are taken as numbers before the erase, which invalidates end; FKeys needs the
  // same range removed to stay parallel.
  const auto first = static_cast<size_t>(node + 1),
             last = static_cast<size_t>(end - FNodes.begin());
  FNodes.erase(FNodes.begin() + first, end);
  FKeys.erase(FKeys.begin() + first, FKeys.begin() + last);
  std::vector<std::string> keys;
  // The given levels are overwritten, so the children are always direct ones. Keys are built here,
  // before the texts are moved into FNodes.
  for (TTREENODE &child : children) {
    child.Level = level + 1;
    keys.push_back(FilterKey(child.Text));
  }
  FNodes.insert(FNodes.begin() + first, std::make_move_iterator(children.begin()),
                std::make_move_iterator(children.end()));
  FKeys.insert(FKeys.begin() + first, keys.begin(), keys.end());
  Refilter();
}

void TWGTREELIST::SetFilter(const std::string &text) {
  std::string filter = FoldedUtf8(text);
  // Compared after folding, so a change of case alone leaves focus and scroll position as they
  // are.
  if (filter == FFilter)
    return;
  FFilter = std::move(filter);
  FFirstItem = 1;
  FocusFirstFiltered();
}

// Looks at the nodes and not at FShown, so matches inside closed nodes count. With an empty
// filter, one filtered node is enough.
bool TWGTREELIST::AnyMatch() const {
  for (int32_t i = 0; i < static_cast<int32_t>(FNodes.size()); ++i)
    if (FNodes[i].Filtered && Matches(i))
      return true;
  return false;
}

void TWGTREELIST::SetOpen(int32_t node, bool open) {
  if (node < 0 || node >= static_cast<int32_t>(FNodes.size()) || !FNodes[node].CanOpen ||
      FNodes[node].Open == open)
    return;
  // The handler may call SetChildren on this node: the children go in after it, so its index still
  // holds. FNodes is indexed afresh afterwards because the insertion can move the storage.
  if (open && OnOpen)
    OnOpen(this, node);
  FNodes[node].Open = open;
  Refilter();
}

bool TWGTREELIST::Matches(int32_t node) const {
  return FFilter.empty() || FKeys[node].find(FFilter) != std::string::npos;
}

// Works in two passes: the first marks the nodes that have a match somewhere below them, the
// second walks the tree and collects the rows. Filtering for "ord" over an open "db" holding the
// filtered, open nodes "orders" (with "id" inside) and "users" (with "name" inside) shows db,
// orders and id; users fails, and name is skipped with it.
void TWGTREELIST::Refilter() {
  // Must be read before FShown is cleared, since it goes through the old rows.
  const int32_t focused = FocusedNode();
  const auto count = static_cast<int32_t>(FNodes.size());
  // A node above the filtered ones shows while one of those inside it matches; a node inside a
  // filtered one shows with it.
  std::vector<char> matchBelow(FNodes.size(), 0);
  std::vector<int32_t> ancestors;
  for (int32_t i = 0; i < count; ++i) {
    while (!ancestors.empty() && FNodes[ancestors.back()].Level >= FNodes[i].Level)
      ancestors.pop_back();
    // The climb can stop at a marked ancestor, because whichever match marked it also marked those
    // above it.
    if (FNodes[i].Filtered && Matches(i))
      for (auto a = ancestors.rbegin(); a != ancestors.rend() && !matchBelow[*a]; ++a)
        matchBelow[*a] = 1;
    ancestors.push_back(i);
  }
  FShown.clear();
  int32_t skipBelow = INT_MAX;  // nodes deeper than this are inside a closed or hidden node
  int32_t filteredAt = INT_MAX; // the level of the filtered node the walk is inside
  for (int32_t i = 0; i < count; ++i) {
    const TTREENODE &node = FNodes[i];
    if (node.Level > skipBelow)
      continue;
    // Reaching this point means the walk has left the closed or hidden subtree.
    skipBelow = INT_MAX;
    if (node.Level <= filteredAt)
      filteredAt = INT_MAX;
    const bool shown = node.Filtered             ? Matches(i)
                       : node.Level > filteredAt ? true
                                                 : FFilter.empty() || matchBelow[i];
    if (!shown) {
      skipBelow = node.Level;
      continue;
    }
    if (node.Filtered)
      filteredAt = node.Level;
    FShown.push_back(i);
    if (!node.Open)
      skipBelow = node.Level;
  }
  // If the focused node is gone, the focus keeps its row number, clamped to the list.
  if (const int32_t item = ItemOfNode(focused); focused >= 0 && item > 0)
    FFocusItem = item;
  // An empty list still gives row 1, for which FocusedNode returns -1. The first row is limited so
  // that the last page stays full: 10 rows with a page of 4 allow at most 7.
  FFocusItem = std::clamp(FFocusItem, 1, std::max(1, ItemCount()));
  FFirstItem = std::clamp(FFirstItem, 1, std::max(1, ItemCount() - PageSize() + 1));
  FollowFocus();
  UpdateScrollBar();
  Repaint();
}

// The whole indent column counts, not just the drawn arrow: at level 2 with FIndent 14 it covers
// 28 to 41 pixels past the margin.
bool TWGTREELIST::OnArrow(int32_t item, int x) const {
  const int32_t node = NodeOfItem(item);
  if (node < 0 || !FNodes[node].CanOpen)
    return false;
  const int left = FMargin + FNodes[node].Level * FIndent;
  return x >= left && x < left + FIndent;
}

void TWGTREELIST::DrawItem(int32_t item, const TGfxRect &rect, int32_t) {
  TGFXCANVAS *canvas = GetCanvas();
  const int32_t index = NodeOfItem(item);
  if (!canvas || index < 0)
    return;
  const TTREENODE &node = FNodes[index];
  int x = rect.Left + node.Level * FIndent;
  if (node.CanOpen)
    DrawArrow(canvas, x + 2, rect.Top + 2, FIndent - 4, rect.Height - 4,
              node.Open ? ARROW_DOWN : ARROW_RIGHT);
  // Nodes without an arrow leave its room free too, so texts on one level line up.
  x += FIndent;
  if (node.Marked) {
    canvas->SetColor(CLR_SQL_KEYWORD);
    canvas->FillRectangle(x, rect.Top + (rect.Height - MARK_SIZE) / 2, MARK_SIZE, MARK_SIZE);
    x += MARK_SIZE + 3;
  }
  canvas->DrawString(x, rect.Top + 1, node.Text);
  if (node.Detail.empty())
    return;
  const int detailX = x + TextWidth(FFont.get(), node.Text) + 8;
  canvas->SetTextColor(CLR_SHADOW);
  canvas->DrawString(detailX, rect.Top + 1, node.Detail);
}

void TWGTREELIST::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  const int32_t node = FocusedNode();
  if (!(shift & SS_CHAR) && node >= 0) {
    if (key == KEY_RIGHT && FNodes[node].CanOpen) {
      consumed = true;
      SetOpen(node, true);
      return;
    }
    // On a closed top-level node there is no parent row, so the key is consumed and nothing moves.
    if (key == KEY_LEFT) {
      consumed = true;
      if (FNodes[node].Open)
        SetOpen(node, false);
      else if (const int32_t item = ItemOfNode(ParentOf(node)); item > 0)
        SetFocusItem(item);
      return;
    }
    if (key == KEY_RETURN) {
      // Return with Ctrl or Alt is the parent's, and no focus step.
      consumed = !(shift & (SS_CONTROL | SS_ALT));
      if (consumed && OnActivate)
        OnActivate(this, node);
      return;
    }
  }
  TWGLISTBOX::DoKeyDown(key, shift, consumed);
}

void TWGTREELIST::DoMouseDown(int x, int y, int button, int shift) {
  // The base class handles the press first; the arrow test then uses whichever row has the focus,
  // and y is not checked again.
  TWGLISTBOX::DoMouseDown(x, y, button, shift);
  if (button == 1 && OnArrow(FFocusItem, x)) {
    const int32_t node = FocusedNode();
    SetOpen(node, !FNodes[node].Open);
  }
}

// The base class is not called, so the pressed state has to be cleared here.
void TWGTREELIST::DoMouseUp(int, int, int, int) { FMouseDown = false; }

void TWGTREELIST::DoDoubleClick(int x, int, int button, int) {
  const int32_t node = FocusedNode();
  // The arrow is left out because presses on it already open and close the node.
  if (button == 1 && node >= 0 && !OnArrow(FFocusItem, x) && OnActivate)
    OnActivate(this, node);
}
