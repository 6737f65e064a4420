// The message queue: bounded posting, delivery order, posting from handlers, the free message and
// the check of destinations that are no longer alive.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/component.h"
#include "display/msgqueue.h"

namespace {

// Everything delivered to any receiver, in order: "name:id:p1".
std::vector<std::string> Log;

// A registered receiver that logs what it gets and can react to it.
class TReceiver : public TOBJECT {
public:
  // Registers itself because the queue delivers to registered objects and reports others as
  // invalid.
  explicit TReceiver(std::string name) : FName(std::move(name)) { RegisterMessageTarget(this); }
  ~TReceiver() override {
    // Logged so that tests can see at which point of the delivery order an object was freed.
    Log.push_back(FName + ":destroyed");
    UnregisterMessageTarget(this);
  }
  void Dispatch(TMessageRec &msg) override {
    // Written before the reaction runs, so what a handler logs itself comes after the message that
    // caused it.
    Log.push_back(FName + ":" + std::to_string(msg.MsgCode) + ":" + std::to_string(msg.Param1));
    if (OnMessage)
      OnMessage(msg);
  }
  std::function<void(TMessageRec &)> OnMessage;

private:
  std::string FName;
};

class MessageQueue : public ::testing::Test {
protected:
  void SetUp() override {
    InitMessageQueue();
    Log.clear();
  }
  // Empties the queue for the next test. Receivers local to the test are gone by now, but they
  // have unregistered, so a leftover message to one is reported and dropped.
  void TearDown() override { DeliverMessages(); }

  static std::string Captured(const std::function<void()> &action) {
    testing::internal::CaptureStdout();
    action();
    // Output still in the stdio buffer would otherwise be missing from the captured text.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(MessageQueue, DeliversInPostingOrder) {
  TReceiver a("a"), b("b");
  PostMessage(nullptr, &a, 4, 1);
  PostMessage(nullptr, &b, 5, 2);
  PostMessage(nullptr, &a, 6, 3);
  // Posting delivers nothing by itself; the three messages wait for DeliverMessages.
  EXPECT_EQ(PendingMessageCount(), 3);
  DeliverMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"a:4:1", "b:5:2", "a:6:3"}));
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueue, The513thPostIsLostWithOneLineAndADeliveryFreesRoom) {
  TReceiver a("a");
  for (int i = 0; i < MESSAGE_QUEUE_SIZE; ++i)
    PostMessage(nullptr, &a, 4, i);
  // The queue holds 512 messages, numbered 0 to 511 here. The new one is refused and the waiting
  // ones stay, so the last one delivered is 511 and not 999.
  std::string out = Captured([&] { PostMessage(nullptr, &a, 4, 999); });
  EXPECT_EQ(out, "THE MESSAGE QUEUE IS FULL.\n");
  EXPECT_EQ(PendingMessageCount(), MESSAGE_QUEUE_SIZE);
  DeliverMessages();
  ASSERT_EQ(Log.size(), static_cast<size_t>(MESSAGE_QUEUE_SIZE));
  EXPECT_EQ(Log.back(), "a:4:511");
  Log.clear();
  // A post that fits prints nothing, so the empty output shows that there is room again.
  out = Captured([&] {
    PostMessage(nullptr, &a, 4, 1000);
    DeliverMessages();
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Log, (std::vector<std::string>{"a:4:1000"}));
}

TEST_F(MessageQueue, AHandlerMayPostEvenWhenTheQueueWasFull) {
  TReceiver a("a");
  int reposts = 0;
  // Reacts to the first of the 512 messages while the other 511 are still waiting. The post fits
  // only if the place of the message being handled is already free.
  a.OnMessage = [&](TMessageRec &msg) {
    if (msg.Param1 == 0 && reposts++ == 0)
      PostMessage(nullptr, &a, 7, 77);
  };
  for (int i = 0; i < MESSAGE_QUEUE_SIZE; ++i)
    PostMessage(nullptr, &a, 4, i);
  std::string out = Captured([] { DeliverMessages(); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(Log.back(), "a:7:77"); // posted during delivery, delivered in the same call, last
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueue, NilDestinationIsIgnored) {
  std::string out = Captured([] {
    PostMessage(nullptr, nullptr, 4, 1);
    SendMessage(nullptr, nullptr, 4, 1);
    DeliverMessages();
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueue, UnregisteredDestinationIsReportedAndNotDelivered) {
  // Derives from the same base but never registers, so the queue must not call its Dispatch.
  struct TStranger : TOBJECT {
    bool Got = false;
    void Dispatch(TMessageRec &) override { Got = true; }
  } stranger;
  std::string out = Captured([&] {
    PostMessage(nullptr, &stranger, EVT_EXPOSE);
    // 0x103 appears as 259 in the report, which prints parameters in decimal; those left out of a
    // post appear as 0.
    PostMessage(nullptr, &stranger, EVT_MOUSEDOWN, 10, -20, 0x103);
    DeliverMessages();
    // Sending directly makes the same check as delivering from the queue.
    SendMessage(nullptr, &stranger, EVT_KEYDOWN, 65, 1, 0);
  });
  EXPECT_EQ(out, "INVALID MESSAGE DESTINATION! (msg=12 p1=0 p2=0 p3=0)\n"
                 "INVALID MESSAGE DESTINATION! (msg=4 p1=10 p2=-20 p3=259)\n"
                 "INVALID MESSAGE DESTINATION! (msg=2 p1=65 p2=1 p3=0)\n");
  EXPECT_FALSE(stranger.Got);
}

TEST_F(MessageQueue, SendMessageDispatchesAtOnceWithoutQueueing) {
  TReceiver a("a");
  SendMessage(nullptr, &a, 66, 5);
  EXPECT_EQ(Log, (std::vector<std::string>{"a:66:5"}));
  EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(MessageQueue, FreeMessageRunsAfterEarlierMessagesAndLaterOnesAreDropped) {
  // On the heap, because the free message deletes it; the test must not touch it after the
  // delivery.
  auto *form = new TReceiver("form");
  TReceiver other("other");
  form->OnMessage = [&](TMessageRec &msg) {
    if (msg.MsgCode == EVT_CLOSEREQUEST) {
      // At this point the mouse move is already waiting. The queue then holds the mouse move, the
      // free, the expose and the message to other, and is worked off in that order within the same
      // call.
      PostMessage(form, form, EVT_FREE);
      PostMessage(nullptr, form, EVT_EXPOSE); // reaches a freed object: dropped with the line
      PostMessage(nullptr, &other, 4, 9);
      Log.push_back("handler returns");
    }
  };
  PostMessage(nullptr, form, EVT_CLOSEREQUEST);
  PostMessage(nullptr, form, EVT_MOUSEMOVE, 1); // pending before the free: delivered
  std::string out = Captured([] { DeliverMessages(); });
  EXPECT_EQ(Log, (std::vector<std::string>{"form:33:0", "handler returns", "form:6:1",
                                           "form:destroyed", "other:4:9"}));
  // The free prints the first line. The expose then finds its destination unregistered by the
  // destructor, which gives the second.
  EXPECT_EQ(out, "Killing...\nINVALID MESSAGE DESTINATION! (msg=12 p1=0 p2=0 p3=0)\n");
}

TEST_F(MessageQueue, UnregisterRemovesEveryRegistrationOfTheObject) {
  TReceiver a("a");
  // The constructor has registered it already, so one unregistering has to remove two entries.
  RegisterMessageTarget(&a); // registered twice
  UnregisterMessageTarget(&a);
  std::string out = Captured([&] {
    PostMessage(nullptr, &a, 4, 1);
    DeliverMessages();
  });
  EXPECT_EQ(out, "INVALID MESSAGE DESTINATION! (msg=4 p1=1 p2=0 p3=0)\n");
  RegisterMessageTarget(&a); // so that the destructor's unregistering has something to remove
}

// Frees held back while a nested loop runs for someone: other messages go on, the frees wait
// for the outermost release and then come in their order.
TEST_F(MessageQueue, HeldFreesWaitForTheLastReleaseAndKeepTheirOrder) {
  auto *first = new TReceiver("first");
  auto *second = new TReceiver("second");
  TReceiver other("other");
  HoldFrees();
  // Holds nest: two of them need two releases.
  HoldFrees();
  PostMessage(nullptr, first, EVT_FREE);
  PostMessage(nullptr, &other, 4, 1);
  PostMessage(nullptr, second, EVT_FREE);
  // The message to other passes the first free, although it was posted later.
  DeliverMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"other:4:1"}));
  ReleaseHeldFrees();
  DeliverMessages();
  EXPECT_EQ(Log.size(), 1u) << "still held by the outer hold";
  ReleaseHeldFrees();
  // The outermost release puts the frees back as pending messages but does not carry them out; the
  // next delivery does.
  EXPECT_EQ(PendingMessageCount(), 2);
  std::string out = Captured([] { DeliverMessages(); });
  EXPECT_EQ(Log, (std::vector<std::string>{"other:4:1", "first:destroyed", "second:destroyed"}));
  EXPECT_EQ(out, "Killing...\nKilling...\n");
  ReleaseHeldFrees(); // one release too many does nothing
  PostMessage(nullptr, &other, 5, 2);
  // Ordinary delivery must still work after the surplus release.
  DeliverMessages();
  EXPECT_EQ(Log.back(), "other:5:2");
}

// Filters nest: a wait inside a wait filters with its own, and each scope brings back the filter
// it found when it ends, down to none.
TEST_F(MessageQueue, FiltersNestAndEachScopeRestoresTheOneItFound) {
  TReceiver r("r");
  auto passesOnly = [](uint32_t code) {
    return [code](const TMessageRec &msg) { return msg.MsgCode == code; };
  };
  auto deliverAll = [&] {
    Log.clear();
    for (uint32_t code : {4u, 5u, 6u})
      PostMessage(nullptr, &r, code, 0);
    DeliverMessages();
    return Log;
  };
  {
    TMESSAGEFILTERSCOPE outer(passesOnly(4));
    EXPECT_EQ(deliverAll(), (std::vector<std::string>{"r:4:0"}));
    {
      TMESSAGEFILTERSCOPE inner(passesOnly(5));
      EXPECT_EQ(deliverAll(), (std::vector<std::string>{"r:5:0"}));
    }
    EXPECT_EQ(deliverAll(), (std::vector<std::string>{"r:4:0"})) << "the outer filter is back";
  }
  EXPECT_EQ(deliverAll(), (std::vector<std::string>{"r:4:0", "r:5:0", "r:6:0"}));
}

} // namespace
