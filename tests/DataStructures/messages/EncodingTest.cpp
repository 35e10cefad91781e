// Exact wire bytes of representative messages, both ways: what the writer
// produces, and that reading those bytes gives back the same fields.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/DataStructures/support/WireTestSupport.h"

namespace {

// Sets all three coordinates, so each one is present and written even when it is zero, as in the
// direction (0, 0, -1) below.
void SetVector(wire::Vector* v, float x, float y, float z) {
  v->set_x(x);
  v->set_y(y);
  v->set_z(z);
}

// One expected encoding. name labels failures through SCOPED_TRACE, make builds a fresh message on
// each call, and hex holds the expected bytes as space-separated pairs that Bytes turns back into
// raw bytes.
struct GoldenCase {
  const char* name;
  // Returning the MessageLite base lets one loop write and re-read any message type; New() later
  // gives an empty message of the same concrete type.
  std::function<std::unique_ptr<google::protobuf::MessageLite>()> make;
  const char* hex;
};

std::vector<GoldenCase> GoldenCases() {
  return {
      {"device list request for session 7",
       [] {
         // Traced: 08 64 is field 1 = 100, and 12 05 opens the five-byte request. Inside it, D1 01
         // is 0x51 + 1×128 = 209 and 10 07 is session 7.
         auto m = std::make_unique<wire::Message>();
         m->set_type(wire::Message::Request);
         m->mutable_request()->set_type(wire::Request::GetDeviceList);
         m->mutable_request()->set_sessionid(7);
         return m;
       },
       "08 64 12 05 08 D1 01 10 07"},
      {"policy flags take a two-byte tag",
       [] {
         // The flags tag F0 0C is 0x70 + 12×128 = 1648, which is field 206 (1648 >> 3) with varint
         // wire type 0. Field numbers past 15 need a second tag byte.
         auto r = std::make_unique<wire::Request>();
         r->set_type(wire::Request::SetPolicyFlags);
         r->set_sessionid(1);
         r->set_policyflags(5);
         return r;
       },
       "08 CE 01 10 01 F0 0C 05"},
      {"session id 0 is written once set",
       [] {
         auto r = std::make_unique<wire::Request>();
         r->set_type(wire::Request::Authenticate);
         r->set_sessionid(0);
         return r;
       },
       "08 C8 01 10 00"},
      {"event port is a zigzag varint with a two-byte tag",
       [] {
         // 80 01 is tag 128: field 16 with wire type 0. The value -1 is written as 01 because
         // zigzag maps -1 to 1.
         auto r = std::make_unique<wire::AuthenticateResponse>();
         r->set_eventport(-1);
         return r;
       },
       "80 01 01"},
      {"vector (1, 2, 3)",
       [] {
         // Each coordinate is a little-endian fixed32 float. For example, 1.0f is 3F800000, so it
         // appears as 00 00 80 3F after tag 0D (field 1, wire type 5).
         auto v = std::make_unique<wire::Vector>();
         SetVector(v.get(), 1, 2, 3);
         return v;
       },
       "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40"},
      {"vector as a movement's position",
       [] {
         auto m = std::make_unique<wire::Movement>();
         SetVector(m->mutable_position(), 1, 2, 3);
         // Each nested vector is length-delimited under tag 0A or 12 with length 0F: three
         // one-byte tags plus three four-byte floats make fifteen.
         SetVector(m->mutable_direction(), 0, 0, -1);
         return m;
       },
       "0A 0F 0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40"
       " 12 0F 0D 00 00 00 00 15 00 00 00 00 1D 00 00 80 BF"},
      {"gesture id lists are unpacked with two-byte tags",
       [] {
         // A8 01 is tag 168 (field 21) and B0 01 is tag 176 (field 22). Each list element repeats
         // its tag instead of sharing one packed run.
         auto g = std::make_unique<wire::Gesture>();
         g->add_handids(3);
         g->add_pointableids(4);
         g->add_pointableids(5);
         return g;
       },
       "A8 01 03 B0 01 04 B0 01 05"},
      {"frame integers are unpacked; a negative one takes ten bytes",
       [] {
         auto f = std::make_unique<wire::Frame>();
         // In this non-zigzag integer list, -1 is sign-extended to 64 bits, which takes nine FF
         // bytes plus a final 01.
         f->add_intvalues(-1);
         f->add_intvalues(2);
         return f;
       },
       "E0 01 FF FF FF FF FF FF FF FF FF 01 E0 01 02"},
      {"source image fields 15 and 16 straddle the one-byte tag limit",
       [] {
         // 7D is field 15 with wire type 5, the last field that fits one tag byte; field 16
         // already needs 85 01.
         auto s = std::make_unique<wire::SourceImage>();
         s->set_floatj(1.0f);
         s->set_floatk(1.0f);
         return s;
       },
       "7D 00 00 80 3F 85 01 00 00 80 3F"},
      {"device kind -1 is written in ten bytes",
       [] {
         auto d = std::make_unique<wire::Device>();
         // The enum is written as a plain varint, so -1 takes ten bytes just like the negative
         // frame integer.
         d->set_kind(wire::Device::KindUnknown);
         return d;
       },
       "48 FF FF FF FF FF FF FF FF FF 01"},
      {"value fields: sint32, sint64 and double",
       [] {
         auto v = std::make_unique<wire::Value>();
         // 10 03 and 18 01 are the zigzag forms of -2 and -1. 39 is field 7 with wire type 1,
         // followed by 1.5 as an eight-byte little-endian double.
         v->set_intvalue(-2);
         v->set_longvalue(-1);
         v->set_doublevalue(1.5);
         return v;
       },
       "10 03 18 01 39 00 00 00 00 00 00 F8 3F"},
      {"device list reply: payload in field 309",
       [] {
         auto r = std::make_unique<wire::Response>();
         r->set_type(wire::Response::GetDeviceList);
         r->set_status(0);
         // The mutable accessor alone makes the empty list present, so it is written as AA 13 00:
         // tag 2474 is field 309, wire type 2, length 0.
         r->mutable_devicelist();
         return r;
       },
       "08 B5 02 10 00 AA 13 00"},
      {"frame event with an empty frame in field 400",
       [] {
         auto m = std::make_unique<wire::Message>();
         m->set_type(wire::Message::Event);
         m->mutable_event()->set_type(wire::Event::Frame);
         // 08 90 03 is event type 400, and the empty frame follows under 82 19, which is field 400
         // with wire type 2 and length 0.
         m->mutable_event()->mutable_frame();
         return m;
       },
       "08 66 22 06 08 90 03 82 19 00"},
      {"an unsubscription carries subscribe = false",
       [] {
         auto e = std::make_unique<wire::EventRequest>();
         // False is written because it was set explicitly.
         e->set_subscribe(false);
         return e;
       },
       "10 00"},
  };
}

// Each case is checked three ways: the written bytes, the size the runtime predicts, and that
// reading the expected bytes into a fresh message and writing it again gives them back unchanged.
TEST(WireEncoding, GoldenBytesBothWays) {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<google::protobuf::MessageLite> built = c.make();
    const std::string expected = Bytes(c.hex);
    // Serialising an incomplete message is a fatal error in this runtime (see WireSerialise), so
    // the case stops here first.
    ASSERT_TRUE(built->IsInitialized());
    EXPECT_EQ(Hex(built->SerializeAsString()), Hex(expected));
    EXPECT_EQ(built->ByteSizeLong(), expected.size());

    std::unique_ptr<google::protobuf::MessageLite> read(built->New());
    ASSERT_TRUE(read->ParseFromString(expected));
    // Comparing the rewritten bytes checks every field that was read, without naming each one.
    EXPECT_EQ(Hex(read->SerializeAsString()), Hex(expected));
  }
}

TEST(WireEncoding, DeviceListRequestDecodesToItsFields) {
  wire::Message m;
  ASSERT_TRUE(m.ParseFromString(Bytes("08 64 12 05 08 D1 01 10 07")));
  EXPECT_TRUE(m.has_type());
  EXPECT_EQ(m.type(), wire::Message::Request);
  // The checks below make sure parsing creates no payload field other than the request.
  ASSERT_TRUE(m.has_request());
  EXPECT_FALSE(m.has_response());
  EXPECT_FALSE(m.has_event());
  EXPECT_EQ(m.request().type(), wire::Request::GetDeviceList);
  EXPECT_EQ(m.request().sessionid(), 7u);
  EXPECT_FALSE(m.request().has_authenticate());
  EXPECT_FALSE(m.request().has_ping());
  EXPECT_FALSE(m.request().has_configsettings());
  EXPECT_FALSE(m.request().has_configkeys());
  EXPECT_FALSE(m.request().has_eventrequest());
  EXPECT_FALSE(m.request().has_policyflags());
}

TEST(WireEncoding, FieldsAreWrittenInAscendingNumberOrderWhateverTheSetOrder) {
  wire::Request r;
  // Fields are set from the highest number down, yet the output below comes out in field-number
  // order.
  r.set_policyflags(1);
  r.mutable_eventrequest()->set_subscribe(true);
  r.set_sessionid(9);
  r.set_type(wire::Request::Subscribe);
  // 1: type 204, 2: session 9, 204: event request, 206: flags.
  EXPECT_EQ(Hex(r.SerializeAsString()), Hex(Bytes("08 CC 01 10 09 E2 0C 02 10 01 F0 0C 01")));
}

TEST(WireEncoding, TypeNamesCarryThePackage) {
  // The type names carry the schema package Vorn.Message, not the C++ namespace spelling used in
  // this code.
  EXPECT_EQ(wire::Frame().GetTypeName(), "Vorn.Message.Frame");
  EXPECT_EQ(wire::Message().GetTypeName(), "Vorn.Message.Message");
  EXPECT_EQ(wire::KeyValue().GetTypeName(), "Vorn.Message.KeyValue");
  EXPECT_EQ(wire::LegacyCalibrationHeader().GetTypeName(), "Vorn.Message.LegacyCalibrationHeader");
}

}  // namespace
