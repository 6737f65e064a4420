#include "dialogs/fontdialog.h"

namespace {

bool IsTokenChar(char c) {
  return c == ' ' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

std::string UpperCase(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Walks a description one character at a time; past the end the current character is 0, which
// is neither a token character nor a separator.
class TDescScanner {
public:
  explicit TDescScanner(const std::string &s) : FText(s) {}

  char Current() const { return FPos < FText.size() ? FText[FPos] : 0; }
  void Advance() { ++FPos; }
  std::string Token() {
    size_t start = FPos;
    while (IsTokenChar(Current()))
      Advance();
    return FText.substr(start, FPos - start);
  }

private:
  const std::string &FText;
  size_t FPos = 0;
};

} // namespace

TFONTDESCPARTS ScanFontDesc(const std::string &desc) {
  TFONTDESCPARTS parts;
  TDescScanner scan(desc);
  parts.Family = scan.Token();
  if (scan.Current() == '-') {
    scan.Advance();
    parts.Size = scan.Token();
  }
  while (scan.Current() == ':') {
    scan.Advance();
    std::string name = UpperCase(scan.Token());
    std::string value;
    if (scan.Current() == '=') {
      scan.Advance();
      value = UpperCase(scan.Token());
    }
    if (name == "BOLD")
      parts.Bold = true;
    else if (name == "ITALIC")
      parts.Italic = true;
    else if (name == "ANTIALIAS" && value == "FALSE")
      parts.AntiAlias = false;
  }
  return parts;
}

std::string BuildFontDesc(const TFONTDESCPARTS &parts) {
  std::string desc = parts.Family + "-" + parts.Size;
  if (parts.Bold)
    desc += ":bold";
  if (parts.Italic)
    desc += ":italic";
  desc += parts.AntiAlias ? ":antialias=true" : ":antialias=false";
  return desc;
}
