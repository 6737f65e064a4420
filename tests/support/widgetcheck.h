// Fixtures and checks shared by the widget and dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draw/gfxfont.h"
#include "support/xharness.h"
#include "widgets/gfxform.h"
#include "widgets/gfxwidget.h"

// A form that counts the key releases reaching it: releases pass the widgets unconsumed, so the
// count says when a typed key has been handled.
class TKeyForm : public TGFXFORM {
public:
  using TGFXFORM::TGFXFORM;
  void DoKeyUp(uint16_t &key, uint16_t &shift, bool &consumed) override {
    ++KeyUps;
    TGFXFORM::DoKeyUp(key, shift, consumed);
  }
  int KeyUps = 0;
};

// Where a child widget must be, relative to its parent.
struct TPlace {
  TWIDGET *Widget;
  int Left, Top, Width, Height;
};

// Checks that the parent's children are exactly the widgets of the places, created in that order,
// and each at its place.
inline void ExpectChildrenAt(const TWIDGET *parent, const std::vector<TPlace> &places) {
  const std::vector<TWIDGET *> children = ChildWidgets(parent);
  ASSERT_EQ(children.size(), places.size());
  for (size_t i = 0; i < children.size(); ++i) {
    const TPlace &p = places[i];
    EXPECT_EQ(children[i], p.Widget) << "creation order " << i;
    EXPECT_EQ(p.Widget->LEFT, p.Left) << i;
    EXPECT_EQ(p.Widget->TOP, p.Top) << i;
    EXPECT_EQ(p.Widget->WIDTH, p.Width) << i;
    EXPECT_EQ(p.Widget->HEIGHT, p.Height) << i;
  }
}

// Gives the shown widget a font description that cannot be opened: the widget must say so, keep
// its font and its description (defaultName) and repaint as before; a nil font would lose the
// text or crash.
template <class W>
void ExpectAnUnopenableFontKeepsTheFont(W *widget, const std::string &defaultName) {
  TGFXFONT *before = widget->FFont.get();
  widget->DoPaint();
  SyncDisplays();
  const auto pixels = ReadPixels(widget->FWindow, 0, 0, widget->WIDTH, widget->HEIGHT);
  testing::internal::CaptureStdout();
  widget->SetFontName("Arial-10:weight=bogus");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error opening font.\n");
  EXPECT_EQ(widget->FFont.get(), before);
  EXPECT_EQ(widget->GetFontName(), defaultName);
  ScribbleWhite(widget->FWindow, widget->WIDTH, widget->HEIGHT);
  widget->DoPaint();
  SyncDisplays();
  EXPECT_EQ(ReadPixels(widget->FWindow, 0, 0, widget->WIDTH, widget->HEIGHT), pixels);
}
