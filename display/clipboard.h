// The CLIPBOARD and PRIMARY selections: this process offers one text on each through a hidden
// window and reads other clients' text, waiting in a nested event loop for the answer. CLIPBOARD
// holds what was copied, PRIMARY what was last selected (pasted with the middle button). Text
// crosses this interface in the escaped 8-bit form; towards other X clients it is Unicode:
// UTF8_STRING, or STRING (ISO 8859-1, "?" for every character above 0xFF).
#pragma once

#include <string>

void InitClipboard();
// Creates the hidden, never mapped owner window; called by OpenDisplay.
void CreateClipboardWindow();
// Writes the line "SetClipBoardText: " and the text, keeps the text and takes the selection; the
// text is kept until another client takes the selection, and encoded only when one asks for it.
void SetClipboardText(std::string text);
void SetClipboardText16(const std::string &text16);
// The clipboard's text in the escaped 8-bit form ("" when there is none). While this process
// owns the selection its own text is returned at once, whole and without an event loop.
// Otherwise the owner is asked for UTF8_STRING, then STRING, and its answer is read whole, also
// when it comes in pieces (INCR); an answer that stops before it is complete, or none within
// five seconds, gives "" and a line on standard output, never part of a text.
// Messages keep being delivered during the wait, but objects released meanwhile (EVT_FREE) are
// freed only after it: the widget that asked for the paste still exists when this returns. A
// paste asked for during that wait (a key handled meanwhile) returns "" at once.
std::string GetClipboardText();
std::string GetClipboardText16();

// Offers the text as the PRIMARY selection (the editors' selected text), silently: a selection
// is no copy.
void SetPrimaryText(std::string text);
// The PRIMARY selection's text, read as GetClipboardText reads CLIPBOARD.
std::string GetPrimaryText();
