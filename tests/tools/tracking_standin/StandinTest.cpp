// The stand-in tracking service driven by a bare link-layer client: the
// protocol of a session, the event stream, the simulated pointing tool, the
// control interface and malformed traffic.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/tracking_standin/StandinClient.h"
#include "tools/tracking_standin/PointerScript.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace {

using standintest::StandinClient;
using Vorn::Tools::MalformedKind;
using Vorn::Tools::Point3;
using Vorn::Tools::PointerPose;
using Vorn::Tools::PointerScript;
using Vorn::Tools::RequestRecord;
using Vorn::Tools::TrackingStandin;
namespace wire = ::Vorn::Message;
using std::chrono::milliseconds;

// Watchdogs: they only turn a hang into a failure, so they are wide enough
// for a sanitizer build on a loaded machine.
constexpr auto kDeadline = std::chrono::seconds(60);

// Both ports are 0, so the tests read the real ports back through CommandPort and EventPort; an
// fps of 0.0 is what the tests pass when they want no frames.
TrackingStandin::Options AnyPorts(double fps = 100.0) {
  TrackingStandin::Options options;
  options.commandPort = 0;
  options.eventPort = 0;
  options.framesPerSecond = fps;
  options.controlTimeout = std::chrono::minutes(2);
  return options;
}

// Distance from `point` to the ray from `tip` along the unit `direction`,
// and whether the point lies ahead.
double RayMiss(const Point3& tip, const Point3& direction, const Point3& point, bool& ahead) {
  // The miss is the length of the cross product of the offset with the direction, which is the
  // perpendicular distance only when direction has length 1; along is the signed projection.
  // Example: tip at the origin, direction (0,0,-1), point (3,0,-4): along is 4, so ahead, and the
  // cross product is (0,3,0), a miss of 3.
  Point3 d{point.x - tip.x, point.y - tip.y, point.z - tip.z};
  double along = d.x * direction.x + d.y * direction.y + d.z * direction.z;
  ahead = along > 0.0;
  Point3 c{d.y * direction.z - d.z * direction.y, d.z * direction.x - d.x * direction.z,
           d.x * direction.y - d.y * direction.x};
  return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

// Copies a wire vector into a Point3 so published frames can be checked with RayMiss.
Point3 FromWire(const wire::Vector& v) { return {v.x(), v.y(), v.z()}; }

// One double element per number, in the order given; an empty vector adds no list elements.
wire::Value ListOf(std::vector<double> numbers) {
  wire::Value value;
  for (double n : numbers) value.add_listvalue()->set_doublevalue(n);
  return value;
}

// Receives events until one of `type` arrives; false after `limit` others.
bool NextOfType(StandinClient& client, int type, wire::Message& event, int limit = 400) {
  // A failed NextEvent counts against the limit too, so the loop stops after limit receives
  // whatever they return; event then holds the last message read.
  for (int i = 0; i < limit; ++i) {
    if (client.NextEvent(event) && event.event().type() == type) return true;
  }
  return false;
}

TEST(TrackingStandin, ASessionFromAuthenticationToConfiguration) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));

  wire::AuthenticateResponse auth;
  // Authenticate returns the port the service announced, which must be the one it really listens
  // on, and the reply must carry a nonzero session id.
  int eventPort = client.Authenticate(&auth);
  ASSERT_EQ(eventPort, standin.EventPort());
  EXPECT_NE(auth.sessionid(), 0u);
  EXPECT_TRUE(auth.has_valuea());
  // The service records the process id the authentication came from, which must be this test
  // process.
  EXPECT_EQ(standin.ClientPid(), static_cast<uint32_t>(getpid()));
  ASSERT_TRUE(client.OpenEvents(eventPort));
  // Blocks, up to kDeadline, until the service reports a subscriber on the event link, before any
  // frames are counted.
  ASSERT_TRUE(standin.WaitForSubscriber(kDeadline));

  EXPECT_EQ(client.Request(wire::Request::Subscribe,
                           [](wire::Request& r) {
                             r.mutable_eventrequest()->add_names("Gestures:Swipe");
                             r.mutable_eventrequest()->set_subscribe(true);
                           }),
            0);

  // A hundred frames: rising ids and times, this process in focus, one tool.
  int64_t lastId = 0;
  int64_t lastTime = 0;
  // Each frame is compared strictly with the one before, and lastId and lastTime start at 0, so
  // even the first frame needs a positive id and timestamp.
  for (int i = 0; i < 100; ++i) {
    wire::Message event;
    ASSERT_TRUE(NextOfType(client, wire::Event::Frame, event)) << "frame " << i;
    const wire::Frame& frame = event.event().frame();
    EXPECT_GT(frame.id(), lastId);
    EXPECT_GT(frame.timestamp(), lastTime);
    lastId = frame.id();
    lastTime = frame.timestamp();
    EXPECT_EQ(event.event().processid(), static_cast<uint32_t>(getpid()));
    ASSERT_EQ(frame.pointables_size(), 1);
    const wire::Pointable& tool = frame.pointables(0);
    EXPECT_TRUE(tool.has_kind());
    EXPECT_EQ(tool.kind(), wire::Pointable::ToolKind);
    EXPECT_TRUE(tool.has_movement());
    EXPECT_TRUE(frame.has_interactionboxcenter());
  }

  // An event of several parts arrives whole between the frames.
  const std::string text(300 * 1024, 'T');
  // The 300 KiB log text must come back equal byte for byte, whatever frames arrive before it.
  ASSERT_TRUE(standin.PublishLog(text));
  wire::Message log;
  ASSERT_TRUE(NextOfType(client, wire::Event::Log, log));
  EXPECT_EQ(log.event().logmessage().text(), text);

  // Configuration: set, then read back all and by key; the change is
  // published too.
  ASSERT_EQ(client.Request(wire::Request::SetConfig,
                           [](wire::Request& r) {
                             // The nine numbers become nine list elements, which GetConfig reads
                             // back below.
                             wire::KeyValue* kv = r.mutable_configsettings()->add_settings();
                             kv->set_key("screen_calibration0");
                             *kv->mutable_value() = ListOf({-200, 50, -200, 400, 0, 0, 0, 250, 0});
                           }),
            0);
  wire::Message configEvent;
  // The set is published as a Config event that holds only the one key just set.
  ASSERT_TRUE(NextOfType(client, wire::Event::Config, configEvent));
  ASSERT_EQ(configEvent.event().configsettings().settings_size(), 1);
  EXPECT_EQ(configEvent.event().configsettings().settings(0).key(), "screen_calibration0");

  wire::Message reply;
  // An empty key list asks for every setting; only one key has been set, so one setting comes back
  // with its nine list elements.
  ASSERT_EQ(client.Request(wire::Request::GetConfig, [](wire::Request& r) { r.mutable_configkeys(); }, &reply), 0);
  ASSERT_TRUE(reply.response().has_configsettings());
  ASSERT_EQ(reply.response().configsettings().settings_size(), 1);
  EXPECT_EQ(reply.response().configsettings().settings(0).value().listvalue_size(), 9);
  // A key the service does not hold still gets status 0, and the reply holds an empty settings
  // list.
  ASSERT_EQ(client.Request(wire::Request::GetConfig,
                           [](wire::Request& r) { r.mutable_configkeys()->add_keys("unknown"); }, &reply),
            0);
  EXPECT_TRUE(reply.response().has_configsettings()) << "present even when empty";
  EXPECT_EQ(reply.response().configsettings().settings_size(), 0);

  // The reply echoes the request type and the flags that were set.
  ASSERT_EQ(client.Request(wire::Request::SetPolicyFlags, [](wire::Request& r) { r.set_policyflags(1); }, &reply), 0);
  EXPECT_EQ(reply.response().type(), wire::Response::SetPolicyFlags);
  EXPECT_TRUE(reply.response().has_policyflags());
  EXPECT_EQ(reply.response().policyflags(), 1u);

  ASSERT_EQ(client.Request(wire::Request::GetDeviceList, nullptr, &reply), 0);
  ASSERT_GE(reply.response().devicelist().devices_size(), 1);
  const wire::Device& device = reply.response().devicelist().devices(0);
  EXPECT_TRUE(device.has_kind());
  EXPECT_GE(device.kind(), 0);
  EXPECT_FALSE(device.text().empty());

  EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 0);
  // After InvalidateSessions the service still answers but with status 1; the new Authenticate
  // issues a different session id, and KeepAlive works with it again.
  standin.InvalidateSessions();
  EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 1) << "an invalidated session";
  EXPECT_EQ(client.Request(wire::Request::GetDeviceList, nullptr), 1);
  const uint32_t oldSession = client.Session();
  ASSERT_GT(client.Authenticate(), 0);
  EXPECT_NE(client.Session(), oldSession);
  EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 0);

  // The request log holds what was sent, in order.
  std::vector<RequestRecord> log_ = standin.Requests();
  // One entry per request sent above, in the order sent: authenticate, Subscribe, SetConfig, two
  // GetConfig, SetPolicyFlags, GetDeviceList, KeepAlive, KeepAlive, GetDeviceList, authenticate,
  // KeepAlive. Only the two authentications carry no session id.
  const std::vector<int> expected = {200, 204, 202, 203, 203, 206, 209, 201, 201, 209, 200, 201};
  ASSERT_EQ(log_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log_[i].type, expected[i]) << i;
    EXPECT_TRUE(log_[i].parsed);
    // Each request in this test fits in one part, so each record has one part with no more-flag
    // set.
    EXPECT_EQ(log_[i].hasSessionId, expected[i] != 200) << i;
    ASSERT_EQ(log_[i].partSizes.size(), 1u);
    EXPECT_FALSE(log_[i].partMore[0]);
  }
  EXPECT_EQ(log_[0].request.authenticate().version(), 5300u);
  EXPECT_EQ(log_[1].sessionId, auth.sessionid());
  EXPECT_EQ(log_[1].request.eventrequest().names(0), "Gestures:Swipe");
  // Entries 7 and 8 are the keep-alives before and after InvalidateSessions, logged with the
  // statuses the client saw.
  EXPECT_EQ(log_[7].status, 0);
  EXPECT_EQ(log_[8].status, 1);
}

TEST(TrackingStandin, TheAnnouncedEventPortFollowsItsOptions) {
  struct Case {
    TrackingStandin::EventPortAnnouncement announce;
    bool present;
  };
  // Whether the field is left out or sent as 0, the client falls back the same way; only
  // has_eventport tells the two apart.
  for (Case c : {Case{TrackingStandin::EventPortAnnouncement::Absent, false},
                 Case{TrackingStandin::EventPortAnnouncement::Zero, true}}) {
    TrackingStandin::Options options = AnyPorts();
    options.announce = c.announce;
    TrackingStandin standin(options);
    ASSERT_TRUE(standin.Start());
    StandinClient client;
    ASSERT_TRUE(client.Connect(standin.CommandPort()));
    wire::AuthenticateResponse auth;
    EXPECT_EQ(client.Authenticate(&auth), 6439) << "the client's fallback";
    EXPECT_EQ(auth.has_eventport(), c.present);
    if (c.present) {
      EXPECT_EQ(auth.eventport(), 0);
    }
  }
}

TEST(TrackingStandin, RestartedEventsAreAnnouncedByTheNextAuthentication) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  // The first announced port is never opened: after RestartEvents the next authentication must
  // announce the new port, and frames must flow on it.
  const int first = client.Authenticate();
  ASSERT_GT(first, 0);
  // RestartEvents returns the new event port, which must be positive.
  const int second = standin.RestartEvents(0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(client.Authenticate(), second);
  ASSERT_TRUE(client.OpenEvents(second));
  wire::Message event;
  EXPECT_TRUE(NextOfType(client, wire::Event::Frame, event));
}

TEST(TrackingStandin, StalledAndDelayedRequests) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_GT(client.Authenticate(), 0);

  standin.StallNextRequest(wire::Request::GetDeviceList, milliseconds(300));
  auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Request(wire::Request::GetDeviceList, nullptr), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, milliseconds(250)) << "answered after the delay";

  // Never answered: the request waits until its endpoint is closed.
  standin.StallNextRequest(wire::Request::GetConfig);
  std::future<int> stalled = std::async(std::launch::async, [&]() {
    return client.Request(wire::Request::GetConfig, [](wire::Request& r) { r.mutable_configkeys(); });
  });
  // Waiting until the service has logged the request makes the timeout below show a withheld
  // answer, not a request still on its way.
  ASSERT_TRUE(standin.WaitForRequest(wire::Request::GetConfig, kDeadline));
  EXPECT_EQ(stalled.wait_for(milliseconds(300)), std::future_status::timeout);
  // Closing the command endpoint from this thread is what ends the blocked Request, which then
  // returns -1.
  EXPECT_TRUE(client.CommandEndpoint()->Close());
  ASSERT_EQ(stalled.wait_for(kDeadline), std::future_status::ready);
  EXPECT_EQ(stalled.get(), -1);
  EXPECT_EQ(standin.Requests().back().status, -1) << "logged as unanswered";
  EXPECT_EQ(standin.Requests().back().reply, Vorn::Tools::ReplyOutcome::Withheld);

  // A new command link works at once.
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 0);
}

TEST(TrackingStandin, AfterAMalformedReplyTheNextRequestSucceeds) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_GT(client.Authenticate(), 0);
  // Each kind spoils one reply: the keep-alive it hits gets -1, and the next must get 0, so the
  // client must not read leftovers of the bad reply as the next answer.
  for (MalformedKind kind : {MalformedKind::Garbage, MalformedKind::MalformedFirstOfTwo, MalformedKind::MalformedFinal,
                             MalformedKind::Truncated, MalformedKind::OversizedPart, MalformedKind::EmptyFinalPart,
                             MalformedKind::OverCap, MalformedKind::WrongKey}) {
    SCOPED_TRACE(static_cast<int>(kind));
    standin.MalformNextReply(kind);
    EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), -1) << "no usable reply";
    EXPECT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 0) << "the link is in step again";
  }
}

TEST(TrackingStandin, AfterAMalformedEventTheNextEventIsReadWhole) {
  TrackingStandin standin(AnyPorts(0.0));  // no frames: 415 ticks only
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_TRUE(client.OpenEvents(client.Authenticate()));
  ASSERT_TRUE(standin.WaitForSubscriber(kDeadline));
  int n = 0;
  for (MalformedKind kind : {MalformedKind::Garbage, MalformedKind::MalformedFirstOfTwo, MalformedKind::MalformedFinal,
                             MalformedKind::Truncated, MalformedKind::OversizedPart, MalformedKind::EmptyFinalPart,
                             MalformedKind::OverCap, MalformedKind::WrongKey}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // A distinct text per round, "after 1" to "after 8", means a log from an earlier round cannot
    // pass as this one.
    const std::string after = "after " + std::to_string(++n);
    ASSERT_TRUE(standin.PublishMalformed(kind));
    ASSERT_TRUE(standin.PublishLog(after));
    // Only 415 ticks and the log are published: whatever the malformed
    // message left behind, the first log that arrives must be this one.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    wire::Message event;
    bool found = false;
    // Reads until the log arrives or the deadline passes; failed reads just go round again.
    while (!found && std::chrono::steady_clock::now() < deadline) {
      if (client.NextEvent(event) && event.event().type() == wire::Event::Log) {
        EXPECT_EQ(event.event().logmessage().text(), after) << "no other log can arrive";
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
}

TEST(TrackingStandin, TheRequestLogIsABoundedSummary) {
  TrackingStandin::Options options = AnyPorts(0.0);
  // A cap of 5 summaries and no Config events, so only this test's requests reach the log and no
  // events are sent.
  options.requestLogCap = 5;
  options.publishConfigChanges = false;
  TrackingStandin standin(options);
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_GT(client.Authenticate(), 0);

  // A large request keeps its type, session and keys, not its payload.
  wire::Value big;
  // A one-MiB string makes the SetConfig large enough to be trimmed and to span several parts.
  big.set_stringvalue(std::string(1 << 20, 'b'));
  wire::Value small;
  small.set_intvalue(3);
  ASSERT_EQ(client.Request(wire::Request::SetConfig,
                           [&](wire::Request& r) {
                             wire::KeyValue* kv = r.mutable_configsettings()->add_settings();
                             kv->set_key("big");
                             *kv->mutable_value() = big;
                             kv = r.mutable_configsettings()->add_settings();
                             kv->set_key("small");
                             *kv->mutable_value() = small;
                           }),
            0);
  // The outcome of a reply is logged after it went out: the client may have
  // it first.
  ASSERT_TRUE(standin.WaitForReplies(kDeadline));
  std::vector<RequestRecord> log = standin.Requests();
  // The authentication and the SetConfig give two records, and only the large one is trimmed.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].trimmed);
  EXPECT_EQ(log[0].request.authenticate().version(), 5300u);
  const RequestRecord& set = log[1];
  EXPECT_TRUE(set.trimmed);
  EXPECT_EQ(set.type, wire::Request::SetConfig);
  EXPECT_EQ(set.sessionId, client.Session());
  // size counts the whole request as sent, so it exceeds the 1 << 20 bytes of the string alone.
  EXPECT_GT(set.size, size_t{1} << 20);
  // Parts are expected to hold at most 131072 bytes, so the count is size divided by 131072,
  // rounded up: a size of 1048576 + k, with k small and positive, gives (1048576 + k + 131071) /
  // 131072 = 9.
  EXPECT_EQ(set.partSizes.size(), (set.size + 131071) / 131072);
  ASSERT_EQ(set.request.configsettings().settings_size(), 2);
  EXPECT_EQ(set.request.configsettings().settings(0).key(), "big");
  EXPECT_EQ(set.request.configsettings().settings(1).key(), "small");
  EXPECT_LT(set.request.ByteSizeLong(), 100u) << "no payload is kept";
  EXPECT_EQ(set.reply, Vorn::Tools::ReplyOutcome::Sent);
  EXPECT_EQ(standin.Config().settings_size(), 2) << "the service itself took all of it";

  // Past the cap the oldest summaries go; the counts still see every request.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(client.Request(wire::Request::KeepAlive, nullptr), 0);
  ASSERT_TRUE(standin.WaitForReplies(kDeadline));
  log = standin.Requests();
  ASSERT_EQ(log.size(), 5u);
  // Eight requests in all (authentication, SetConfig and six keep-alives) against a cap of 5: the
  // oldest 3 go, and the last five keep-alives stay.
  EXPECT_EQ(standin.RequestsDropped(), 3u);
  for (const RequestRecord& r : log) {
    EXPECT_EQ(r.type, wire::Request::KeepAlive);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.reply, Vorn::Tools::ReplyOutcome::Sent);
  }
  // A zero timeout passes only if the counts already hold: six keep-alives and one SetConfig,
  // including the requests whose summaries were dropped.
  EXPECT_TRUE(standin.WaitForRequest(wire::Request::KeepAlive, milliseconds(0), 6));
  EXPECT_TRUE(standin.WaitForRequest(wire::Request::SetConfig, milliseconds(0), 1));
}

TEST(TrackingStandin, AReplyThatCannotBeSentIsLoggedAsFailed) {
  TrackingStandin standin(AnyPorts(0.0));
  ASSERT_TRUE(standin.Start());
  // The reply is held back until its peer has gone. The service notices the
  // closed connection on its own time, so a longer hold is tried when the
  // reply still went out into the closing connection.
  bool failed = false;
  size_t attempts = 0;
  // Holds of 500, 1000, 2000, 4000, 8000 and 16000 ms give at most six attempts, each on a fresh
  // client and connection; the loop stops at the first Failed outcome.
  for (int hold = 500; hold <= 16000 && !failed; hold *= 2) {
    ++attempts;
    StandinClient client;
    ASSERT_TRUE(client.Connect(standin.CommandPort()));
    ASSERT_GT(client.Authenticate(), 0);
    // The answer is held back for hold ms, and in that time the test closes the connection.
    standin.StallNextRequest(wire::Request::GetDeviceList, milliseconds(hold));
    std::future<int> request =
        std::async(std::launch::async, [&]() { return client.Request(wire::Request::GetDeviceList, nullptr); });
    // attempts is the running count of GetDeviceList requests, so this waits for this round's
    // request, not one from an earlier round.
    ASSERT_TRUE(standin.WaitForRequest(wire::Request::GetDeviceList, kDeadline, attempts));
    EXPECT_TRUE(client.CommandEndpoint()->Close());
    ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(request.get(), -1);
    // The reply goes out only after the hold, so the wait gets the hold on top of the usual
    // deadline.
    ASSERT_TRUE(standin.WaitForReplies(kDeadline + milliseconds(hold)));
    const RequestRecord last = standin.Requests().back();
    ASSERT_EQ(last.type, wire::Request::GetDeviceList);
    EXPECT_EQ(last.status, 0) << "the answer made";
    // A Sent outcome means the reply still went into the closing connection, so the loop tries
    // again with twice the hold.
    failed = last.reply == Vorn::Tools::ReplyOutcome::Failed;
  }
  EXPECT_TRUE(failed) << "a reply to a peer that has gone is never logged as sent";
}

TEST(TrackingStandin, PausedFramesKeepTheLinkAliveAndPauseAllSilencesIt) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_TRUE(client.OpenEvents(client.Authenticate()));
  ASSERT_TRUE(standin.WaitForSubscriber(kDeadline));
  wire::Message event;
  // Frames flow before the pause, so the pause has something to stop.
  ASSERT_TRUE(NextOfType(client, wire::Event::Frame, event));

  standin.PauseFrames(true);
  // Frames already under way drain first; then only 415 events, well within
  // the client's two seconds of each other.
  ASSERT_TRUE(NextOfType(client, wire::Event::Unhandled, event));
  auto last = std::chrono::steady_clock::now();
  // The next three events must all be Unhandled, each within 2 s of the one before.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(client.NextEvent(event));
    EXPECT_EQ(event.event().type(), wire::Event::Unhandled);
    auto now = std::chrono::steady_clock::now();
    EXPECT_LT(now - last, std::chrono::seconds(2));
    last = now;
  }

  standin.PauseAll(true);
  std::this_thread::sleep_for(milliseconds(500));  // what was under way arrives
  std::vector<char> buffer(131072);
  bool more = false;
  // Reads until Receive returns 0 or less, so the link is empty before the silence is measured.
  while (client.EventEndpoint()->Receive(buffer.data(), 131072, false, more) > 0) {
  }
  std::this_thread::sleep_for(milliseconds(1200));
  // After a further 1200 ms a read must still find nothing.
  EXPECT_LE(client.EventEndpoint()->Receive(buffer.data(), 131072, false, more), 0) << "silent while paused wholly";

  // Both pauses are lifted, and frames must arrive again.
  standin.PauseAll(false);
  standin.PauseFrames(false);
  EXPECT_TRUE(NextOfType(client, wire::Event::Frame, event));
}

TEST(TrackingStandin, PolicyDeviceAndConfigurationEventsOnDemand) {
  TrackingStandin standin(AnyPorts(0.0));
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_TRUE(client.OpenEvents(client.Authenticate()));
  ASSERT_TRUE(standin.WaitForSubscriber(kDeadline));
  // The value is set on the service directly, not by a request, and the Config event below must
  // carry it as its only key.
  standin.SetConfigValue("Gesture.Swipe.MinLength", [] {
    wire::Value v;
    v.set_doublevalue(150.0);
    return v;
  }());
  // Each NextOfType below allows only 10 events, so the three published events must arrive soon
  // and in this order.
  ASSERT_TRUE(standin.PublishPolicyEvent());
  ASSERT_TRUE(standin.PublishDevicesEvent());
  ASSERT_TRUE(standin.PublishConfigEvent());
  wire::Message event;
  ASSERT_TRUE(NextOfType(client, wire::Event::Policy, event, 10));
  ASSERT_TRUE(NextOfType(client, wire::Event::Devices, event, 10));
  EXPECT_GE(event.event().devicelist().devices_size(), 1);
  ASSERT_TRUE(NextOfType(client, wire::Event::Config, event, 10));
  ASSERT_EQ(event.event().configsettings().settings_size(), 1);
  EXPECT_EQ(event.event().configsettings().settings(0).key(), "Gesture.Swipe.MinLength");
}

TEST(TrackingStandin, TheStoreFileKeepsWhatWasSet) {
  // mkstemp gives a fresh unique name; the file is then closed and removed, so the service starts
  // with no store file at that path.
  char path[] = "/tmp/standin-store-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  std::remove(path);
  {
    // The first service lives only in this block, so it is destroyed before the file is read.
    TrackingStandin::Options options = AnyPorts(0.0);
    options.storePath = path;
    TrackingStandin standin(options);
    ASSERT_TRUE(standin.Start());
    StandinClient client;
    ASSERT_TRUE(client.Connect(standin.CommandPort()));
    ASSERT_GT(client.Authenticate(), 0);
    ASSERT_EQ(client.Request(wire::Request::SetConfig,
                             [](wire::Request& r) {
                               wire::KeyValue* kv = r.mutable_configsettings()->add_settings();
                               kv->set_key("screen_calibration1");
                               *kv->mutable_value() = ListOf({1.5, 2, 3});
                             }),
              0);
  }
  // The store is read as plain text and must name the key that was set.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("screen_calibration1"), std::string::npos) << text.str();

  TrackingStandin::Options options = AnyPorts(0.0);
  options.storePath = path;
  // The reloaded service is never started: Config must already return what the store held, with
  // 1.5 exact.
  TrackingStandin reloaded(options);
  wire::ConfigSettings settings = reloaded.Config();
  ASSERT_EQ(settings.settings_size(), 1);
  EXPECT_EQ(settings.settings(0).key(), "screen_calibration1");
  ASSERT_EQ(settings.settings(0).value().listvalue_size(), 3);
  EXPECT_EQ(settings.settings(0).value().listvalue(0).doublevalue(), 1.5);
  std::remove(path);
}

TEST(PointerScript, TheRayHitsTheAimPointWhileRestingAndMoving) {
  // Each step gives a tip, an aim point and the durations 1.0 and 0.5, a 1.0 s rest and a 0.5 s
  // move; two steps give 2 × (1.0 + 0.5) = 3.0 s, and true makes the script loop.
  PointerScript script({{{0, 180, 60}, {-150, 81, -200}, 1.0, 0.5}, {{20, 170, 50}, {150, 200, -200}, 1.0, 0.5}}, true);
  EXPECT_DOUBLE_EQ(script.Duration(), 3.0);
  // Sampled every 10 ms over two loops, the direction always has unit length.
  for (double t = 0.0; t < 6.0; t += 0.01) {
    PointerPose pose = script.At(t);
    double length = std::sqrt(pose.direction.x * pose.direction.x + pose.direction.y * pose.direction.y +
                              pose.direction.z * pose.direction.z);
    EXPECT_NEAR(length, 1.0, 1e-9) << t;
  }
  struct Case {
    double t;
    Point3 aim;
    Point3 tip;
    Point3 velocity;
  };
  // Step 0 moves from step 1 (looping) during 0..0.5 s, rests 0.5..1.5 s;
  // step 1 moves 1.5..2.0 s, rests 2.0..3.0 s.
  const Case cases[] = {
      {1.0, {-150, 81, -200}, {0, 180, 60}, {0, 0, 0}},
      {2.5, {150, 200, -200}, {20, 170, 50}, {0, 0, 0}},
      {1.75, {0, 140.5, -200}, {10, 175, 55}, {40, -20, -20}},
      {4.0, {-150, 81, -200}, {0, 180, 60}, {0, 0, 0}},
  };
  // At 1.75 s step 1 is halfway through its move: the tip is midway from (0,180,60) to
  // (20,170,50), at (10,175,55), and the aim midway between both aims, at (0,140.5,-200); the
  // velocity is the tip change (20,-10,-10) over 0.5 s, (40,-20,-20). At 4.0 s the loop puts the
  // script at 1.0 s again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    PointerPose pose = script.At(c.t);
    bool ahead = false;
    EXPECT_LT(RayMiss(pose.tip, pose.direction, c.aim, ahead), 1e-9);
    EXPECT_TRUE(ahead);
    EXPECT_NEAR(pose.tip.x, c.tip.x, 1e-9);
    EXPECT_NEAR(pose.tip.y, c.tip.y, 1e-9);
    EXPECT_NEAR(pose.tip.z, c.tip.z, 1e-9);
    EXPECT_NEAR(pose.velocity.x, c.velocity.x, 1e-9);
    EXPECT_NEAR(pose.velocity.y, c.velocity.y, 1e-9);
    EXPECT_NEAR(pose.velocity.z, c.velocity.z, 1e-9);
  }
  // One step with no move time and no loop: at 100 s the script holds its last pose, whose tip and
  // aim are the same point.
  PointerScript once({{{0, 0, 0}, {0, 0, 0}, 1.0, 0.0}}, false);
  PointerPose rest = once.At(100.0);
  EXPECT_EQ(rest.direction.z, -1.0) << "aiming at the tip itself points ahead";
}

TEST(TrackingStandin, PublishedRaysHitThePointsTheToolWasToldToAimAt) {
  TrackingStandin standin(AnyPorts());
  ASSERT_TRUE(standin.Start());
  StandinClient client;
  ASSERT_TRUE(client.Connect(standin.CommandPort()));
  ASSERT_TRUE(client.OpenEvents(client.Authenticate()));
  ASSERT_TRUE(standin.WaitForSubscriber(kDeadline));

  const std::vector<Point3> targets = {{-150, 81, -200}, {150, 268, -200}, {0, 175, -200}};
  for (size_t n = 0; n < targets.size(); ++n) {
    const Point3& target = targets[n];
    // Each script has a tip of its own, which tells its frames apart from
    // those of the script before, still on their way.
    const double tipX = 30.0 + 10.0 * static_cast<double>(n);
    // A 1000 s rest with no move holds the tip still, so the velocity is 0 in every frame of this
    // script.
    standin.SetPointerScript(PointerScript({{{tipX, 160, 80}, target, 1000.0, 0.0}}, false));
    wire::Message event;
    int checked = 0;
    // Up to 400 frames are read to find five from this script.
    for (int i = 0; i < 400 && checked < 5; ++i) {
      ASSERT_TRUE(NextOfType(client, wire::Event::Frame, event));
      const wire::Movement& m = event.event().frame().pointables(0).movement();
      Point3 tip = FromWire(m.position());
      // A tip whose x or z does not match belongs to the previous script, and its frame is
      // skipped.
      if (std::abs(tip.x - tipX) > 1e-3 || std::abs(tip.z - 80.0) > 1e-3) continue;
      bool ahead = false;
      double miss = RayMiss(tip, FromWire(m.direction()), target, ahead);
      EXPECT_LT(miss, 0.05) << "mm from the target, single precision on the wire";
      EXPECT_TRUE(ahead);
      EXPECT_EQ(m.velocity().x(), 0.0f);
      ++checked;
    }
    EXPECT_EQ(checked, 5);
  }
}

}  // namespace
