// List boxes: a framed vertical list of equally high items, numbered from 1, with one focused
// item, a vertical scroll bar shown only when the items do not fit, keyboard, mouse and wheel
// navigation. OnChange reports that the user moved the focus item, OnSelect that the user picked
// one (Return or a mouse release). TWGLISTBOX leaves what the items are to three virtuals;
// TWGTEXTLISTBOX shows a list of Text16 strings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stringlist.h"
#include "core/text16.h"
#include "draw/gfxcanvas.h"
#include "draw/gfxfont.h"
#include "widgets/gfxwidget.h"

class TWGSCROLLBAR;

class TWGLISTBOX : public TWIDGET {
public:
  // 80 x 80, focusable, on the list background, with the "#List" font and 17 sample items.
  explicit TWGLISTBOX(TCOMPONENT *owner);
  ~TWGLISTBOX() override;

  const char *ClassName() const override { return "TWGLISTBOX"; }

  virtual int32_t ItemCount() const { return 17; }
  // The font height + 2.
  virtual int32_t ItemHeight() const;
  // Draws item number item (from 1) in the rectangle; font, colours and clipping are set.
  virtual void DrawItem(int32_t item, const TGfxRect &rect, int32_t flags);

  // Places the scroll bar along the right edge, then shows the list.
  void DoShow() override;
  void DoResize(int dw, int dh) override;
  void DoPaint() override;
  // Consumes the arrows, Home, End, PgUp and PgDn; Return fires OnSelect and goes on, so that
  // the form moves the focus.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;
  void DoMouseDown(int x, int y, int button, int shift) override;
  void DoMouseUp(int x, int y, int button, int shift) override;
  // Follows the pointer with button 1 held, or always with hot tracking; no event.
  void DoMouseMove(int x, int y, int buttons, int shift) override;
  // Scrolls without moving the focus item.
  void DoMouseWheel(int direction, int step) override;

  // No event; numbers below 1 become 1, numbers above the count show no focused row.
  void SetFocusItem(int32_t item);
  void SetPopupFrame(bool popupFrame);
  // Scrolls so that the focus item is completely visible.
  void FollowFocus();
  // Shows the scroll bar exactly when the items do not fit and sets its range to the list.
  void UpdateScrollBar();
  std::string GetFontName() const;
  void SetFontName(const std::string &description);

  int32_t ClientHeight() const { return HEIGHT - 2 * FMargin; }
  // Whole items that fit, at least one.
  int32_t PageSize() const;
  int32_t ScrollBarWidth() const;

  // A one-pixel frame in CLR_POPUP_FRAME instead of the sunken one (drop-down lists).
  bool FPopupFrame = false;
  std::unique_ptr<TGFXFONT> FFont;
  TWGSCROLLBAR *FScrollBar = nullptr; // owned child
  int32_t FFocusItem = 1;
  // A mouse button went down on the list and has not come up.
  bool FMouseDown = false;
  // The item shown at the top; never below 1.
  int32_t FFirstItem = 1;
  int32_t FMargin = 2;
  // The focus item follows the pointer without a button held.
  bool FHotTrack = false;
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;

private:
  // The item under the window y, within 1..ItemCount.
  int32_t ItemAt(int y) const;
  void Repaint();
  void FocusByKey(int32_t item);
};

class TWGTEXTLISTBOX : public TWGLISTBOX {
public:
  explicit TWGTEXTLISTBOX(TCOMPONENT *owner);
  ~TWGTEXTLISTBOX() override;

  const char *ClassName() const override { return "TWGTEXTLISTBOX"; }
  int32_t ItemCount() const override { return ITEMS->Count(); }
  void DrawItem(int32_t item, const TGfxRect &rect, int32_t flags) override;

  // nil: a new empty list of its own (the previous own list is freed); a list: shown, not owned.
  // Changing the shown list later does not update the list box: call UpdateScrollBar and
  // repaint, or set the focus item.
  void SetItems(TStringList *items);
  // The focused string; empty when the focus item is not one of the items.
  Text16 GetFocusText() const;
  std::string GetFocusText8() const { return Str16To8(GetFocusText()); }

  // The strings shown, each a Text16; read-only.
  TStringList *ITEMS = nullptr;
  std::unique_ptr<TStringList> FOwnItems;
};
