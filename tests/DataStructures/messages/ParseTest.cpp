// What a receiver accepts and refuses: required fields, closed enums, unknown
// fields, packed and unpacked lists, malformed input and the nesting limit.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <google/protobuf/stubs/logging.h>

#include "tests/DataStructures/support/WireTestSupport.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::FrameEvent;
using Vorn::Tools::Xyz;

// Quiet the runtime's "missing required fields" reports in these tests.
class QuietRuntimeLog : public ::testing::Environment {
 public:
  // Passing nullptr as the handler drops runtime log output. As a global environment, this takes
  // effect before any test in the binary runs and covers all of them.
  void SetUp() override { google::protobuf::SetLogHandler(nullptr); }
};
// gtest takes ownership of the environment. The pointer is kept only so that the registration runs
// during static initialisation.
const auto* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietRuntimeLog);

// Partial serialisation also writes incomplete messages, which is how the malformed inputs below
// are built.
std::string SerializedPartial(const google::protobuf::MessageLite& m) { return m.SerializePartialAsString(); }

// A set-configuration request whose one setting is a list nested `depth`
// Values deep (depth 1 is a plain value).
wire::Message SetConfigWithNestedValue(int depth) {
  // The loop adds depth - 1 list levels. For example, depth 3 gives key-value → value → list value
  // → list value holding intvalue 1.
  wire::Message m;
  m.set_type(wire::Message::Request);
  wire::Request* r = m.mutable_request();
  r->set_type(wire::Request::SetConfig);
  r->set_sessionid(3);
  wire::KeyValue* kv = r->mutable_configsettings()->add_settings();
  kv->set_key("deep");
  wire::Value* v = kv->mutable_value();
  for (int i = 1; i < depth; ++i) v = v->add_listvalue();
  v->set_intvalue(1);
  return m;
}

// A complete device-list reply. It is the parse control and the base of the missing-y case; its
// centre sets x and y only, leaving z absent.
wire::Message DeviceListReply() {
  wire::Message m;
  m.set_type(wire::Message::Response);
  m.mutable_response()->set_type(wire::Response::GetDeviceList);
  m.mutable_response()->set_status(0);
  wire::Device* d = m.mutable_response()->mutable_devicelist()->add_devices();
  d->set_id(1);
  d->set_kind(wire::Device::KindA);
  wire::Vector* c = d->mutable_centre();
  c->set_x(0);
  c->set_y(0);
  return m;
}

// name labels the failure through SCOPED_TRACE, and bytes is the exact input that must be refused.
struct RejectCase {
  const char* name;
  std::string bytes;
};

TEST(WireParse, EnvelopesThatDoNotParse) {
  // The golden request. Its first seven bytes keep the length 05 but only three of the five
  // request bytes; in the next case, 12 7F announces 127 bytes, and 0C is field 1 with wire type
  // 4, an end-group with no group open.
  const std::string deviceListRequest = Bytes("08 64 12 05 08 D1 01 10 07");

  wire::Message keyWithoutValue;
  keyWithoutValue.set_type(wire::Message::Request);
  keyWithoutValue.mutable_request()->set_type(wire::Request::SetConfig);
  // The setting gets a key but no value, and the value is required of a key-value.
  keyWithoutValue.mutable_request()->mutable_configsettings()->add_settings()->set_key("k");

  wire::Message vectorWithoutY = DeviceListReply();
  vectorWithoutY.mutable_response()->mutable_devicelist()->mutable_devices(0)->mutable_centre()->clear_y();

  // Each of these frames is built complete, and then one required field of one element is cleared.
  wire::Frame pointableWithoutId = FrameMessageBuilder().Finger(1, 1, {0, 200, 0}, {0, 0, -1}).Build();
  pointableWithoutId.mutable_pointables(0)->clear_id();

  wire::Frame imageWithoutData = FrameMessageBuilder().Images(32, 2).Build();
  imageWithoutData.mutable_images(1)->clear_data();

  wire::Frame boneWithoutValue = FrameMessageBuilder().InternalData(1).Build();
  boneWithoutValue.mutable_detectedbones(0)->clear_valuec();

  // The enum values 103, 207, 208 and 310 are outside their closed sets, so the required type is
  // dropped and counts as missing; CF 01 is 79 + 128 = 207 and B6 02 is 54 + 256 = 310.
  const std::vector<RejectCase> cases = {
      {"empty input: the envelope has no type", ""},
      {"message type 103", Bytes("08 67")},
      {"request type 207", Bytes("08 64 12 03 08 CF 01")},
      {"request type 208", Bytes("08 64 12 03 08 D0 01")},
      {"response type 310", Bytes("08 65 1A 05 08 B6 02 10 00")},
      {"response without status", Bytes("08 65 1A 03 08 B5 02")},
      {"event without type", Bytes("08 66 22 00")},
      {"key-value without its value", SerializedPartial(keyWithoutValue)},
      {"device centre without y", SerializedPartial(vectorWithoutY)},
      {"frame pointable without id", FrameEventAround(SerializedPartial(pointableWithoutId))},
      {"frame image without data", FrameEventAround(SerializedPartial(imageWithoutData))},
      {"frame bone without its last field", FrameEventAround(SerializedPartial(boneWithoutValue))},
      {"truncated in the middle of the request", deviceListRequest.substr(0, 7)},
      {"length beyond the input", Bytes("08 64 12 7F 08 D1 01")},
      {"varint longer than ten bytes", Bytes("08 FF FF FF FF FF FF FF FF FF FF 01")},
      {"end-group tag without a group at top level", Bytes("08 64 0C")},
  };
  // Every case parses into a fresh message, so no earlier case can leave fields behind.
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    wire::Message m;
    EXPECT_FALSE(m.ParseFromString(c.bytes));
  }
  // The control: the complete reply does parse.
  wire::Message ok;
  // The same reply, fully set, parses, so each rejection above comes from its one change.
  EXPECT_TRUE(ok.ParseFromString(DeviceListReply().SerializeAsString()));
}

TEST(WireParse, OutOfRangeEnumIsDroppedLeavingTheFieldAbsent) {
  wire::Message m;
  // A partial parse skips the required check, which shows that 103 is dropped rather than stored.
  EXPECT_TRUE(m.ParsePartialFromString(Bytes("08 67")));
  EXPECT_FALSE(m.has_type());
  // With the field absent, the getter returns the default 100 (Request).
  EXPECT_EQ(m.type(), wire::Message::Request);
  EXPECT_FALSE(m.IsInitialized());

  // Inside a frame the values fall back to their defaults and the frame still
  // parses: gesture type 9 -> 0, pointable kind 2 -> -1, state code 4 -> 0.
  const std::string gesture = Bytes("08 01 18 09 20 02");
  const std::string pointable = Bytes("08 05 38 02 40 04");
  const std::string frame = Delimited(Bytes("22"), pointable) + Delimited(Bytes("2A"), gesture);
  wire::Message event;
  // The frame still parses because none of the dropped fields is required.
  ASSERT_TRUE(event.ParseFromString(FrameEventAround(frame)));
  const wire::Frame& f = event.event().frame();
  ASSERT_EQ(f.pointables_size(), 1);
  EXPECT_EQ(f.pointables(0).id(), 5);
  EXPECT_FALSE(f.pointables(0).has_kind());
  EXPECT_EQ(f.pointables(0).kind(), wire::Pointable::UnknownKind);
  EXPECT_FALSE(f.pointables(0).has_statecode());
  EXPECT_EQ(f.pointables(0).statecode(), 0);
  ASSERT_EQ(f.gestures_size(), 1);
  EXPECT_FALSE(f.gestures(0).has_type());
  EXPECT_EQ(f.gestures(0).type(), 0);
  // State 2 is in range, so it is kept while the type beside it is dropped.
  EXPECT_EQ(f.gestures(0).state(), wire::Gesture::State2);
}

TEST(WireParse, EventsWithoutAPayloadTheClientReads) {
  // 9F 03 is event type 415 and 96 03 is 406 (0x1F + 3×128 and 0x16 + 3×128); both parse with no
  // payload field.
  for (const char* hex : {"08 66 22 03 08 9F 03", "08 66 22 03 08 96 03"}) {
    SCOPED_TRACE(hex);
    wire::Message m;
    ASSERT_TRUE(m.ParseFromString(Bytes(hex)));
    EXPECT_EQ(m.type(), wire::Message::Event);
    EXPECT_FALSE(m.event().has_frame());
    EXPECT_FALSE(m.event().has_configsettings());
    EXPECT_FALSE(m.event().has_devicelist());
    EXPECT_FALSE(m.event().has_logmessage());
  }
}

TEST(WireParse, RepeatedScalarsAreReadPackedOrUnpackedAndWrittenUnpacked) {
  struct Case {
    const char* name;
    google::protobuf::MessageLite* message;
    const char* input;
    const char* written;
  };
  wire::Gesture gesture;
  wire::CPUInfo cpu;
  wire::Frame frame;
  wire::GlobalFrame global;
  // AA 01 is field 21 with wire type 2, a packed run of 1, 2, 3, and A8 01 is the same field as a
  // single varint. E2 01 carries eleven bytes: 06 and the ten-byte -1. 1A 02 packs 7 and 8 into
  // field 3, while 20 01 is field 4.
  const Case cases[] = {
      {"gesture hand ids: packed run, then one unpacked", &gesture, "AA 01 03 01 02 03 A8 01 04",
       "A8 01 01 A8 01 02 A8 01 03 A8 01 04"},
      {"cpu values packed", &cpu, "1A 03 01 02 03", "18 01 18 02 18 03"},
      {"frame integers: unpacked, then packed with a negative value", &frame,
       "E0 01 05 E2 01 0B 06 FF FF FF FF FF FF FF FF FF 01",
       "E0 01 05 E0 01 06 E0 01 FF FF FF FF FF FF FF FF FF 01"},
      {"int64 lists", &global, "1A 02 07 08 20 01", "18 07 18 08 20 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own message object, so the checks after the loop read what was parsed.
    ASSERT_TRUE(c.message->ParseFromString(Bytes(c.input)));
    EXPECT_EQ(Hex(c.message->SerializeAsString()), Hex(Bytes(c.written)));
  }
  ASSERT_EQ(gesture.handids_size(), 4);
  EXPECT_EQ(gesture.handids(3), 4);
  // The three integers are 5 (unpacked), then 6 and -1 from the packed run.
  ASSERT_EQ(frame.intvalues_size(), 3);
  EXPECT_EQ(frame.intvalues(2), -1);
}

TEST(WireParse, UnknownOrMistypedFieldsAreSkippedAndNeighboursRead) {
  // Field 3 (unknown to Request) between type and session id.
  wire::Request r;
  // 18 05 is field 3, which Request does not know. It is skipped, and the fields on either side
  // are read.
  ASSERT_TRUE(r.ParseFromString(Bytes("08 D1 01 18 05 10 07")));
  EXPECT_EQ(r.type(), wire::Request::GetDeviceList);
  EXPECT_EQ(r.sessionid(), 7u);

  // The session id arriving as fixed32 is not the session id.
  wire::Request mistyped;
  // 15 is field 2 with wire type 5. A wire type that does not match the declaration is skipped
  // like an unknown field, so the parse succeeds but the session id stays absent.
  ASSERT_TRUE(mistyped.ParseFromString(Bytes("08 D1 01 15 07 00 00 00")));
  EXPECT_FALSE(mistyped.has_sessionid());

  // Unused frame numbers (8, 15, 33) around known fields.
  wire::Frame f;
  // 42 02 AB CD is field 8 with two bytes, 78 01 is field 15, and 88 02 03 is field 33 (264 >> 3).
  // The id 5 and timestamp 9 are still read.
  ASSERT_TRUE(f.ParseFromString(Bytes("08 05 42 02 AB CD 78 01 10 09 88 02 03")));
  EXPECT_EQ(f.id(), 5);
  EXPECT_EQ(f.timestamp(), 9);
}

TEST(WireParse, NestingLimitCountsEveryMessageLevel) {
  // Envelope, request, settings and key-value take four of the 100 levels;
  // the limit is reached by the 97th nested value.
  wire::Message read;
  // The boundary lies between 97 and 98 nested values; 400 checks that a far deeper input is
  // refused as well.
  EXPECT_TRUE(read.ParseFromString(SetConfigWithNestedValue(96).SerializeAsString()));
  EXPECT_TRUE(read.ParseFromString(SetConfigWithNestedValue(97).SerializeAsString()));
  EXPECT_FALSE(read.ParseFromString(SetConfigWithNestedValue(98).SerializeAsString()));
  EXPECT_FALSE(read.ParseFromString(SetConfigWithNestedValue(400).SerializeAsString()));
}

TEST(WireParse, RequiredFieldRulesOfElementMessages) {
  // A vector with only x is incomplete. One with x and y is complete, and its absent z reads as 0.
  wire::Vector onlyX;
  onlyX.set_x(1);
  EXPECT_FALSE(onlyX.IsInitialized());
  wire::Vector xy;
  ASSERT_TRUE(xy.ParseFromString(Bytes("0D 00 00 80 3F 15 00 00 00 40")));
  EXPECT_EQ(xy.z(), 0.0f);

  // An image needs width, height and data, so clearing data below makes it incomplete.
  wire::Image image;
  image.set_width(32);
  image.set_height(2);
  image.set_data(std::string(64, '\x7f'));
  wire::Image readImage;
  ASSERT_TRUE(readImage.ParseFromString(image.SerializeAsString()));
  EXPECT_EQ(readImage.SerializeAsString(), image.SerializeAsString());
  image.clear_data();
  EXPECT_FALSE(image.IsInitialized());

  // Zero sizes and empty data still count as set, so this image is complete.
  wire::Image empty;
  empty.set_width(0);
  empty.set_height(0);
  empty.set_data("");
  EXPECT_TRUE(empty.IsInitialized());

  // Data shorter than width x height is read as it is.
  wire::Image shortData;
  // No check ties the data length to width × height: 3 bytes are accepted against 640 × 240.
  shortData.set_width(640);
  shortData.set_height(240);
  shortData.set_data("abc");
  ASSERT_TRUE(readImage.ParseFromString(shortData.SerializeAsString()));
  EXPECT_EQ(readImage.data(), "abc");

  wire::LegacyCalibration legacy;
  // The extrinsic part alone is complete. Adding imagea without a height makes the calibration
  // incomplete, and that carries up to the header holding it.
  legacy.mutable_extrinsic()->set_valuea(1);
  EXPECT_TRUE(legacy.IsInitialized());
  legacy.mutable_imagea()->set_width(4);
  legacy.mutable_imagea()->set_data("abcd");
  EXPECT_FALSE(legacy.IsInitialized());
  wire::LegacyCalibrationHeader header;
  *header.add_calibrations() = legacy;
  EXPECT_FALSE(header.IsInitialized());

  // A background with no images is complete; one image with only a width is not.
  EXPECT_TRUE(wire::Background().IsInitialized());
  wire::Background background;
  background.add_images()->set_width(1);
  EXPECT_FALSE(background.IsInitialized());

  // Nothing of a frame is required of its own.
  wire::Message emptyFrame;
  // These are the golden empty-frame event bytes, which parse because the frame has no required
  // fields.
  ASSERT_TRUE(emptyFrame.ParseFromString(Bytes("08 66 22 06 08 90 03 82 19 00")));
  const wire::Frame& f = emptyFrame.event().frame();
  EXPECT_EQ(f.id(), 0);
  EXPECT_EQ(f.timestamp(), 0);
  EXPECT_EQ(f.hands_size() + f.pointables_size() + f.gestures_size(), 0);
  EXPECT_FALSE(f.has_interactionboxcenter());

  // A subscription without names is complete.
  wire::Message subscribe;
  subscribe.set_type(wire::Message::Request);
  subscribe.mutable_request()->set_type(wire::Request::Subscribe);
  // An event request with only subscribe set is already complete.
  subscribe.mutable_request()->mutable_eventrequest()->set_subscribe(true);
  EXPECT_TRUE(subscribe.IsInitialized());
}

TEST(WireParse, BuilderFramesSurviveTheRoundTrip) {
  // The builder combines hands, a finger, a tool, a gesture, images and internal data, so one
  // round trip covers many element types.
  FrameMessageBuilder b(77, 123456);
  b.Hand(1, Xyz{10, 200, 0})
      .Finger(11, 1, Xyz{0, 230, -50}, Xyz{0, 0, -1})
      .Tool(100, Xyz{0, 180, -40}, Xyz{0, 0.1f, -1})
      .Gesture(1, wire::Gesture::TypeCircle, wire::Gesture::State2, 1500000, {1}, {11})
      .InteractionBox(Xyz{0, 200, 0}, Xyz{200, 200, 200})
      .Images(32, 2)
      .SecondImages(16, 1)
      .InternalData(3)
      .Motion(1, 2, 3, 0.5);
  const wire::Message event = FrameEvent(b.Build(), 42);
  const std::string bytes = event.SerializeAsString();
  wire::Message read;
  ASSERT_TRUE(read.ParseFromString(bytes));
  // Equal bytes after reading and rewriting show that no field was lost or changed.
  EXPECT_EQ(read.SerializeAsString(), bytes);
  // 42 is the process id that was passed to FrameEvent.
  EXPECT_EQ(read.event().processid(), 42u);
  EXPECT_EQ(read.event().frame().id(), 77);
}

}  // namespace
