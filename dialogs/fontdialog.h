// The font selection dialog: family, size, bold, italic and anti-aliasing picked from lists and
// check boxes, with a sample in the resulting font. It reads and writes font description strings
// ("Family-10:bold:antialias=true").
#pragma once

#include <string>

// A font description taken apart the way the dialog reads it.
struct TFONTDESCPARTS {
  std::string Family;
  // Empty when the description has no "-" after the family.
  std::string Size;
  bool Bold = false;
  bool Italic = false;
  bool AntiAlias = true;
};

// Scans a description: the family, then "-" and the size, then ":name" or ":name=value" options
// (names and values without regard to case). Names, sizes and values are runs of blanks, digits,
// letters and underscores; any other character ends the scan, so "DejaVu Sans-10" reads whole
// but a family with a hyphen or a dot is cut there. Unknown options are ignored.
TFONTDESCPARTS ScanFontDesc(const std::string &desc);
// The description family-size, then ":bold", ":italic" as set, then ":antialias=true" or
// ":antialias=false".
std::string BuildFontDesc(const TFONTDESCPARTS &parts);
