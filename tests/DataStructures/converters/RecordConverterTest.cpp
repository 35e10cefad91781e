// Converters between wire messages and the client's vectors and records:
// which wire field feeds which member, precision, presence, and the bounds of
// copies sized by wire data.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "DataStructures/MessageConverters.h"
#include "tests/DataStructures/support/WireTestSupport.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace {

using Vorn::Vector3d;

// Exact equality on each double component, used only where the value survives its trip without
// rounding.
void ExpectVector(const Vector3d& v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

// Besides the values, this requires all three components to be present, so a writer that skipped a
// zero component would fail here.
void ExpectVector(const wire::Vector& v, float x, float y, float z) {
  EXPECT_TRUE(v.has_x() && v.has_y() && v.has_z());
  EXPECT_EQ(v.x(), x);
  EXPECT_EQ(v.y(), y);
  EXPECT_EQ(v.z(), z);
}

TEST(VectorConverters, ReadAndWriteTheirFields) {
  wire::Vector xy;
  xy.set_x(1);
  xy.set_y(2);
  xy.set_w(9);
  Vorn::Vector3 v3(7, 7, 7);
  // v3 starts at 7, 7, 7, so z reading 0 shows that an absent z is written as zero rather than
  // left alone; w is ignored.
  Vorn::Vector3FromMessage(xy, v3);
  EXPECT_EQ(v3.x, 1.0f);
  EXPECT_EQ(v3.y, 2.0f);
  EXPECT_EQ(v3.z, 0.0f);

  // Writing x, y, z leaves a w that was there.
  wire::Vector withW;
  withW.set_w(5);
  Vorn::Vector3dToMessage(Vector3d(1, 2, 3), &withW);
  ExpectVector(withW, 1, 2, 3);
  EXPECT_EQ(withW.w(), 5.0f);

  // Two components touch neither z nor w.
  wire::Vector two;
  // Writing only two components still leaves the message initialized, so z and w are not required.
  Vorn::Vector2dToMessage(Vorn::Pair2d(4, 5), &two);
  EXPECT_FALSE(two.has_z() || two.has_w());
  EXPECT_TRUE(two.IsInitialized());
  Vorn::Pair2d pair;
  Vorn::Vector2dFromMessage(two, pair);
  EXPECT_EQ(pair, Vorn::Pair2d(4, 5));
  // The same overloads take a Point2D; -1.5 and 2.5 come back exactly.
  wire::Point2D point;
  Vorn::Vector2dToMessage(Vorn::Pair2d(-1.5, 2.5), &point);
  Vorn::Vector2dFromMessage(point, pair);
  EXPECT_EQ(pair, Vorn::Pair2d(-1.5, 2.5));

  wire::Vector four;
  Vorn::Vector4dToMessage(Vorn::Quad4d{1, 2, 3, 4}, &four);
  // The expected bytes fix both the encoding and the order of all four components.
  EXPECT_EQ(Hex(four.SerializeAsString()),
            "0D 00 00 80 3F 15 00 00 00 40 1D 00 00 40 40 25 00 00 80 40");
  Vorn::Quad4d quad{};
  Vorn::Vector4dFromMessage(four, quad);
  EXPECT_EQ(quad, (Vorn::Quad4d{1, 2, 3, 4}));

  wire::ProfilingStatistics stats;
  // ProfilingStatistics also takes a 3d vector, and its default instance reads back as zeros.
  Vorn::Vector3dToMessage(Vector3d(0.5, 1.5, 2.5), &stats);
  EXPECT_TRUE(stats.IsInitialized());
  Vector3d s;
  Vorn::Vector3dFromMessage(stats, s);
  ExpectVector(s, 0.5, 1.5, 2.5);
  Vorn::Vector3dFromMessage(wire::ProfilingStatistics::default_instance(), s);
  ExpectVector(s, 0, 0, 0);
}

TEST(VectorConverters, FloatFieldsRoundAndDoubleFieldsAreExact) {
  const double tenth = 0.1;
  wire::Vector f;
  // 0.1 in a float field comes back as the double of 0.1f, which is slightly above 0.1. 1e300 is
  // beyond float range, so it reads back as infinity.
  Vorn::Vector3dToMessage(Vector3d(tenth, -tenth, 1e300), &f);
  Vector3d back;
  Vorn::Vector3dFromMessage(f, back);
  EXPECT_EQ(back.x, static_cast<double>(0.1f));
  EXPECT_GT(back.x, tenth);
  EXPECT_EQ(back.y, -static_cast<double>(0.1f));
  EXPECT_TRUE(std::isinf(back.z));

  wire::VectorD d;
  // A VectorD keeps doubles exactly, including 1e300 and the sign of -0.0, which EXPECT_EQ alone
  // cannot tell apart from +0.0.
  Vorn::Vector3dToMessage(Vector3d(tenth, 1e300, -0.0), &d);
  Vorn::Vector3dFromMessage(d, back);
  ExpectVector(back, tenth, 1e300, -0.0);
  EXPECT_TRUE(std::signbit(back.z));
}

// Each record is written, checked field by field on the wire, then read back into a fresh record.
TEST(RecordConverters, EachMemberTakesItsWireField) {
  // Point info: doubles exact, field 4 int, field 5 float.
  Vorn::PointInfoRecord info{Vector3d(0.1, 0.2, 0.3), -4, 0.5f};
  wire::PointInfo pi;
  Vorn::PointInfoToMessage(info, &pi);
  EXPECT_TRUE(pi.IsInitialized());
  EXPECT_EQ(pi.x(), 0.1);
  EXPECT_EQ(pi.z(), 0.3);
  EXPECT_EQ(pi.valuea(), -4);
  EXPECT_EQ(pi.valueb(), 0.5f);
  Vorn::PointInfoRecord infoBack;
  Vorn::PointInfoFromMessage(pi, infoBack);
  ExpectVector(infoBack.point, 0.1, 0.2, 0.3);
  EXPECT_EQ(infoBack.valueA, -4);
  EXPECT_EQ(infoBack.valueB, 0.5f);

  // 7.5 and 8.25 are exact in float, so the measures survive the float fields and still compare
  // equal as doubles.
  Vorn::DetectedBoneRecord bone{Vector3d(1, 2, 3), Vector3d(4, 5, 6), 7.5, 8.25, 9, 10, 11};
  wire::DetectedBone db;
  Vorn::DetectedBoneToMessage(bone, &db);
  EXPECT_TRUE(db.IsInitialized());
  ExpectVector(db.pointa(), 1, 2, 3);
  ExpectVector(db.pointb(), 4, 5, 6);
  EXPECT_EQ(db.measurea(), 7.5f);
  EXPECT_EQ(db.measureb(), 8.25f);
  EXPECT_EQ(db.valuea(), 9);
  EXPECT_EQ(db.valueb(), 10);
  EXPECT_EQ(db.valuec(), 11);
  Vorn::DetectedBoneRecord boneBack;
  Vorn::DetectedBoneFromMessage(db, boneBack);
  ExpectVector(boneBack.pointB, 4, 5, 6);
  EXPECT_EQ(boneBack.measureB, 8.25);
  EXPECT_EQ(boneBack.valueC, 11);

  // 40.5 is exact in float, so the radius round-trips unchanged.
  Vorn::SphereRecord sphere{Vector3d(1, 2, 3), 40.5, 6};
  wire::Sphere sp;
  Vorn::SphereToMessage(sphere, &sp);
  EXPECT_TRUE(sp.IsInitialized());
  ExpectVector(sp.centre(), 1, 2, 3);
  EXPECT_EQ(sp.radius(), 40.5f);
  EXPECT_EQ(sp.value(), 6);
  Vorn::SphereRecord sphereBack;
  Vorn::SphereFromMessage(sp, sphereBack);
  EXPECT_EQ(sphereBack.radius, 40.5);
  EXPECT_EQ(sphereBack.value, 6);

  Vorn::BlobPointRecord blob{Vector3d(-1, -2, -3), 12};
  wire::BlobPoint bp;
  Vorn::BlobPointToMessage(blob, &bp);
  EXPECT_TRUE(bp.IsInitialized());
  ExpectVector(bp.point(), -1, -2, -3);
  EXPECT_EQ(bp.value(), 12);
  Vorn::BlobPointRecord blobBack;
  Vorn::BlobPointFromMessage(bp, blobBack);
  ExpectVector(blobBack.point, -1, -2, -3);
  EXPECT_EQ(blobBack.value, 12);

  Vorn::BlobInfoRecord blobInfo{Vector3d(1, 1, 1), Vector3d(2, 2, 2), Vector3d(3, 3, 3), Vector3d(4, 4, 4), 5};
  wire::BlobInfo bi;
  Vorn::BlobInfoToMessage(blobInfo, &bi);
  EXPECT_TRUE(bi.IsInitialized());
  ExpectVector(bi.vectora(), 1, 1, 1);
  ExpectVector(bi.vectorb(), 2, 2, 2);
  ExpectVector(bi.vectorc(), 3, 3, 3);
  ExpectVector(bi.vectord(), 4, 4, 4);
  Vorn::BlobInfoRecord blobInfoBack;
  Vorn::BlobInfoFromMessage(bi, blobInfoBack);
  ExpectVector(blobInfoBack.vectorC, 3, 3, 3);
  EXPECT_EQ(blobInfoBack.value, 5);

  // -5000000000 does not fit in 32 bits, so equality after the round trip shows that valueA
  // travels in a 64-bit field; the text is carried too.
  Vorn::LogRecord log{-5000000000LL, 2, -3, "service said"};
  wire::LogMessage lm;
  Vorn::LogRecordToMessage(log, &lm);
  EXPECT_EQ(lm.valuea(), -5000000000LL);
  EXPECT_EQ(lm.valueb(), 2);
  EXPECT_EQ(lm.valuec(), -3);
  Vorn::LogRecord logBack;
  Vorn::LogRecordFromMessage(lm, logBack);
  EXPECT_EQ(logBack.valueA, -5000000000LL);
  EXPECT_EQ(logBack.valueC, -3);
  EXPECT_EQ(logBack.text, "service said");
}

TEST(RecordConverters, AbsentFieldsReadAsZeroAndWritersMakeZerosPresent) {
  Vorn::SphereRecord sphere;  // radius 1, value -1 until read
  // Reading an all-absent message overwrites the record's defaults with zeros instead of leaving
  // them.
  Vorn::SphereFromMessage(wire::Sphere::default_instance(), sphere);
  ExpectVector(sphere.centre, 0, 0, 0);
  EXPECT_EQ(sphere.radius, 0.0);
  EXPECT_EQ(sphere.value, 0);

  Vorn::LogRecord log{1, 2, 3, "x"};
  // Absent text reads as an empty string, replacing the x.
  Vorn::LogRecordFromMessage(wire::LogMessage::default_instance(), log);
  EXPECT_EQ(log.valueA, 0);
  EXPECT_EQ(log.text, "");

  wire::BlobPoint bp;
  // A default record writes every field, zeros included, so all the has_ flags are true and the
  // expected bytes contain the zero values.
  Vorn::BlobPointToMessage(Vorn::BlobPointRecord{}, &bp);
  EXPECT_TRUE(bp.has_value() && bp.has_point() && bp.point().has_z());
  EXPECT_EQ(Hex(bp.SerializeAsString()), "0A 0F 0D 00 00 00 00 15 00 00 00 00 1D 00 00 00 00 10 00");
}

TEST(BenchmarkConverter, CopiesAtMostTheRecordAndNeverPastTheBytes) {
  // BenchmarkBytes(9) gives 236 bytes, the size the converter copies; the record fields checked
  // below come out as 9, 640, 240, 4.5 and 1.
  const std::string wireBytes = Vorn::Tools::BenchmarkBytes(9);
  ASSERT_EQ(wireBytes.size(), 236u);
  wire::Benchmark full;
  full.set_data(wireBytes);
  Vorn::BenchmarkRecord record;
  Vorn::BenchmarkFromMessage(full, record);
  EXPECT_EQ(std::memcmp(&record, wireBytes.data(), 236), 0);
  EXPECT_EQ(record.intA, 9);
  EXPECT_EQ(record.intC, 640);
  EXPECT_EQ(record.intD, 240);
  EXPECT_EQ(record.doubleA, 4.5);
  EXPECT_EQ(record.flagA, 1);

  // Longer bytes: the first 236.
  wire::Benchmark longer;
  // With 300 bytes in, only the first 236 land in the record.
  longer.set_data(wireBytes + std::string(64, '\x55'));
  Vorn::BenchmarkRecord fromLonger;
  Vorn::BenchmarkFromMessage(longer, fromLonger);
  EXPECT_EQ(std::memcmp(&fromLonger, wireBytes.data(), 236), 0);

  // Shorter bytes: what there is; the rest of the record stays as it was.
  for (std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{235}}) {
    SCOPED_TRACE(size);
    Vorn::BenchmarkRecord prior;
    // Filling with 0xA5 makes any byte the converter writes past the data stand out against the
    // snapshot; the void cast lets memset fill a class object.
    std::memset(static_cast<void*>(&prior), 0xA5, sizeof prior);
    const Vorn::BenchmarkRecord expectedTail = prior;
    wire::Benchmark shortMessage;
    // An exactly sized heap copy, so a sanitizer sees any read past its end.
    shortMessage.set_data(std::string(wireBytes, 0, size));
    Vorn::BenchmarkFromMessage(shortMessage, prior);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&prior);
    EXPECT_EQ(std::memcmp(bytes, wireBytes.data(), size), 0);
    // Checks the 236 - size bytes after the copied prefix, e.g. 226 bytes when size is 10.
    EXPECT_EQ(std::memcmp(bytes + size, reinterpret_cast<const unsigned char*>(&expectedTail) + size, 236 - size), 0);
  }

  wire::Benchmark written;
  Vorn::BenchmarkToMessage(record, &written);
  // Writing the record that was read from wireBytes gives back those same 236 bytes.
  EXPECT_EQ(written.data(), wireBytes);
}

TEST(DeviceConverter, KindDecidesHowMuchOfTheRecordIsUpdated) {
  wire::Device full;
  full.set_id(77);
  full.set_text("dev");
  full.set_viewanglex(1.5f);
  full.set_viewanglez(2.0f);
  full.set_range(500.0f);
  full.mutable_centre()->set_x(1);
  full.mutable_centre()->set_y(2);
  full.mutable_centre()->set_z(3);
  full.mutable_vectorb()->set_x(4);
  full.mutable_vectorb()->set_y(5);
  full.mutable_vectorc()->set_x(6);
  full.mutable_vectorc()->set_y(7);
  full.set_kind(wire::Device::KindC);
  full.set_flaga(true);
  full.set_flagc(true);

  Vorn::DeviceRecord r;
  // With a kind present (KindC reads as 2), every field is read. flagB reads false because it was
  // never set, and vectorB and vectorC get z 0 from their absent z.
  Vorn::DeviceFromMessage(full, r);
  EXPECT_EQ(r.handle, 77);
  EXPECT_EQ(r.text, "dev");
  EXPECT_EQ(r.viewAngleZ, 2.0f);  // field 4 is the first float
  EXPECT_EQ(r.viewAngleX, 1.5f);  // field 3 the second
  EXPECT_EQ(r.range, 500.0f);
  ExpectVector(r.centre, 1, 2, 3);
  ExpectVector(r.vectorB, 4, 5, 0);
  ExpectVector(r.vectorC, 6, 7, 0);
  EXPECT_EQ(r.kind, 2);
  EXPECT_TRUE(r.flagA);
  EXPECT_FALSE(r.flagB);
  EXPECT_TRUE(r.flagC);

  // Without a kind (or with kind -1) only identity and kind change.
  wire::Device update;
  update.set_id(78);
  update.set_text("renamed");
  update.set_range(1.0f);
  update.set_flagb(true);
  Vorn::DeviceRecord partial = r;
  // With no kind in the message, only handle, text and kind change, kind becoming -1. range 1.0
  // and flagb true are ignored, and the old values stay.
  Vorn::DeviceFromMessage(update, partial);
  EXPECT_EQ(partial.handle, 78);
  EXPECT_EQ(partial.text, "renamed");
  EXPECT_EQ(partial.kind, -1);
  EXPECT_EQ(partial.range, 500.0f);
  EXPECT_EQ(partial.viewAngleZ, 2.0f);
  ExpectVector(partial.centre, 1, 2, 3);
  EXPECT_FALSE(partial.flagB);
  EXPECT_TRUE(partial.flagC);

  // Writing: field 3 from the second float, 4 from the first; kind as is.
  wire::Device written;
  // A full write makes every flag present, so flagb is present even though it is false.
  Vorn::DeviceToMessage(r, &written);
  EXPECT_TRUE(written.IsInitialized());
  EXPECT_EQ(written.viewanglex(), 1.5f);
  EXPECT_EQ(written.viewanglez(), 2.0f);
  EXPECT_EQ(written.kind(), 2);
  EXPECT_TRUE(written.has_flagb());
  Vorn::DeviceRecord roundTrip;
  Vorn::DeviceFromMessage(written, roundTrip);
  EXPECT_EQ(roundTrip.viewAngleX, r.viewAngleX);
  EXPECT_EQ(roundTrip.viewAngleZ, r.viewAngleZ);
  ExpectVector(roundTrip.vectorC, 6, 7, 0);

  struct KindCase {
    int32_t kind;
    int written;
    bool full;
  };
  // Kind -1 writes only id, text and kind. Kinds 0, 1 and 2 go out as they are, with all fields. 7
  // and -2 go out as 1, also with all fields.
  for (const KindCase& c : {KindCase{-1, -1, false}, KindCase{0, 0, true}, KindCase{1, 1, true},
                            KindCase{2, 2, true}, KindCase{7, 1, true}, KindCase{-2, 1, true}}) {
    SCOPED_TRACE(c.kind);
    Vorn::DeviceRecord record = r;
    record.kind = c.kind;
    wire::Device m;
    Vorn::DeviceToMessage(record, &m);
    EXPECT_TRUE(m.has_id() && m.has_text() && m.has_kind());
    EXPECT_EQ(m.kind(), c.written);
    EXPECT_EQ(m.has_viewanglex(), c.full);
    EXPECT_EQ(m.has_centre(), c.full);
    EXPECT_EQ(m.has_flagc(), c.full);
    wire::Device reread;
    // Reparsing shows that the written kind, -1 included, survives serialization.
    ASSERT_TRUE(reread.ParseFromString(m.SerializeAsString()));
    EXPECT_EQ(reread.kind(), c.written);
  }
}

TEST(PointableConverter, ToolFlagFollowsAPresentKindOfOne) {
  Vorn::PointableRecord record;
  record.position = Vector3d(1, 2, 3);
  record.direction = Vector3d(0, 0, -1);
  record.velocity = Vector3d(10, 0, 0);
  record.id = 12;
  record.handId = 1;
  record.measureA = 16.5;
  record.measureB = 55;
  record.tool = true;
  record.measureC = 0.25;
  record.stateCode = 3;
  record.secondPosition = Vector3d(1, 2, 1);

  wire::Pointable m;
  // tool true writes ToolKind, and the velocity goes into the nested movement message.
  Vorn::PointableToMessage(record, &m);
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.kind(), wire::Pointable::ToolKind);
  EXPECT_EQ(m.statecode(), 3);
  ExpectVector(m.movement().velocity(), 10, 0, 0);
  ExpectVector(m.secondposition(), 1, 2, 1);
  Vorn::PointableRecord back;
  Vorn::PointableFromMessage(m, back);
  ExpectVector(back.position, 1, 2, 3);
  ExpectVector(back.direction, 0, 0, -1);
  EXPECT_EQ(back.id, 12);
  EXPECT_EQ(back.handId, 1);
  EXPECT_EQ(back.measureA, 16.5);
  EXPECT_EQ(back.measureB, 55.0);
  EXPECT_TRUE(back.tool);
  EXPECT_EQ(back.measureC, 0.25);
  EXPECT_EQ(back.stateCode, 3);

  record.tool = false;
  record.stateCode = 9;  // cannot travel
  // A stateCode that cannot travel is still written, as 0, and tool false writes FingerKind.
  Vorn::PointableToMessage(record, &m);
  EXPECT_EQ(m.kind(), wire::Pointable::FingerKind);
  EXPECT_TRUE(m.has_statecode());
  EXPECT_EQ(m.statecode(), 0);

  // Absent kind, hand id and second position.
  wire::Pointable bare;
  bare.set_id(4);
  Vorn::PointableRecord fromBare;
  fromBare.tool = true;
  fromBare.handId = 5;
  fromBare.secondPosition = Vector3d(9, 9, 9);
  // An absent kind reads as not a tool, an absent hand id as 0 and an absent second position as
  // zeros, each replacing the preset value.
  Vorn::PointableFromMessage(bare, fromBare);
  EXPECT_FALSE(fromBare.tool);
  EXPECT_EQ(fromBare.handId, 0);
  ExpectVector(fromBare.secondPosition, 0, 0, 0);
  bare.set_kind(wire::Pointable::ToolKind);
  // Only a present kind equal to ToolKind sets the tool flag.
  Vorn::PointableFromMessage(bare, fromBare);
  EXPECT_TRUE(fromBare.tool);
}

TEST(HandAndBasisConverters, MapTheirFieldsAndLeaveTheRestAlone) {
  Vorn::HandRecord hand;
  hand.position = Vector3d(1, 200, 3);
  hand.direction = Vector3d(0, 0, -1);
  hand.velocity = Vector3d(5, 6, 7);
  hand.vectorA = Vector3d(0, -1, 0);
  hand.sphere = Vorn::SphereRecord{Vector3d(1, 240, 3), 80, 2};
  hand.id = 2;
  wire::Hand m;
  m.set_scale(0.5);  // the hand's own motion state is not the converter's
  // HandToMessage does not clear the message: the scale set before stays, and translation and
  // rotation stay absent.
  Vorn::HandToMessage(hand, &m);
  EXPECT_TRUE(m.IsInitialized());
  EXPECT_EQ(m.id(), 2);
  EXPECT_EQ(m.scale(), 0.5);
  EXPECT_FALSE(m.has_translation() || m.has_rotation());
  ExpectVector(m.sphere().centre(), 1, 240, 3);
  Vorn::HandRecord back;
  Vorn::HandFromMessage(m, back);
  ExpectVector(back.velocity, 5, 6, 7);
  ExpectVector(back.vectorA, 0, -1, 0);
  EXPECT_EQ(back.sphere.radius, 80.0);
  EXPECT_EQ(back.sphere.value, 2);
  EXPECT_EQ(back.id, 2);

  Vorn::Basis3DRecord basis;
  basis.flagA = basis.flagB = true;
  basis.vectorA = Vector3d(1, 0, 0);
  basis.vectorB = Vector3d(0, 1, 0);
  basis.vectorC = Vector3d(7, 7, 7);
  basis.vectorD = Vector3d(0, 0, 1);
  basis.measure = 2.5f;
  basis.value = -3;
  wire::Basis3D b3;
  // The record's vectorC (7, 7, 7) is not written at all.
  Vorn::Basis3DToMessage(basis, &b3);
  EXPECT_TRUE(b3.IsInitialized());
  ExpectVector(b3.vectorc(), 0, 0, 1);  // the fourth vector travels in field 3
  EXPECT_EQ(b3.valuea(), -3);
  EXPECT_EQ(b3.measurea(), 2.5f);
  Vorn::Basis3DRecord basisBack;
  basisBack.flagA = basisBack.flagB = true;
  basisBack.vectorC = Vector3d(8, 8, 8);
  // Reading clears both flags to false but leaves vectorC at its prior 8, 8, 8, since the wire
  // does not carry it.
  Vorn::Basis3DFromMessage(b3, basisBack);
  EXPECT_FALSE(basisBack.flagA || basisBack.flagB);
  ExpectVector(basisBack.vectorC, 8, 8, 8);
  ExpectVector(basisBack.vectorD, 0, 0, 1);
  EXPECT_EQ(basisBack.value, -3);

  Vorn::Basis2DRecord flat{{1, 2}, {3, 4}, {5, 6}};
  wire::Basis2D b2;
  // Each pair travels as x and y only, which leaves z absent.
  Vorn::Basis2DToMessage(flat, &b2);
  EXPECT_TRUE(b2.IsInitialized());
  EXPECT_FALSE(b2.vectorb().has_z());
  Vorn::Basis2DRecord flatBack;
  Vorn::Basis2DFromMessage(b2, flatBack);
  EXPECT_EQ(flatBack.pairC, (Vorn::Pair2d{5, 6}));
  EXPECT_EQ(flatBack.pairA, (Vorn::Pair2d{1, 2}));
}

// CheckedImageSize succeeds only when the width is present, both dimensions are non-negative,
// their product fits and there are at least that many data bytes. The size it reports is width
// times height, not the data size.
TEST(ImageSize, RefusesNegativeOverflowingAndShortImages) {
  struct Case {
    const char* name;
    bool hasWidth;
    int32_t width;
    int32_t height;
    std::size_t dataSize;
    bool ok;
    std::size_t size;
  };
  const int32_t maxInt = std::numeric_limits<int32_t>::max();
  // 16 x 2 with 40 bytes gives 32. -16 x -1 is refused although its product, 16, is positive. 16 x
  // 2^28 = 2^32 overflows 32 bits.
  const Case cases[] = {
      {"640 x 240 with its bytes", true, 640, 240, 153600, true, 153600},
      {"more data than declared", true, 16, 2, 40, true, 32},
      {"empty image", true, 0, 0, 0, true, 0},
      {"data one byte short", true, 640, 240, 153599, false, 0},
      {"both negative: the product is positive", true, -16, -1, 64, false, 0},
      {"negative width", true, -16, 2, 64, false, 0},
      {"product beyond 32 bits", true, 16, 1 << 28, 64, false, 0},
      {"largest dimensions", true, maxInt, maxInt, 64, false, 0},
      {"no width", false, 0, 2, 64, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::Image image;
    if (c.hasWidth) image.set_width(c.width);
    image.set_height(c.height);
    image.set_data(std::string(c.dataSize, '\x01'));
    // 12345 marks the untouched state: on refusal the output must keep it.
    std::size_t size = 12345;
    EXPECT_EQ(Vorn::CheckedImageSize(image, &size), c.ok);
    EXPECT_EQ(size, c.ok ? c.size : 12345u);
  }
}

}  // namespace
