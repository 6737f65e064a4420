// The program's modules and their finalisations. InitModules runs the module initialisations in
// the toolkit's fixed order; HaltProgram runs the finalisations in reverse order and exits.
#pragma once

// Initialises the message queue, the clipboard, the display module and the database module in
// that order (the style, widget, form and popup modules start with nil state and need no call).
void InitModules();
// Records a finalisation; HaltProgram calls them newest first.
void AddFinalization(void (*done)());
// Runs the finalisations once, newest first (later calls run nothing).
void RunFinalizations();
[[noreturn]] void HaltProgram(int code);
