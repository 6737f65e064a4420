// The program's finalisations: each module that needs one records it when it is initialised (the
// start-up is the program's, app/startup.h); HaltProgram runs them in reverse order and exits.
#pragma once

// Records a finalisation; HaltProgram calls them newest first.
void AddFinalization(void (*done)());
// Runs the finalisations once, newest first (later calls run nothing).
void RunFinalizations();
[[noreturn]] void HaltProgram(int code);
