// Policy flags and the background mode. The background mode, once on, stays
// on for the rest of the process, so these tests have a program of their own.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ControllerInternal.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "tests/client/support/ServiceFixture.h"

namespace {

using namespace VornTest;

Vorn::LinkController& Local() { return Vorn::LinkController::Local(); }

void Deliver(wire::Message message) { Vorn::LinkControllerTestPeer(Local()).HandleMessage(message); }

std::vector<int64_t> History() {
  std::vector<int64_t> ids;
  for (const Vorn::Frame& frame : Local().GetHistorySnapshot()) ids.push_back(frame.GetId());
  return ids;
}

// The focus calls among `calls` from `from` on.
std::vector<std::string> FocusCalls(const std::vector<Call>& calls, std::size_t from) {
  std::vector<std::string> names;
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (calls[i].name == "OnFocusGained" || calls[i].name == "OnFocusLost") names.push_back(calls[i].name);
  }
  return names;
}

TEST(PolicyFlags, IdleNothingIsSentThenTheCodeByteSwitchesTheBackgroundModeOnForGood) {
  // Idle: no request, the mode stays off.
  Local().SetPolicyFlags(0x6B000001u);
  EXPECT_FALSE(Local().IsBackgroundMode());

  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);
  EXPECT_EQ(service.Requests(206).size(), 0u);

  controller.SetPolicyFlags(1u);
  ASSERT_TRUE(service->WaitForRequest(206, kDeadline, 1));
  EXPECT_FALSE(Local().IsBackgroundMode());
  controller.SetPolicyFlags(0x6B000001u);
  ASSERT_TRUE(service->WaitForRequest(206, kDeadline, 2));
  EXPECT_TRUE(Local().IsBackgroundMode());
  controller.SetPolicyFlags(0u);
  ASSERT_TRUE(service->WaitForRequest(206, kDeadline, 3));
  EXPECT_TRUE(Local().IsBackgroundMode());
  const auto sent = service.Requests(206);
  EXPECT_EQ(sent[0].request.policyflags(), 1u);
  EXPECT_EQ(sent[1].request.policyflags(), 0x6B000001u) << "the code byte is sent unchanged";
  EXPECT_EQ(sent[2].request.policyflags(), 0u);

  // A policy event sends the flags asked for last again.
  ASSERT_TRUE(service->PublishPolicyEvent());
  ASSERT_TRUE(service->WaitForRequest(206, kDeadline, 4));
  EXPECT_EQ(service.Requests(206)[3].request.policyflags(), 0u);
}

TEST(PolicyFlags, InTheBackgroundModeAPausedUnfocusedApplicationGetsNoFrames) {
  Service service;
  ASSERT_TRUE(service.Started());
  RecordingListener listener;
  Vorn::ControllerInternal controller(listener, "localhost");
  Settle(service, listener);
  SetPolicyFlagsAndWait(service, controller, 0x6B000001u);
  ASSERT_TRUE(Local().IsBackgroundMode());

  // A pass blocked inside OnFrame while frames queue up.
  Latch latch;
  listener.SetHook("OnFrame", [&](const Vorn::Controller& c) {
    if (c.GetFrame(0).GetId() == 1) latch.Arrive();
  });
  Deliver(FrameEventOf(1, 0));
  ASSERT_TRUE(latch.WaitArrived());
  std::size_t from = listener.Calls().size();
  Deliver(FrameEventOf(2, 0));
  Deliver(FrameEventOf(3, 0));
  // Another process, paused: the queued frames are dropped with it.
  Deliver(FrameEventOf(4, OwnProcessId() + 1, 1));
  latch.Open();
  // Frames naming no process pass even while paused: the marker.
  Deliver(FrameEventOf(5, 0));
  ASSERT_TRUE(listener.WaitForFrame(5));
  EXPECT_EQ(FocusCalls(listener.Calls(), from), std::vector<std::string>{"OnFocusLost"});
  EXPECT_EQ(History(), (std::vector<int64_t>{5, 1}));
  EXPECT_FALSE(controller.HasFocus());

  struct Row {
    const char* what;
    uint32_t processId;
    int paused;
    bool accepted;
    const char* focus;  // the focus call of the next pass, or null
  };
  const Row rows[] = {
      {"another process, still paused", OwnProcessId() + 1, 1, false, nullptr},
      {"another process, no longer paused", OwnProcessId() + 1, 0, true, "OnFocusGained"},
      {"another process, paused without saying so", OwnProcessId() + 1, -1, true, nullptr},
      {"another process, paused again", OwnProcessId() + 1, 1, false, "OnFocusLost"},
      {"this process: never paused, and the focus comes", OwnProcessId(), 1, true, "OnFocusGained"},
  };
  int64_t id = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    from = listener.Calls().size();
    Deliver(FrameEventOf(id, row.processId, row.paused));
    Deliver(FrameEventOf(id + 1, 0));
    ASSERT_TRUE(listener.WaitForFrame(id + 1));
    const std::vector<int64_t> history = History();
    EXPECT_EQ(history.size() > 1 && history[1] == id, row.accepted);
    EXPECT_EQ(FocusCalls(listener.Calls(), from),
              row.focus ? std::vector<std::string>{row.focus} : std::vector<std::string>{});
    id += 10;
  }
  EXPECT_TRUE(controller.HasFocus());
}

}  // namespace
