// The choice list: a one-line drop-down selector showing the chosen one of a list of strings in a
// sunken box with a drop-down button. Return or a click opens a popup below it with a text list
// box of all items; picking one there closes the popup, makes it the choice and fires OnChange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stringlist.h"
#include "core/text16.h"
#include "draw/gfxfont.h"
#include "widgets/popupwindow.h"

class TWGCHOICELIST;
class TWGTEXTLISTBOX;

// Most items the drop-down shows at once.
constexpr int32_t DROPDOWN_COUNT = 8;

// The drop-down of a choice list: a popup filled by a list box that shows the caller's items.
class TCHOICELISTPOPUP : public TPOPUPWINDOW {
public:
  explicit TCHOICELISTPOPUP(TCOMPONENT *owner);
  ~TCHOICELISTPOPUP() override;

  const char *ClassName() const override { return "TCHOICELISTPOPUP"; }
  // Fills the popup with the list box and gives it the keys.
  void DoShow() override;
  // Reached by the keys the list box leaves: Escape closes without a choice; Return, which the
  // list box already turned into a choice, moves the caller's form on to its next widget.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  TWGTEXTLISTBOX *FListBox = nullptr; // owned child
  // The choice list this popup drops down from.
  TWGCHOICELIST *FCaller = nullptr;
};

class TWGCHOICELIST : public TWIDGET {
public:
  // 120 pixels wide, the "#List" font height + 6 high, focusable, without items.
  explicit TWGCHOICELIST(TCOMPONENT *owner);
  ~TWGCHOICELIST() override;

  const char *ClassName() const override { return "TWGCHOICELIST"; }
  void DoPaint() override;
  // Takes the focus, then opens the drop-down, or closes it when it is open.
  void DoMouseDown(int x, int y, int button, int shift) override;
  // Return opens the drop-down (consumed); every other key goes on to the form.
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  int32_t FocusItem() const { return FFocusItem; }
  // Kept within 1..the item count (0 for no items); no event.
  void SetFocusItem(int32_t item);
  // The chosen item; empty when there is none.
  Text16 FocusedItem() const;
  // The chosen item as 8-bit text.
  std::string Text() const { return Str16To8(FocusedItem()); }
  std::string GetFontName() const;
  // Reopens the font; the height stays.
  void SetFontName(const std::string &description);
  // The items, each a Text16; callers add to and clear this list, which is never replaced.
  TStringList *ITEMS() const { return FItems.get(); }

  // Opens the popup below the widget, at most FDropDownCount items high; nothing while the
  // widget has no window.
  void DropDown();
  // The popup list box's select event: takes its focus item, closes the popup, fires OnChange.
  void ListSelected(TWIDGET *sender);

  // The chosen item, from 1.
  int32_t FFocusItem = 1;
  std::unique_ptr<TGFXFONT> FFont;
  std::unique_ptr<TStringList> FItems;
  int32_t FMargin = 3;
  std::unique_ptr<TCHOICELISTPOPUP> FPopup;
  int32_t FDropDownCount = DROPDOWN_COUNT;
  // After every pick in the popup, also of the item already chosen.
  TNotifyEvent OnChange;

private:
  void Repaint();
};

// A choice list at (left, top) of the owner, width wide, holding the 8-bit items converted.
TWGCHOICELIST *CreateChoiceList(TCOMPONENT *owner, int left, int top, int width,
                                const TStringList *items = nullptr);
