// The "Messages" tab of a query window: one line per statement of the last run, with its number,
// its first line, the time it took and how it ended ("N rows", "N rows affected", or the error
// with its SQLSTATE, native code and the driver's message). Where the server said where in the
// statement the error is, a double click (or Return) on its line puts the editor's cursor there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "widgets/wglistbox.h"

// Where the statement stands in the editor's text: its 1-based line and the 0-based character
// of that line at which it starts; line 0 for a statement that is not the editor's.
struct TSTATEMENTPLACE {
  int Line = 1;
  int Column = 0;
};

// One statement's line.
struct TSTATEMENTMESSAGE {
  int Number = 0;
  std::string Sql;
  std::chrono::milliseconds Elapsed{0};
  // "3 rows", "2 rows affected", or the error's text.
  std::string Outcome;
  bool Failed = false;
  // The error's place in the editor (1-based line and character); Line 0 when unknown.
  int Line = 0;
  int Column = 0;
};

// The error's place in the statement (1-based line and character), as the server tells it in
// its message: PostgreSQL's "LINE n:" with the caret under it or its character position,
// MariaDB's "near '...' at line n". False when the message names none.
bool ErrorPosition(const std::string &message, const std::string &sql, int &line, int &column);
// The place in the statement moved to the editor's text, where the statement starts at place.
void PlaceInEditor(const TSTATEMENTPLACE &place, int &line, int &column);
// The line the list shows for the message.
std::string MessageLine(const TSTATEMENTMESSAGE &message);

class TMESSAGELIST : public TWGTEXTLISTBOX {
public:
  explicit TMESSAGELIST(TCOMPONENT *owner);

  const char *ClassName() const override { return "TMESSAGELIST"; }
  void DoDoubleClick(int x, int y, int button, int shift) override;
  void DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) override;

  void Clear();
  void Add(TSTATEMENTMESSAGE message);
  const std::vector<TSTATEMENTMESSAGE> &Messages() const { return FMessages; }
  // The focused message's place in the editor, to the owner; not called for one without a place.
  std::function<void(int line, int column)> OnGoTo;

private:
  std::vector<TSTATEMENTMESSAGE> FMessages;
  void GoToFocused();
};
