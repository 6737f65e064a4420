// An ordered list of byte strings (8-bit text or Text16), each with an optional object pointer or
// integer beside it. List boxes, choice lists, the memo, the message box and the database layer
// keep their lines in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStringList {
public:
  struct Item {
    std::string Text;
    void *Object = nullptr;
    intptr_t Value = 0;
  };

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }
  // Index access; an index outside 0..Count-1 throws std::out_of_range.
  const std::string &operator[](int index) const { return At(index).Text; }
  std::string &operator[](int index) { return At(index).Text; }
  Item &At(int index);
  const Item &At(int index) const;

  int Add(const std::string &text, void *object = nullptr); // returns the new index
  int AddValue(const std::string &text, intptr_t value);
  void Insert(int index, const std::string &text, void *object = nullptr);
  void Delete(int index);
  // Inserts the items before index, moving the items after them once (editors insert thousands
  // of lines at a time).
  void InsertItems(int index, std::vector<Item> items);
  // Removes count items from index on in one step; throws std::out_of_range unless the whole
  // range lies in the list.
  void DeleteRange(int index, int count);
  void Clear() { FItems.clear(); }
  // Stable sort, comparing bytes case-insensitively (ASCII letters).
  void Sort();
  // The first index whose text equals the argument case-insensitively, or -1.
  int IndexOf(const std::string &text) const;

  const std::vector<Item> &Items() const { return FItems; }

private:
  std::vector<Item> FItems;
};

// Case-insensitive (ASCII) comparison of two byte strings: <0, 0 or >0.
int CompareTextNoCase(const std::string &a, const std::string &b);
// The text with its ASCII capitals made small, whatever the process's locale.
std::string AsciiLower(std::string text);
