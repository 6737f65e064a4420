/*
 * Runs the modules' initialisers in sequence; main calls it before it opens the display.
 */
#include "app/startup.h"

#include "db/odbcconn.h"
#include "display/clipboard.h"
#include "display/gfxdisplay.h"
#include "display/msgqueue.h"
#include "widgets/gfxwidget.h"

void InitModules() {
  InitMessageQueue();
  InitWidgetModule();
  InitClipboard();
  InitDisplayModule();
  InitDatabase();
}
