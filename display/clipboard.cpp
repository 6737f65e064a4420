#include "display/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "display/msgqueue.h"
#include "display/xclipboard.h"
#include "display/xdisplay.h"
#include "draw/text16.h"

Window ClipboardWindow = 0;

namespace {

std::string ClipboardText;
bool ClipboardWaiting = false;

// A paste whose selection owner never answers gives up after this time with the empty text, so
// that a hung peer cannot hold the editor's key handler for ever.
constexpr int PasteTimeoutMs = 5000;

// Waits up to ms for input on the X connection; true when an event is queued.
bool WaitForEvent(int ms) {
  if (XPending(GfxDisplay))
    return true;
  pollfd fd{ConnectionNumber(GfxDisplay), POLLIN, 0};
  poll(&fd, 1, ms);
  return XPending(GfxDisplay) > 0;
}

} // namespace

void InitClipboard() {
  ClipboardWindow = 0;
  ClipboardText.clear();
  ClipboardWaiting = false;
}

void CreateClipboardWindow() {
  ClipboardWindow = XCreateSimpleWindow(GfxDisplay, GfxRootWindow, 10, 10, 10, 10, 0, 0, 0);
}

void SetClipboardText(const std::string &text) {
  std::printf("SetClipBoardText: %s\n", text.c_str());
  ClipboardText = text;
  XSetSelectionOwner(GfxDisplay, AtomClipboard, ClipboardWindow, CurrentTime);
}

void SetClipboardText16(const std::string &text16) { SetClipboardText(Str16To8(text16)); }

std::string GetClipboardText() {
  XConvertSelection(GfxDisplay, AtomClipboard, XA_STRING, AtomClipboard, ClipboardWindow,
                    CurrentTime);
  ClipboardWaiting = true;
  DeliverMessages();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PasteTimeoutMs);
  XFlush(GfxDisplay);
  while (ClipboardWaiting) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      std::printf("GetClipboardText: no answer from the clipboard owner\n");
      ClipboardWaiting = false;
      ClipboardText.clear();
      break;
    }
    if (!WaitForEvent(static_cast<int>(left)))
      continue;
    HandleNextEvent();
    DeliverMessages();
  }
  return ClipboardText;
}

std::string GetClipboardText16() { return Str8To16(GetClipboardText()); }

void HandleSelectionRequest(const XSelectionRequestEvent &request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = AtomClipboard;
  reply.target = request.target;
  // Obsolete clients leave the property None and expect the target's name to be used.
  reply.property = request.property != None ? request.property : request.target;
  reply.time = request.time;
  if (request.target == AtomTargets) {
    Atom targets[] = {XA_STRING};
    XChangeProperty(GfxDisplay, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(targets), 1);
  } else {
    XChangeProperty(GfxDisplay, request.requestor, reply.property, request.target, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(ClipboardText.data()),
                    static_cast<int>(ClipboardText.size()));
  }
  XSendEvent(GfxDisplay, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
}

void HandleSelectionNotify(const XSelectionEvent &notify) {
  if (notify.property == None) {
    ClipboardText.clear();
  } else {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(GfxDisplay, notify.requestor, notify.property, 0, 16000, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
      // Xlib hands 32-bit items over as longs.
      size_t bytes = format == 32 ? count * sizeof(long) : count * (format / 8);
      ClipboardText.assign(reinterpret_cast<char *>(data),
                           strnlen(reinterpret_cast<char *>(data), bytes));
      XFree(data);
    } else {
      ClipboardText.clear();
    }
  }
  ClipboardWaiting = false;
}
