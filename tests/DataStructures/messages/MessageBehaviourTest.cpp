// Behaviour every generated class shares: defaults and presence, clearing,
// merging, copying, swapping, the guard against merging into itself, and the
// closed value sets of the enums.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/stubs/logging.h>

#include "tests/DataStructures/support/WireTestSupport.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Xyz;

// The defaults 100, 200, 400 and -1 are not zero. They must read back without presence both on a
// new object and after Clear.
TEST(WireDefaults, NonZeroDefaultsHoldWhenNewAndWhenClearedAndAreNotPresent) {
  wire::Message message;
  wire::Request request;
  wire::Event event;
  wire::Device device;
  wire::Pointable pointable;
  wire::Response response;

  // Captures all six messages by reference so the same checks run at each stage; SCOPED_TRACE
  // labels the stage that failed.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(message.type(), 100);
    EXPECT_EQ(request.type(), 200);
    EXPECT_EQ(event.type(), 400);
    EXPECT_EQ(device.kind(), -1);
    EXPECT_EQ(pointable.kind(), -1);
    EXPECT_EQ(response.type(), 0);
    EXPECT_EQ(response.status(), 0);
    EXPECT_FALSE(message.has_type() || request.has_type() || event.has_type() || device.has_kind() ||
                 pointable.has_kind() || response.has_type() || response.has_status());
    for (const google::protobuf::MessageLite* m :
         std::vector<const google::protobuf::MessageLite*>{&message, &request, &event, &device, &pointable,
                                                           &response}) {
      // Partial serialisation skips the required-field check, so empty output proves that unset
      // defaults are never written.
      EXPECT_EQ(m->SerializePartialAsString(), "") << m->GetTypeName();
    }
  };
  check("new");

  // Non-default values are set first so that Clear has something to undo. The second check then
  // shows Clear restores schema defaults rather than zeros.
  message.set_type(wire::Message::Event);
  request.set_type(wire::Request::GetConfig);
  event.set_type(wire::Event::Log);
  device.set_kind(wire::Device::KindC);
  pointable.set_kind(wire::Pointable::ToolKind);
  response.set_type(wire::Response::GetConfig);
  response.set_status(-3);
  message.Clear();
  request.Clear();
  event.Clear();
  device.Clear();
  pointable.Clear();
  response.Clear();
  check("after Clear");

  // clear_kind on one field acts like Clear: the value returns to -1 and presence goes away.
  device.set_kind(wire::Device::KindA);
  device.clear_kind();
  EXPECT_EQ(device.kind(), -1);
  EXPECT_FALSE(device.has_kind());
}

// Presence tracks whether a setter ran, not whether the value differs from the default.
TEST(WireDefaults, SettingTheDefaultValueMakesAFieldPresent) {
  wire::Request r;
  r.set_type(wire::Request::Authenticate);
  EXPECT_FALSE(r.has_sessionid());
  // Only the type is written, because 08 C8 01 encodes 200 (0x48 + 128).
  EXPECT_EQ(Hex(r.SerializeAsString()), "08 C8 01");
  r.set_sessionid(0);
  EXPECT_TRUE(r.has_sessionid());
  EXPECT_EQ(Hex(r.SerializeAsString()), "08 C8 01 10 00");

  wire::Device d;
  // KindUnknown equals the default -1 checked above, yet setting it still marks the field present.
  d.set_kind(wire::Device::KindUnknown);
  EXPECT_TRUE(d.has_kind());
}

TEST(WireDefaults, ReadingAnAbsentSubMessageAllocatesNothingAndReadsDefaults) {
  wire::Message m;
  // The getter of an absent submessage returns the shared default instance. Nothing is allocated,
  // and presence stays false.
  const wire::Request& request = m.request();
  EXPECT_EQ(&request, &wire::Request::default_instance());
  EXPECT_EQ(request.type(), 200);
  EXPECT_FALSE(m.has_request());

  wire::Frame f;
  EXPECT_EQ(f.interactionboxcenter().x(), 0.0f);
  // Reading through two absent levels, rotation and then column2, still yields defaults without
  // allocating.
  EXPECT_EQ(f.rotation().column2().y(), 0.0);
  EXPECT_EQ(f.profilingstatistics().valuec(), 0.0f);
  EXPECT_FALSE(f.has_interactionboxcenter() || f.has_rotation() || f.has_profilingstatistics());
  // A size of zero bytes confirms that the reads above created nothing.
  EXPECT_EQ(f.ByteSizeLong(), 0u);

  // Mutable access creates it and makes it present.
  f.mutable_rotation();
  EXPECT_TRUE(f.has_rotation());
}

TEST(WireDefaults, LiteRuntimeAnswersForInitializationErrors) {
  wire::Message m;
  // The lite runtime has no field reflection, so it returns this fixed text instead of naming the
  // missing fields.
  EXPECT_EQ(m.InitializationErrorString(), "(cannot determine missing fields for lite message)");
}

TEST(WireClear, ClearEmptiesEverythingAndKeepsElementsForReuse) {
  wire::Frame f = Vorn::Tools::Scenario(2, 10, 4, 7);
  f.set_text("label");
  ASSERT_GT(f.hands_size(), 0);
  // The first hand's address is kept to compare against the element handed out after Clear.
  const wire::Hand* firstHand = &f.hands(0);
  // Clear empties repeated fields but keeps their allocated element objects for later adds.
  f.Clear();
  EXPECT_EQ(f.ByteSizeLong(), 0u);
  EXPECT_EQ(f.hands_size(), 0);
  EXPECT_FALSE(f.has_id() || f.has_text() || f.has_interactionboxcenter() || f.has_translation());
  EXPECT_EQ(f.text(), "");
  // A cleared frame that is filled again reuses its element objects.
  wire::Hand* again = f.add_hands();
  // The same address proves the element is reused; the next two checks prove the reused hand was
  // cleared too.
  EXPECT_EQ(again, firstHand);
  EXPECT_FALSE(again->has_id());
  EXPECT_FALSE(again->has_movement());
}

TEST(WireMerge, RepeatedFieldsAppendAndPresentSubMessagesMergeFieldByField) {
  // The target holds hands 1 to 3, an interaction box with centre (1, 2, 3) and size (10, 20, 30),
  // and a text.
  FrameMessageBuilder target(1, 100);
  target.Hand(1, Xyz{1, 1, 1}).Hand(2, Xyz{2, 2, 2}).Hand(3, Xyz{3, 3, 3});
  target.InteractionBox(Xyz{1, 2, 3}, Xyz{10, 20, 30});
  target.frame().set_text("kept");
  FrameMessageBuilder source(9);
  source.Hand(4, Xyz{4, 4, 4}).Hand(5, Xyz{5, 5, 5});
  // The source timestamp is now absent, so the merge leaves the target's 100 in place.
  source.frame().clear_timestamp();
  wire::Vector* centre = source.frame().mutable_interactionboxcenter();
  centre->set_x(9);
  centre->set_y(8);  // no z: the target keeps its own

  wire::Frame merged = target.Build();
  // MergeFrom overwrites scalars present in the source, appends repeated elements, and merges
  // present submessages field by field.
  merged.MergeFrom(source.frame());
  ASSERT_EQ(merged.hands_size(), 5);
  // The target's elements come first, then the source's, giving ids 1 to 5.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(merged.hands(i).id(), i + 1);
  EXPECT_EQ(merged.id(), 9);
  EXPECT_EQ(merged.timestamp(), 100);
  EXPECT_EQ(merged.text(), "kept");
  EXPECT_EQ(merged.interactionboxcenter().x(), 9.0f);
  EXPECT_EQ(merged.interactionboxcenter().y(), 8.0f);
  // z is absent in the source centre, so the target's 3 survives beside the source's x and y.
  EXPECT_EQ(merged.interactionboxcenter().z(), 3.0f);
  EXPECT_EQ(merged.interactionboxsize().z(), 30.0f);
  // The merged elements are copies: changing the source leaves them alone.
  source.frame().mutable_hands(0)->set_id(40);
  // merged.hands(3) is the copy of the source's first hand.
  EXPECT_EQ(merged.hands(3).id(), 4);
}

// Copying, swapping or assigning a message onto itself must leave its bytes unchanged.
TEST(WireMerge, CopyAndSwapWithItselfChangeNothing) {
  wire::Frame f = Vorn::Tools::Scenario(2, 10, 4, 3);
  const std::string before = f.SerializeAsString();
  f.CopyFrom(f);
  EXPECT_EQ(f.SerializeAsString(), before);
  f.Swap(&f);
  EXPECT_EQ(f.SerializeAsString(), before);
  wire::Frame& alias = f;
  // Assigning through a reference to the same object is one more self-copy path, beside
  // CopyFrom(f).
  f = alias;
  EXPECT_EQ(f.SerializeAsString(), before);
}

TEST(WireMerge, SwapExchangesContentAndPresence) {
  wire::Request a;
  a.set_type(wire::Request::KeepAlive);
  // The explicit zero makes the session id present, and that presence must move together with the
  // value.
  a.set_sessionid(0);
  wire::Request b;
  b.set_policyflags(3);
  b.mutable_configkeys()->add_keys("x");

  // Swap exchanges every field together with its presence bit, so a keeps nothing of its own.
  a.Swap(&b);
  EXPECT_FALSE(a.has_type());
  EXPECT_FALSE(a.has_sessionid());
  EXPECT_TRUE(a.has_policyflags());
  EXPECT_EQ(a.configkeys().keys(0), "x");
  EXPECT_TRUE(b.has_type());
  EXPECT_TRUE(b.has_sessionid());
  EXPECT_FALSE(b.has_policyflags() || b.has_configkeys());
  EXPECT_EQ(b.type(), wire::Request::KeepAlive);

  // Swapping moves a frame's elements without copying them.
  wire::Frame received = Vorn::Tools::Scenario(2, 10, 4, 1);
  // A pointer to one element is kept to show that Swap moves storage rather than copying it.
  const wire::Pointable* element = &received.pointables(3);
  wire::Frame kept;
  kept.Swap(&received);
  EXPECT_EQ(&kept.pointables(3), element);
  // received ends up with kept's former empty lists.
  EXPECT_EQ(received.pointables_size(), 0);
}

// Records what the runtime logs, so that the self-merge report can be seen.
struct LogCapture {
  // One runtime log call: its level, source file and text. The line number is dropped.
  struct Entry {
    google::protobuf::LogLevel level;
    std::string file;
    std::string text;
  };
  static std::vector<Entry>& Entries() {
    // This function-local static is shared by every LogCapture. Each new capture clears it, so
    // captures must not overlap.
    static std::vector<Entry> entries;
    return entries;
  }
  // Matches the runtime's LogHandler signature so that it can be installed with SetLogHandler.
  static void Handler(google::protobuf::LogLevel level, const char* file, int, const std::string& text) {
    Entries().push_back(Entry{level, file, text});
  }
  LogCapture() {
    Entries().clear();
    // SetLogHandler returns the handler it replaced, which the destructor puts back.
    previous = google::protobuf::SetLogHandler(&Handler);
  }
  // Restoring the earlier handler stops the capture from reaching into later tests.
  ~LogCapture() { google::protobuf::SetLogHandler(previous); }
  google::protobuf::LogHandler* previous;
};

TEST(WireMerge, MergingAMessageIntoItselfThrowsAndLeavesItUnchanged) {
  // Messages with repeated message fields are the ones a self-merge would
  // corrupt; the guard must hold in optimised builds too.
  wire::Frame frame = Vorn::Tools::Scenario(2, 10, 4, 11);
  wire::Value value;
  value.add_listvalue()->set_intvalue(1);
  value.add_listvalue()->add_listvalue()->set_stringvalue("x");
  wire::Message envelope = Vorn::Tools::FrameEvent(Vorn::Tools::Scenario(1, 3, 1, 2));
  wire::ConfigSettings settings;
  settings.add_settings()->set_key("k");

  // Four message types with repeated message fields, including a list of values nested inside a
  // value and a whole frame envelope.
  const std::vector<google::protobuf::MessageLite*> messages = {&frame, &value, &envelope, &settings};
  for (google::protobuf::MessageLite* m : messages) {
    SCOPED_TRACE(m->GetTypeName());
    // The partial form gives a snapshot even when a message is incomplete.
    const std::string before = m->SerializePartialAsString();
    // A new capture is made for each message, so the entries hold only this message's report.
    LogCapture capture;
    // The fatal check surfaces as FatalException, so the test can go on and inspect the message
    // afterwards.
    EXPECT_THROW(m->CheckTypeAndMergeFrom(*m), google::protobuf::FatalException);
    EXPECT_EQ(m->SerializePartialAsString(), before);
    ASSERT_FALSE(LogCapture::Entries().empty());
    const LogCapture::Entry& report = LogCapture::Entries().back();
    EXPECT_EQ(report.level, google::protobuf::LOGLEVEL_FATAL);
    // The report names the generated source file that holds the check.
    EXPECT_EQ(report.file, "DataStructures/Vorn.pb.cc");
    EXPECT_EQ(report.text, "CHECK failed: (&from) != (this): ");
  }
  // The typed MergeFrom overloads reach the same guard.
  EXPECT_THROW(frame.MergeFrom(frame), google::protobuf::FatalException);
  EXPECT_THROW(value.MergeFrom(value), google::protobuf::FatalException);
  // value still holds its two elements after both refused merges.
  EXPECT_EQ(value.listvalue_size(), 2);
}

TEST(WireSerialise, AMessageMissingARequiredFieldIsNeverWrittenSilently) {
  wire::Message m;
  m.set_type(wire::Message::Response);
  m.mutable_response()->set_type(wire::Response::KeepAlive);  // no status
  ASSERT_FALSE(m.IsInitialized());
  LogCapture capture;
  std::string out;
  // SerializeToString logs a fatal error naming the incomplete type and throws, rather than
  // returning partial bytes.
  EXPECT_THROW(m.SerializeToString(&out), google::protobuf::FatalException);
  ASSERT_FALSE(LogCapture::Entries().empty());
  EXPECT_EQ(LogCapture::Entries().back().level, google::protobuf::LOGLEVEL_FATAL);
  EXPECT_NE(LogCapture::Entries().back().text.find("Vorn.Message.Message"), std::string::npos);
  // The partial form is there for whoever means it.
  EXPECT_EQ(Hex(m.SerializePartialAsString()), "08 65 1A 03 08 AD 02");
}

// The scan must find exactly the declared values of each enum, nothing missing and nothing extra.
TEST(WireEnums, ValidityTestsAcceptExactlyTheDeclaredValues) {
  struct Case {
    const char* name;
    // Wraps the generated _IsValid functions, which take a plain int.
    std::function<bool(int)> valid;
    std::set<int> values;
  };
  const Case cases[] = {
      {"ZeroOneCode", wire::ZeroOneCode_IsValid, {0, 1}},
      {"DeviceKind", wire::Device::DeviceKind_IsValid, {-1, 0, 1, 2}},
      {"PointableKind", wire::Pointable::PointableKind_IsValid, {-1, 0, 1}},
      {"PointableState", wire::Pointable::PointableState_IsValid, {0, 1, 2, 3}},
      {"GestureType", wire::Gesture::GestureType_IsValid, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"GestureState", wire::Gesture::GestureState_IsValid, {0, 1, 2, 3}},
      {"RequestType", wire::Request::RequestType_IsValid, {200, 201, 202, 203, 204, 205, 206, 209}},
      {"ResponseType", wire::Response::ResponseType_IsValid, {0, 300, 301, 302, 303, 304, 305, 306, 309}},
      {"ResponseAuxCode", wire::Response::ResponseAuxCode_IsValid, {-1, 0}},
      {"EventType", wire::Event::EventType_IsValid, {400, 403, 406, 409, 412, 415}},
      {"MessageType", wire::Message::MessageType_IsValid, {100, 101, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int> accepted;
    // The range -1000 to 1000 contains every declared value listed here, from -1 up to 415.
    for (int v = -1000; v <= 1000; ++v) {
      if (c.valid(v)) accepted.insert(v);
    }
    // These values lie far outside the scanned range and check that none of them is accepted.
    for (int v : {INT32_MIN, INT32_MIN + 1, INT32_MAX, 65535 + 200}) {
      if (c.valid(v)) accepted.insert(v);
    }
    // Set equality reports both a declared value that is rejected and an undeclared one that is
    // accepted.
    EXPECT_EQ(accepted, c.values);
  }
}

}  // namespace
