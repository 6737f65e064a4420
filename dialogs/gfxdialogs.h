// The dialogs: the modal message box, the only way the system shows information and errors.
#pragma once

#include <string>

// Shows the 8-bit text in a modal box with an OK button and returns when it has been closed.
void ShowMessageBox(const std::string &text, const std::string &title);
void ShowMessageBox(const std::string &text);
