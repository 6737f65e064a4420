/*
 * Keeps the lines in one vector and tests positions before the vector is touched, so a bad index
 * throws and leaves the list as it was. Sort and IndexOf share CompareTextNoCase: texts that
 * IndexOf takes as equal are the ones Sort leaves in their existing order. IndexOf scans from the
 * front, so it needs no sorted list.
 */
#include "core/stringlist.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Folds to capitals, so "_" (0x5F) sorts after the letters, and bytes from 0x80 up, being
// unsigned, after all ASCII.
unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

[[noreturn]] void OutOfBounds(long long index) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
} // namespace

int CompareTextNoCase(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = Fold(a[i]) - Fold(b[i]);
    if (d != 0)
      return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

TStringList::Item &TStringList::At(int index) {
  if (index < 0 || index >= Count())
    OutOfBounds(index);
  return FItems[index];
}

const TStringList::Item &TStringList::At(int index) const {
  return const_cast<TStringList *>(this)->At(index);
}

int TStringList::Add(const std::string &text, void *object) {
  FItems.push_back({text, object, 0});
  return Count() - 1;
}

int TStringList::AddValue(const std::string &text, intptr_t value) {
  FItems.push_back({text, nullptr, value});
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string &text, void *object) {
  // Count() itself is accepted here, unlike in At: the text then goes after the last item.
  if (index < 0 || index > Count())
    OutOfBounds(index);
  FItems.insert(FItems.begin() + index, Item{text, object, 0});
}

void TStringList::Delete(int index) {
  // Called for its check alone: erasing at an iterator outside the vector is undefined.
  At(index);
  FItems.erase(FItems.begin() + index);
}

void TStringList::InsertItems(int index, std::vector<Item> items) {
  if (index < 0 || index > Count())
    OutOfBounds(index);
  FItems.insert(FItems.begin() + index, std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
}

void TStringList::DeleteRange(int index, int count) {
  // Nothing to remove: the index is not even checked then.
  if (count <= 0)
    return;
  At(index);
  // The last index in a wider type: index + count may not fit an int.
  const long long last = static_cast<long long>(index) + count - 1;
  if (last >= Count())
    OutOfBounds(last);
  FItems.erase(FItems.begin() + index, FItems.begin() + index + count);
}

void TStringList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const Item &a, const Item &b) {
    return CompareTextNoCase(a.Text, b.Text) < 0;
  });
}

int TStringList::IndexOf(const std::string &text) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareTextNoCase(FItems[i].Text, text) == 0)
      return i;
  return -1;
}

std::string AsciiLower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}
