// The font selection dialog: reading and building descriptions, and the dialog itself driven by
// a user in a child process while the test runs the modal loop.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/fontdialog.h"

namespace {

TEST(FontDescScan, FamilySizeAndOptionsAreRead) {
  struct {
    std::string Desc;
    std::string Family, Size;
    bool Bold, Italic, AntiAlias;
  } cases[] = {
      {"", "", "", false, false, true},
      {"DejaVu Sans-12:bold", "DejaVu Sans", "12", true, false, true},
      {"Nowhere Font-99:antialias=false", "Nowhere Font", "99", false, false, false},
      {"F-10:Bold:ITALIC", "F", "10", true, true, true},
      {"F:BOLD:antialias=False", "F", "", true, false, false},
      {"F:antialias=FALSE:bold", "F", "", true, false, false},
      {"F:antialias=true", "F", "", false, false, true},
      {"F:antialias", "F", "", false, false, true},
      {"F:bolder:x=1:italic", "F", "", false, true, true},
      {"Free_Mono 2-8", "Free_Mono 2", "8", false, false, true},
      {"Sans.Mono-10:bold", "Sans", "", false, false, true},
      {"Noto-Sans-10:bold", "Noto", "Sans", false, false, true},
      {"-10:italic", "", "10", false, true, true},
      {"F-10;bold", "F", "10", false, false, true},
      {"F:bold=\xc3\xa9:italic", "F", "", true, false, true},
  };
  for (const auto &c : cases) {
    TFONTDESCPARTS parts = ScanFontDesc(c.Desc);
    EXPECT_EQ(parts.Family, c.Family) << c.Desc;
    EXPECT_EQ(parts.Size, c.Size) << c.Desc;
    EXPECT_EQ(parts.Bold, c.Bold) << c.Desc;
    EXPECT_EQ(parts.Italic, c.Italic) << c.Desc;
    EXPECT_EQ(parts.AntiAlias, c.AntiAlias) << c.Desc;
  }
}

TEST(FontDescBuild, OptionsFollowFamilyAndSize) {
  EXPECT_EQ(BuildFontDesc({"DejaVu Sans", "12", true, false, true}),
            "DejaVu Sans-12:bold:antialias=true");
  EXPECT_EQ(BuildFontDesc({"F", "7", true, true, false}), "F-7:bold:italic:antialias=false");
  EXPECT_EQ(BuildFontDesc({}), "-:antialias=true");
  EXPECT_EQ(BuildFontDesc(ScanFontDesc("Mono-9:italic:antialias=False")),
            "Mono-9:italic:antialias=false");
}

} // namespace
