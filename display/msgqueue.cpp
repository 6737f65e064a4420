#include "display/msgqueue.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/component.h"

namespace {

// One preallocated queue element; it cycles between the free and the pending list.
struct TMESSAGELISTELEMENT {
  TMESSAGELISTELEMENT *Next = nullptr;
  TMESSAGELISTELEMENT *Prev = nullptr;
  TMessageRec Msg;
};

struct TElementList {
  TMESSAGELISTELEMENT *Head = nullptr;
  TMESSAGELISTELEMENT *Tail = nullptr;

  // Overwrites both links, so the element must already be out of its former list.
  void Append(TMESSAGELISTELEMENT *e) {
    e->Next = nullptr;
    e->Prev = Tail;
    if (Tail)
      Tail->Next = e;
    else
      Head = e;
    Tail = e;
  }

  TMESSAGELISTELEMENT *TakeHead() {
    TMESSAGELISTELEMENT *e = Head;
    if (!e)
      return nullptr;
    Head = e->Next;
    // When the last element leaves, Tail must be cleared too, or the next Append would link to an
    // element that is no longer in the list.
    if (Head)
      Head->Prev = nullptr;
    else
      Tail = nullptr;
    return e;
  }
};

// A node of the valid-target list.
struct TTargetNode {
  TOBJECT *Object;
  TTargetNode *Next;
};

TMESSAGELISTELEMENT Elements[MESSAGE_QUEUE_SIZE];
TElementList FreeList;
TElementList PendingList;
TTargetNode *TargetHead = nullptr;
TTargetNode *TargetTail = nullptr;
bool CheckMessageTargets = false;
int PendingCount = 0;
// Nesting depth of HoldFrees; frees are kept back while it is above 0.
int FreeHolds = 0;
TMESSAGEFILTER MessageFilter;
std::vector<TMessageRec> HeldFrees;

// Compares addresses without following them, so it can be asked about an object that is already
// deleted. The search is linear and runs for each message delivered or sent.
bool IsValidTarget(TOBJECT *object) {
  for (TTargetNode *n = TargetHead; n; n = n->Next)
    if (n->Object == object)
      return true;
  return false;
}

bool CheckDestination(const TMessageRec &msg) {
  if (!CheckMessageTargets || IsValidTarget(msg.Dest))
    return true;
  // Prints only the numbers of the message, as Dest may point to a deleted object.
  std::printf("INVALID MESSAGE DESTINATION! (msg=%u p1=%d p2=%d p3=%d)\n", msg.MsgCode, msg.Param1,
              msg.Param2, msg.Param3);
  return false;
}

TMessageRec MakeRecord(TOBJECT *sender, TOBJECT *dest, uint32_t msgCode, int32_t p1, int32_t p2,
                       int32_t p3) {
  TMessageRec msg;
  msg.MsgCode = msgCode;
  msg.Sender = sender;
  msg.Dest = dest;
  msg.Param1 = p1;
  msg.Param2 = p2;
  msg.Param3 = p3;
  return msg;
}

} // namespace

void InitMessageQueue() {
  // The links are rebuilt from empty lists. The registered targets and the filter are left as they
  // are.
  FreeList = {};
  PendingList = {};
  PendingCount = 0;
  FreeHolds = 0;
  HeldFrees.clear();
  for (auto &e : Elements)
    FreeList.Append(&e);
  CheckMessageTargets = true;
}

void PostMessage(TOBJECT *sender, TOBJECT *dest, uint32_t msgCode, int32_t param1, int32_t param2,
                 int32_t param3) {
  if (!dest)
    return;
  TMESSAGELISTELEMENT *e = FreeList.TakeHead();
  if (!e) {
    std::printf("THE MESSAGE QUEUE IS FULL.\n");
    return;
  }
  e->Msg = MakeRecord(sender, dest, msgCode, param1, param2, param3);
  PendingList.Append(e);
  ++PendingCount;
}

void SendMessage(TOBJECT *sender, TOBJECT *dest, uint32_t msgCode, int32_t param1, int32_t param2,
                 int32_t param3) {
  if (!dest)
    return;
  // A sent message passes neither the filter nor the EVT_FREE handling; it goes straight to
  // Dispatch.
  TMessageRec msg = MakeRecord(sender, dest, msgCode, param1, param2, param3);
  if (CheckDestination(msg))
    dest->Dispatch(msg);
}

void DeliverMessages() {
  // Each message is taken off before it is handled, so a handler may call this function again: the
  // inner call empties the queue, and nothing is delivered twice.
  while (TMESSAGELISTELEMENT *e = PendingList.TakeHead()) {
    // The element is free again before the handler runs, so that handlers may post.
    TMessageRec msg = e->Msg;
    FreeList.Append(e);
    --PendingCount;
    // The destination is checked first, so a filter sees only messages that passed the check.
    if (!CheckDestination(msg) || (MessageFilter && !MessageFilter(msg)))
      continue;
    if (msg.MsgCode == EVT_FREE && FreeHolds > 0) {
      // Kept outside the pool, so held frees use up none of its elements.
      HeldFrees.push_back(msg);
    } else if (msg.MsgCode == EVT_FREE) {
      std::printf("Killing...\n");
      // Messages posted to the object before its EVT_FREE have been handled by now; later ones
      // fail the destination check once it is unregistered.
      delete msg.Dest;
    } else {
      msg.Dest->Dispatch(msg);
    }
  }
}

void RegisterMessageTarget(TOBJECT *object) {
  if (!CheckMessageTargets)
    return;
  // Duplicates are not looked for; an object registered twice has two nodes.
  auto *node = new TTargetNode{object, nullptr};
  if (TargetTail)
    TargetTail->Next = node;
  else
    TargetHead = node;
  TargetTail = node;
}

void UnregisterMessageTarget(TOBJECT *object) {
  if (!CheckMessageTargets)
    return;
  TTargetNode *prev = nullptr;
  // Runs to the end of the list to remove every node of the object, and reads Next before the node
  // is deleted.
  for (TTargetNode *n = TargetHead; n;) {
    TTargetNode *next = n->Next;
    if (n->Object == object) {
      (prev ? prev->Next : TargetHead) = next;
      // Moves the tail back when the last node goes; prev is null if the list is now empty.
      if (TargetTail == n)
        TargetTail = prev;
      delete n;
    } else {
      prev = n;
    }
    n = next;
  }
}

int PendingMessageCount() { return PendingCount; }

void HoldFrees() { ++FreeHolds; }

TMESSAGEFILTER SetMessageFilter(TMESSAGEFILTER filter) {
  return std::exchange(MessageFilter, std::move(filter));
}

void ReleaseHeldFrees() {
  // A release without a hold does nothing. With two holds the first release only lowers the count
  // to 1, and the second goes on to queue the frees.
  if (FreeHolds == 0 || --FreeHolds > 0)
    return;
  std::vector<TMessageRec> held;
  held.swap(HeldFrees);
  for (const TMessageRec &msg : held)
    PostMessage(msg.Sender, msg.Dest, msg.MsgCode, msg.Param1, msg.Param2, msg.Param3);
}

bool KeepsWindowsAlive(const TMessageRec &msg) {
  switch (msg.MsgCode) {
  case EVT_EXPOSE:
  case EVT_SIZE:
  case EVT_POS:
  case EVT_ACTIVATE:
  case EVT_DEACTIVATE:
  case EVT_FREE:
    return true;
  default:
    return false;
  }
}
