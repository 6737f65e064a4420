#include "app/startup.h"

#include "db/odbcconn.h"
#include "display/clipboard.h"
#include "display/gfxdisplay.h"
#include "display/msgqueue.h"

void InitModules() {
  InitMessageQueue();
  InitClipboard();
  InitDisplayModule();
  InitDatabase();
}
