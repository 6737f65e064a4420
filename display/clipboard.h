// The CLIPBOARD selection: this process offers one 8-bit text through a hidden window and reads
// other clients' text as STRING, waiting in a nested event loop for the answer.
#pragma once

#include <string>

void InitClipboard();
// Creates the hidden, never mapped owner window; called by OpenDisplay.
void CreateClipboardWindow();
void SetClipboardText(const std::string &text);
void SetClipboardText16(const std::string &text16);
std::string GetClipboardText();
std::string GetClipboardText16();
