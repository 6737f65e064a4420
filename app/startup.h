// The program's start-up: the modules that need an initialisation, started in their fixed order.
// Each registers its finalisation with core/halt.h, so HaltProgram ends them in reverse order.
#pragma once

// Initialises the message queue, the widget module, the clipboard, the display module and the
// database module in that order (the style, form and popup modules start with nil state and need
// no call).
void InitModules();
