// The service session against the stand-in service: what authentication
// sends and takes from the reply, which replies count for each request,
// the keep-alive and its reconnection, the connection callbacks, and the
// event link.
#include <unistd.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/link/support/SessionHarness.h"

namespace {

using namespace sessiontest;
using Vorn::Tools::RequestRecord;

class ResourceClientTest : public SessionFixture {};

TEST_F(ResourceClientTest, TheFirstRequestAuthenticatesOpensTheEventLinkAndArmsTheHeartbeat) {
  // Start alone sends nothing: no session, event link or heartbeat exists until the first request
  // authenticates.
  StartSession();
  EXPECT_TRUE(session.IsStarted());
  EXPECT_EQ(session.GetSessionId(), 0u);
  EXPECT_FALSE(session.IsEventLinkOpen());
  EXPECT_FALSE(session.IsHeartbeatArmed());
  wire::Message event;
  EXPECT_FALSE(session.ReceiveEvent(event)) << "no event link before the first authentication";

  ASSERT_TRUE(session.Subscribe(Names{"FingerPoints", "Motions"}, true));

  std::vector<RequestRecord> requests = standin->Requests();
  ASSERT_EQ(requests.size(), 2u);
  const RequestRecord& auth = requests[0];
  EXPECT_EQ(auth.type, wire::Request::Authenticate);
  // Authentication goes out without a session id, since none exists yet; the Subscribe below
  // carries the id the reply gave.
  EXPECT_FALSE(auth.hasSessionId);
  // Version and pid, and nothing else.
  wire::Request expected;
  expected.set_type(wire::Request::Authenticate);
  expected.mutable_authenticate()->set_version(5300);
  expected.mutable_authenticate()->set_pid(static_cast<uint32_t>(getpid()));
  // Comparing serialized bytes rather than single fields makes any extra field set on the
  // authenticate request fail the test.
  EXPECT_EQ(auth.request.SerializeAsString(), expected.SerializeAsString());

  const uint32_t id = session.GetSessionId();
  EXPECT_NE(id, 0u);
  const RequestRecord& subscribe = requests[1];
  EXPECT_EQ(subscribe.type, wire::Request::Subscribe);
  EXPECT_TRUE(subscribe.hasSessionId);
  EXPECT_EQ(subscribe.sessionId, id);
  // Names are sent in the order given to Subscribe.
  ASSERT_EQ(subscribe.request.eventrequest().names_size(), 2);
  EXPECT_EQ(subscribe.request.eventrequest().names(0), "FingerPoints");
  EXPECT_EQ(subscribe.request.eventrequest().names(1), "Motions");
  // Presence is checked apart from the value, so the flag is known to be written explicitly.
  EXPECT_TRUE(subscribe.request.eventrequest().has_subscribe());
  EXPECT_TRUE(subscribe.request.eventrequest().subscribe());

  // The connect callback, once, on the requesting thread.
  std::vector<Notices::Notice> seen = notices.All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].connected);
  // The connect callback runs on the thread whose request authenticated, here the test thread.
  EXPECT_EQ(seen[0].thread, std::this_thread::get_id());

  EXPECT_EQ(RegisteredPort("EventLink"), standin->EventPort()) << "the port the reply named";
  EXPECT_TRUE(session.IsEventLinkOpen());
  EXPECT_TRUE(session.IsHeartbeatArmed());
  ASSERT_TRUE(session.ReceiveEvent(event));
  EXPECT_EQ(event.type(), wire::Message::Event);

  // A second request: the same session, no new authentication, no notice.
  wire::ConfigSettings settings;
  ASSERT_TRUE(session.GetAllConfig(settings));
  requests = standin->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].type, wire::Request::GetConfig);
  EXPECT_EQ(requests[2].sessionId, id);
  // GetAllConfig sends GetConfig with an empty key list; has_configkeys shows the field is present
  // though it holds no keys.
  EXPECT_TRUE(requests[2].request.has_configkeys()) << "an empty key list is sent, not left out";
  EXPECT_EQ(requests[2].request.configkeys().keys_size(), 0);
  // Still the single notice from authentication: a request on a live session reports nothing.
  EXPECT_EQ(notices.All().size(), 1u);
}

TEST_F(ResourceClientTest, RequestsSendTheirPayloadsAndKeepWhatTheReplyCarries) {
  StartSession();
  wire::Value number;
  number.set_doublevalue(2.5);
  standin->SetConfigValue("b", number);

  ValueMap settings;
  settings["z"] = ::Value(1.5);
  settings["a"] = ::Value(std::string("text"));
  // From here the records are [0] Authenticate, [1] SetConfig, [2] GetConfig, [3] SetPolicyFlags,
  // [4] GetDeviceList, [5] Subscribe, which the checks index directly.
  ASSERT_TRUE(session.SetConfig(settings));
  wire::ConfigSettings got;
  // "missing" was never set, so the reply holds two settings, b then a, in the order asked, with
  // the unknown key left out.
  ASSERT_TRUE(session.GetConfig({"b", "missing", "a"}, got));
  ASSERT_TRUE(session.SetPolicyFlags(0x6B000001u));
  wire::DeviceList devices;
  ASSERT_TRUE(session.RequestDeviceList(devices));
  // The single-name form with a false flag, to show the flag is written when false too.
  ASSERT_TRUE(session.Subscribe("Gestures:Swipe", false));

  std::vector<RequestRecord> requests = standin->Requests();
  ASSERT_EQ(requests.size(), 6u);
  const wire::ConfigSettings& sent = requests[1].request.configsettings();
  ASSERT_EQ(sent.settings_size(), 2);
  // "z" was inserted before "a", so this order proves the entries are sent sorted by key, not by
  // insertion.
  EXPECT_EQ(sent.settings(0).key(), "a") << "entries in key order";
  EXPECT_EQ(sent.settings(1).key(), "z");
  ASSERT_EQ(requests[2].request.configkeys().keys_size(), 3);
  EXPECT_EQ(requests[2].request.configkeys().keys(0), "b");
  EXPECT_EQ(requests[2].request.configkeys().keys(2), "a");
  ASSERT_EQ(got.settings_size(), 2);
  EXPECT_EQ(got.settings(0).key(), "b");
  EXPECT_EQ(got.settings(1).key(), "a");
  EXPECT_EQ(requests[3].request.policyflags(), 0x6B000001u);
  // Requested and confirmed flags are kept apart; after an accepted reply both equal the value
  // sent.
  EXPECT_EQ(session.GetRequestedPolicyFlags(), 0x6B000001u);
  EXPECT_EQ(session.GetConfirmedPolicyFlags(), 0x6B000001u);
  EXPECT_EQ(requests[4].type, wire::Request::GetDeviceList);
  ASSERT_EQ(devices.devices_size(), 1);
  EXPECT_EQ(devices.devices(0).text(), "STANDIN-0001");
  ASSERT_EQ(requests[5].request.eventrequest().names_size(), 1);
  EXPECT_EQ(requests[5].request.eventrequest().names(0), "Gestures:Swipe");
  EXPECT_TRUE(requests[5].request.eventrequest().has_subscribe()) << "the flag is written also when false";
  EXPECT_FALSE(requests[5].request.eventrequest().subscribe());
}

// Which replies count: each request kind against replies changed one way.
TEST_F(ResourceClientTest, AReplyCountsOnlyAsAResponseWithStatusZeroAndTheExpectedPayload) {
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  // Every request in the loop must leave this id in place, checked at the end of each case.
  const uint32_t id = session.GetSessionId();

  // A request kind; dropPayload clears the payload field its reply must carry, and is null for
  // kinds whose reply needs none.
  struct Kind {
    const char* name;
    wire::Request::RequestType type;
    std::function<void(wire::Response&)> dropPayload;  // null: the request expects no payload
  };
  const Kind kinds[] = {
      {"subscribe", wire::Request::Subscribe, nullptr},
      {"set config", wire::Request::SetConfig, nullptr},
      {"get config", wire::Request::GetConfig, [](wire::Response& r) { r.clear_configsettings(); }},
      {"policy", wire::Request::SetPolicyFlags, [](wire::Response& r) { r.clear_policyflags(); }},
      {"devices", wire::Request::GetDeviceList, [](wire::Response& r) { r.clear_devicelist(); }},
  };
  // A change to one reply; edit rewrites the next reply of the kind, and counts predicts whether
  // the request then succeeds.
  struct Change {
    const char* name;
    std::function<void(wire::Message&, const Kind&)> edit;  // null: unchanged
    std::function<bool(const Kind&)> counts;
  };
  auto always = [](const Kind&) { return true; };
  auto never = [](const Kind&) { return false; };
  // Unchanged replies and a changed response type field count; a nonzero status or a wrong
  // envelope type never counts; a missing payload counts only where the kind expects none.
  const Change changes[] = {
      {"as answered", nullptr, always},
      {"response type field ignored",
       [](wire::Message& m, const Kind&) { m.mutable_response()->set_type(wire::Response::NoRequest); }, always},
      {"status 1", [](wire::Message& m, const Kind&) { m.mutable_response()->set_status(1); }, never},
      {"status -1", [](wire::Message& m, const Kind&) { m.mutable_response()->set_status(-1); }, never},
      {"envelope type event", [](wire::Message& m, const Kind&) { m.set_type(wire::Message::Event); }, never},
      {"envelope type request", [](wire::Message& m, const Kind&) { m.set_type(wire::Message::Request); }, never},
      {"payload missing",
       [](wire::Message& m, const Kind& k) {
         // For a kind without dropPayload the edit does nothing, so the reply arrives as answered
         // and counts.
         if (k.dropPayload) k.dropPayload(*m.mutable_response());
       },
       [](const Kind& k) { return !k.dropPayload; }},
  };

  // Five kinds by seven changes gives 35 requests on one session, none of them retried or
  // re-authenticated, as checked after the loop.
  for (const Kind& kind : kinds) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(kind.name) + ": " + change.name);
      const bool counts = change.counts(kind);
      if (change.edit) {
        // The stored lambda captures a pointer into kinds and a copy of edit, both of which
        // outlive this iteration.
        const Kind* k = &kind;
        auto edit = change.edit;
        standin->EditNextReply(kind.type, [edit, k](wire::Message& m) { edit(m, *k); });
      }
      // Out-parameters hold a marker that a failed request must leave alone.
      wire::ConfigSettings settings;
      settings.add_settings()->set_key("marker");
      wire::DeviceList devices;
      devices.add_devices()->set_text("marker");
      const uint32_t confirmedBefore = session.GetConfirmedPolicyFlags();
      // One above the confirmed value, so a failure that changed the confirmed flags would show:
      // confirmed 3 sends 4, and a failed request must still read 3.
      const uint32_t flags = confirmedBefore + 1;
      bool result = false;
      switch (kind.type) {
        case wire::Request::Subscribe:
          result = session.Subscribe(Names{"Motions"}, true);
          break;
        case wire::Request::SetConfig:
          result = session.SetConfig(ValueMap{{"k", ::Value(1.0)}});
          break;
        case wire::Request::GetConfig:
          result = session.GetConfig({}, settings);
          // An accepted reply replaces the settings, a failed one leaves the single marker entry,
          // so the marker surviving must equal failure.
          EXPECT_EQ(settings.settings_size() == 1 && settings.settings(0).key() == "marker", !result);
          break;
        case wire::Request::SetPolicyFlags:
          result = session.SetPolicyFlags(flags);
          // The requested flags take the new value even when the request fails; only the confirmed
          // ones wait for an accepted reply.
          EXPECT_EQ(session.GetRequestedPolicyFlags(), flags) << "kept also when the request fails";
          EXPECT_EQ(session.GetConfirmedPolicyFlags(), result ? flags : confirmedBefore);
          break;
        case wire::Request::GetDeviceList:
          result = session.RequestDeviceList(devices);
          EXPECT_EQ(devices.devices(0).text() == "marker", !result);
          break;
        default:
          break;
      }
      EXPECT_EQ(result, counts);
      EXPECT_EQ(session.GetSessionId(), id) << "a request that does not count keeps the session";
    }
  }
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), 1u) << "nothing is retried";
  // EnsureSession authenticated at the top of the test, yet no notice was recorded.
  EXPECT_EQ(notices.All().size(), 0u) << "EnsureSession itself calls no callback";
}

TEST_F(ResourceClientTest, AFailedAuthenticationLeavesNoSessionAndTheNextRequestTriesAgain) {
  // Each edit spoils the authentication reply a different way; none of them may leave a session
  // behind.
  const std::pair<const char*, std::function<void(wire::Message&)>> replies[] = {
      {"status 1", [](wire::Message& m) { m.mutable_response()->set_status(1); }},
      {"without field 4", [](wire::Message& m) { m.mutable_response()->mutable_authenticate()->clear_valuea(); }},
      {"session id 0", [](wire::Message& m) { m.mutable_response()->mutable_authenticate()->set_sessionid(0); }},
      {"no session id", [](wire::Message& m) { m.mutable_response()->mutable_authenticate()->clear_sessionid(); }},
      {"no authenticate payload", [](wire::Message& m) { m.mutable_response()->clear_authenticate(); }},
      {"not a response", [](wire::Message& m) { m.set_type(wire::Message::Event); }},
  };
  StartSession();
  size_t authentications = 0;
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply.first);
    standin->EditNextReply(wire::Request::Authenticate, reply.second);
    // With authentication failed, the Subscribe fails and is never sent.
    EXPECT_FALSE(session.Subscribe(Names{"Motions"}, true));
    // Counted by hand so each round expects exactly one more Authenticate record, showing a call
    // makes a single attempt.
    ++authentications;
    EXPECT_EQ(session.GetSessionId(), 0u);
    EXPECT_FALSE(session.IsEventLinkOpen());
    EXPECT_FALSE(session.IsHeartbeatArmed());
    EXPECT_EQ(notices.All().size(), 0u);
    EXPECT_EQ(RequestsOf(*standin, wire::Request::Subscribe).size(), 0u) << "nothing is sent after a failed authentication";
    EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), authentications);
  }
  // With no edit pending, the next request authenticates normally: one more Authenticate and the
  // first connect notice.
  EXPECT_TRUE(session.Subscribe(Names{"Motions"}, true));
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), authentications + 1);
  EXPECT_EQ(notices.Count(true), 1u);
  EXPECT_TRUE(session.IsEventLinkOpen());
}

TEST_F(ResourceClientTest, AnEventPortOutsideOneTo65535ReadsAsAbsent) {
  // Event ports outside the accepted range, and one left out, each in its own round.
  const std::pair<const char*, std::function<void(wire::AuthenticateResponse&)>> ports[] = {
      {"absent", [](wire::AuthenticateResponse& a) { a.clear_eventport(); }},
      {"0", [](wire::AuthenticateResponse& a) { a.set_eventport(0); }},
      {"-1", [](wire::AuthenticateResponse& a) { a.set_eventport(-1); }},
      {"70000", [](wire::AuthenticateResponse& a) { a.set_eventport(70000); }},
      {"65536", [](wire::AuthenticateResponse& a) { a.set_eventport(65536); }},
  };
  for (const auto& port : ports) {
    SCOPED_TRACE(port.first);
    // Each round starts afresh and ends with Stop, so every authentication opens a new event link
    // and registers its port again.
    StartSession();
    auto edit = port.second;
    standin->EditNextReply(wire::Request::Authenticate,
                           [edit](wire::Message& m) { edit(*m.mutable_response()->mutable_authenticate()); });
    ASSERT_TRUE(session.EnsureSession());
    // Whatever the reply carried in these cases, the registered port is 6439 in every round, not
    // the value sent.
    EXPECT_EQ(RegisteredPort("EventLink"), 6439);
    session.Stop();  // the next Start opens a new event link
  }
  // The edges of the range are taken as they stand.
  StartSession();
  standin->EditNextReply(wire::Request::Authenticate,
                         [](wire::Message& m) { m.mutable_response()->mutable_authenticate()->set_eventport(65535); });
  ASSERT_TRUE(session.EnsureSession());
  // The upper edge is taken as sent; only values outside 1 to 65535 are replaced.
  EXPECT_EQ(RegisteredPort("EventLink"), 65535);
}

TEST_F(ResourceClientTest, EnsureSessionReportsWhetherThisCallAuthenticated) {
  bool authenticated = true;
  // Before Start, EnsureSession fails, clears the flag preset to true and sends nothing.
  EXPECT_FALSE(session.EnsureSession(&authenticated)) << "not started";
  EXPECT_FALSE(authenticated);
  EXPECT_EQ(standin->Requests().size(), 0u);
  StartSession();
  // The first call authenticates and says so; the second reuses the session and reports false,
  // leaving one Authenticate in all.
  EXPECT_TRUE(session.EnsureSession(&authenticated));
  EXPECT_TRUE(authenticated);
  EXPECT_TRUE(session.EnsureSession(&authenticated));
  EXPECT_FALSE(authenticated);
  EXPECT_EQ(RequestsOf(*standin, wire::Request::Authenticate).size(), 1u);
}

TEST_F(ResourceClientTest, AKeepAliveCarriesAPingOnlyWithANumber) {
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  const uint32_t id = session.GetSessionId();
  // A number of 0 sends no ping; 7 attaches one.
  session.KeepAlive(0, "first", "second");
  session.KeepAlive(7, "first", "second");

  std::vector<RequestRecord> keepAlives = RequestsOf(*standin, wire::Request::KeepAlive);
  ASSERT_EQ(keepAlives.size(), 2u);
  for (const RequestRecord& r : keepAlives) EXPECT_EQ(r.sessionId, id);
  EXPECT_FALSE(keepAlives[0].request.has_ping());
  ASSERT_TRUE(keepAlives[1].request.has_ping());
  EXPECT_EQ(keepAlives[1].request.ping().number(), 7u);
  // The two texts cross over: the second argument lands in texta, the first in textb.
  EXPECT_EQ(keepAlives[1].request.ping().texta(), "second") << "field 6 carries the second text";
  EXPECT_EQ(keepAlives[1].request.ping().textb(), "first") << "field 7 carries the first text";
  EXPECT_EQ(session.GetSessionId(), id);
  EXPECT_EQ(notices.All().size(), 0u);
}

// A refused keep-alive drops the session and reconnects at once: disconnect
// then connect, once each, both on the calling thread.
TEST_F(ResourceClientTest, ARefusedKeepAliveReportsTheLossThenTheNewSessionOnTheCallingThread) {
  const std::pair<const char*, std::function<void()>> refusals[] = {
      {"unknown session", [this]() { standin->InvalidateSessions(); }},
      {"status 1",
       [this]() {
         standin->EditNextReply(wire::Request::KeepAlive, [](wire::Message& m) { m.mutable_response()->set_status(1); });
       }},
      {"malformed reply", [this]() { standin->MalformNextReply(Vorn::Tools::MalformedKind::Garbage); }},
  };
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  size_t round = 0;
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.first);
    ++round;
    const uint32_t before = session.GetSessionId();
    refusal.second();
    // A separate thread gives an id distinct from the test thread, so the notices prove they ran
    // on the caller.
    std::thread caller([this]() { session.KeepAlive(0, "", ""); });
    const std::thread::id callerId = caller.get_id();
    caller.join();

    std::vector<Notices::Notice> seen = notices.All();
    // Each round adds a disconnect then a connect notice; in round 2, for instance, four notices
    // exist and indexes 2 and 3 are that round's pair.
    ASSERT_EQ(seen.size(), 2 * round);
    EXPECT_FALSE(seen[2 * round - 2].connected);
    EXPECT_TRUE(seen[2 * round - 1].connected);
    EXPECT_EQ(seen[2 * round - 2].thread, callerId);
    EXPECT_EQ(seen[2 * round - 1].thread, callerId);
    EXPECT_NE(session.GetSessionId(), 0u);
    EXPECT_NE(session.GetSessionId(), before);
    EXPECT_TRUE(session.IsHeartbeatArmed());
  }
}

TEST_F(ResourceClientTest, AKeepAliveWithoutASessionAuthenticatesAndReportsIt) {
  StartSession();
  // With no session yet, KeepAlive authenticates but sends no keep-alive, and reports the connect
  // on this thread.
  session.KeepAlive(0, "", "");
  EXPECT_NE(session.GetSessionId(), 0u);
  EXPECT_EQ(RequestsOf(*standin, wire::Request::KeepAlive).size(), 0u) << "nothing to keep alive yet";
  std::vector<Notices::Notice> seen = notices.All();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].connected);
  EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
}

TEST_F(ResourceClientTest, CallbacksMayMakeRequests) {
  // No session lock is held while a callback runs: a connect callback that
  // loads the configuration, as the link controller's does, goes through.
  std::vector<bool> loads;
  // The connect callback itself makes a request; the disconnect callback is left empty.
  session.Start(
      "localhost",
      [&]() {
        wire::ConfigSettings settings;
        loads.push_back(session.GetAllConfig(settings));
      },
      {});
  // Run on another thread so that a deadlock shows up as a timeout rather than a hung test.
  std::future<bool> request = std::async(std::launch::async, [this]() { return session.Subscribe(Names{"Motions"}, true); });
  ASSERT_EQ(request.wait_for(kDeadline), std::future_status::ready) << "a callback's request deadlocked";
  EXPECT_TRUE(request.get());
  // The callback ran once, for the one authentication, and its request succeeded.
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_TRUE(loads[0]);
}

TEST_F(ResourceClientTest, NothingIsSentWhenNotStartedOrAfterDisconnect) {
  wire::ConfigSettings settings;
  // Not started: the request fails and KeepAlive sends nothing.
  EXPECT_FALSE(session.GetAllConfig(settings));
  session.KeepAlive(1, "a", "b");
  EXPECT_EQ(standin->Requests().size(), 0u);

  StartSession();
  ASSERT_TRUE(session.GetAllConfig(settings));
  session.Disconnect();
  EXPECT_FALSE(session.IsStarted());
  EXPECT_FALSE(session.IsEventLinkOpen());
  const size_t sent = standin->Requests().size();
  EXPECT_FALSE(session.GetAllConfig(settings));
  EXPECT_FALSE(session.SetPolicyFlags(1));
  session.KeepAlive(0, "", "");
  wire::Message event;
  EXPECT_FALSE(session.ReceiveEvent(event));
  EXPECT_EQ(standin->Requests().size(), sent);

  // Started again without a Stop: a new command link is made on demand; the
  // session survived, and so no callback was due.
  StartSession();
  EXPECT_TRUE(session.GetAllConfig(settings));
  EXPECT_EQ(notices.Count(true), 1u);
}

TEST_F(ResourceClientTest, AReceiveBlockedOnTheEventLinkEndsWithFalseAtDisconnect) {
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  wire::Message event;
  ASSERT_TRUE(session.ReceiveEvent(event));
  // With events paused, the receive loop below soon waits on a link that delivers nothing.
  standin->PauseAll(true);
  std::future<bool> receive = std::async(std::launch::async, [&]() {
    bool any = false;
    // Events already under way may still arrive; the receive that waits
    // past them is the one Disconnect ends.
    while (session.ReceiveEvent(event)) any = true;
    return any;
  });
  session.Disconnect();
  ASSERT_EQ(receive.wait_for(kDeadline), std::future_status::ready) << "the blocked receive did not end";
  receive.get();
  EXPECT_FALSE(session.ReceiveEvent(event));
  // After Disconnect even a one-millisecond wait reports no link.
  EXPECT_FALSE(session.WaitForEventLink(milliseconds(1)));
}

TEST_F(ResourceClientTest, WaitForEventLinkWakesWhenTheLinkOpensOrTheSessionIsDisconnected) {
  StartSession();
  // The waiter starts before any session exists; the link EnsureSession opens must wake it.
  std::future<bool> opened = std::async(std::launch::async, [this]() { return session.WaitForEventLink(kDeadline); });
  ASSERT_TRUE(session.EnsureSession());
  ASSERT_EQ(opened.wait_for(kDeadline), std::future_status::ready);
  EXPECT_TRUE(opened.get());
  // A zero timeout returns at once, true while the link is open.
  EXPECT_TRUE(session.WaitForEventLink(milliseconds(0)));

  // Stop then Start leaves a started session without a link, so the next wait blocks.
  session.Stop();
  StartSession();
  std::future<bool> woken = std::async(std::launch::async, [this]() { return session.WaitForEventLink(kDeadline); });
  // A wait that begins after a Disconnect runs its course (so that a loop
  // around it never spins): Disconnect again until the waiter was inside.
  const Clock::time_point end = Clock::now() + kDeadline / 2;
  // A single Disconnect could land before the waiter starts waiting, so it is repeated every 20 ms
  // until the waiter returns or half the deadline has passed.
  do {
    session.Disconnect();
  } while (woken.wait_for(milliseconds(20)) != std::future_status::ready && Clock::now() < end);
  ASSERT_EQ(woken.wait_for(milliseconds(0)), std::future_status::ready) << "Disconnect did not wake the waiter";
  EXPECT_FALSE(woken.get());
}

TEST_F(ResourceClientTest, ARestartedSessionOpensItsLinksAnew) {
  StartSession();
  ASSERT_TRUE(session.EnsureSession());
  const uint32_t first = session.GetSessionId();
  session.Disconnect();
  // Disconnect then Stop clears the session id, the heartbeat and the registered endpoint names.
  session.Stop();
  EXPECT_EQ(session.GetSessionId(), 0u);
  EXPECT_FALSE(session.IsHeartbeatArmed());
  EXPECT_EQ(RegisteredPort("CommandLink"), 0) << "Stop forgets the endpoint names";

  StartSession();
  wire::Message event;
  // After the restart the first request authenticates anew, getting a different id, and the new
  // event link delivers events.
  ASSERT_TRUE(session.Subscribe(Names{"Motions"}, true));
  EXPECT_NE(session.GetSessionId(), first);
  EXPECT_TRUE(session.ReceiveEvent(event));
  EXPECT_EQ(notices.Count(true), 1u) << "the request's new session; EnsureSession reported none";
}

}  // namespace
