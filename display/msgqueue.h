// The message queue: 512 preallocated message elements moving between a free and a pending list,
// and the list of objects that are alive as message destinations.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

class TOBJECT;

enum : uint32_t {
  EVT_KEYDOWN = 2,
  EVT_KEYUP = 3,
  EVT_MOUSEDOWN = 4,
  EVT_MOUSEUP = 5,
  EVT_MOUSEMOVE = 6,
  EVT_MOUSEENTER = 7,
  EVT_MOUSELEAVE = 8,
  EVT_ACTIVATE = 9,
  EVT_DEACTIVATE = 10,
  EVT_EXPOSE = 12,
  EVT_CLOSEREQUEST = 33,
  EVT_WHEEL = 65,
  EVT_SIZE = 66,
  EVT_POPUPDISMISS = 67,
  EVT_POS = 68,
  EVT_DBLCLICK = 69,
  EVT_FREE = 9999,
};

struct TMessageRec {
  uint32_t MsgCode = 0;
  TOBJECT *Sender = nullptr;
  TOBJECT *Dest = nullptr;
  int32_t Param1 = 0;
  int32_t Param2 = 0;
  int32_t Param3 = 0;
};

constexpr int MESSAGE_QUEUE_SIZE = 512;

// Empties both lists and creates the 512 elements; the queue module's initialisation.
void InitMessageQueue();
// Queues a message; nothing for a nil destination; "THE MESSAGE QUEUE IS FULL." when no element
// is free, and the message is lost.
void PostMessage(TOBJECT *sender, TOBJECT *dest, uint32_t msgCode, int32_t param1 = 0,
                 int32_t param2 = 0, int32_t param3 = 0);
// Checks the destination and dispatches at once, without queueing.
void SendMessage(TOBJECT *sender, TOBJECT *dest, uint32_t msgCode, int32_t param1 = 0,
                 int32_t param2 = 0, int32_t param3 = 0);
// Delivers pending messages, including those posted meanwhile, until none is left.
void DeliverMessages();
// While a filter is set, DeliverMessages drops the messages for which it returns false (a
// program busy with a long task keeps repainting but takes no other input); nil removes it.
// Returns the filter that was set before.
using TMESSAGEFILTER = std::function<bool(const TMessageRec &)>;
TMESSAGEFILTER SetMessageFilter(TMESSAGEFILTER filter);
// A filter for the scope, over the one it found, which comes back when the scope ends: waits
// nest (a wait inside a wait, or inside a modal loop started during one) and each restores what
// it found.
class TMESSAGEFILTERSCOPE {
public:
  explicit TMESSAGEFILTERSCOPE(TMESSAGEFILTER filter)
      : FFound(SetMessageFilter(std::move(filter))) {}
  ~TMESSAGEFILTERSCOPE() { SetMessageFilter(std::move(FFound)); }
  TMESSAGEFILTERSCOPE(const TMESSAGEFILTERSCOPE &) = delete;
  TMESSAGEFILTERSCOPE &operator=(const TMESSAGEFILTERSCOPE &) = delete;

private:
  TMESSAGEFILTER FFound;
};
// Whether a filter lets the message pass while a form waits for a background job: what keeps the
// windows alive (painting, the window manager's moves, activation, frees), no input.
bool KeepsWindowsAlive(const TMessageRec &msg);
void RegisterMessageTarget(TOBJECT *object);
void UnregisterMessageTarget(TOBJECT *object);
// Number of messages waiting for delivery.
int PendingMessageCount();
// While held (the calls nest), DeliverMessages keeps EVT_FREE messages back instead of freeing
// their objects; the last ReleaseHeldFrees queues them again, in their order, for the next
// delivery. Code that runs a nested event loop on behalf of an object (the clipboard's paste
// wait) holds them, so that the object still exists when the loop returns.
void HoldFrees();
void ReleaseHeldFrees();
