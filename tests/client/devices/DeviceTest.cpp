// Devices: the boundary distance of the view region (side faces, range
// sphere, ties, signs, a moved centre), handles and their internal view, the
// invalid device, a device read from the wire, and the device list.
#include <cmath>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "DataStructures/MessageConverters.h"
#include "DataStructures/Vorn.pb.h"
#include "client/Device.h"
#include "client/DeviceInternal.h"
#include "client/DeviceList.h"
#include "client/internal/DeviceImplementation.h"
#include "client/internal/ListBaseImplementation.h"

namespace {

using Vorn::Device;
using Vorn::DeviceImplementation;
using Vorn::DeviceInternal;
using Vorn::DeviceRecord;
using Vorn::Vector3;
using Vorn::Vector3d;

// Only the angles, range and centre vary; the handle 77, text "device-1", kind 0 and flags A and C
// set are fixed, and the handle tests below check for exactly these values.
DeviceRecord Record(float angleX, float angleZ, float range, Vector3d centre = {}) {
  DeviceRecord record;
  record.handle = 77;
  record.text = "device-1";
  record.viewAngleX = angleX;
  record.viewAngleZ = angleZ;
  record.range = range;
  record.centre = centre;
  record.kind = 0;
  record.flagA = true;
  record.flagC = true;
  return record;
}

// Each case is checked twice: the float distance through the public Device, and the double nearest
// point through the implementation, both within 2e-4. In the tie case the distance 168.2942 equals
// 200·sin(1), and the expected nearest point lies off the x = 0 plane in z, which makes it the
// face Z point.
TEST(DeviceGeometry, BoundaryDistanceAndNearestBoundaryPoint) {
  struct Case {
    const char* name;
    DeviceRecord record;
    Vector3 point;
    float distance;
    Vector3d nearest;
  };
  const Case cases[] = {
      {"equally far from both faces: face Z wins the tie", Record(2, 2, 500), {0, 200, 0}, 168.2942f,
       {0, 58.38531, 90.92974}},
      {"near the range sphere", Record(2, 2, 500), {50, 490, 0}, 7.455586f, {50.75684, 497.4171, 0}},
      {"face X on the negative side", Record(1.5f, 2, 500), {-30, 100, -20}, 46.21321f, {-63.81369, 68.49928, -20}},
      {"face Z on the negative side", Record(2, 1.5f, 500), {5, 100, -40}, 38.89632f, {5, 73.48676, -68.46001}},
      {"the sphere moves with the centre, the faces do not", Record(2, 2, 500, {100, 0, 0}), {100, 400, 0}, 100.0f,
       {100, 500, 0}},
      {"inside the sphere, outside the pyramid: still a face distance", Record(2, 2, 500), {400, 50, 0}, 42.07355f,
       {400, 14.59633, 22.73244}},
  };
  // SCOPED_TRACE adds the case name to any failure, because the loop otherwise reports every case
  // at the same place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DeviceImplementation implementation(c.record);
    EXPECT_NEAR(Device(implementation).BoundaryDistance(c.point), c.distance, 2e-4f);
    // NearestBoundaryPoint takes a double vector, so the float test point is widened field by
    // field.
    const Vector3d q = implementation.NearestBoundaryPoint(Vector3d{c.point.x, c.point.y, c.point.z});
    EXPECT_NEAR(q.x, c.nearest.x, 2e-4);
    EXPECT_NEAR(q.y, c.nearest.y, 2e-4);
    EXPECT_NEAR(q.z, c.nearest.z, 2e-4);
  }
}

// The device has a range of 500, so both points at 600, above and below, lie outside the sphere
// and give zero rather than a negative distance.
TEST(DeviceGeometry, ZeroWhereThereIsNoDistance) {
  const Device device{DeviceImplementation(Record(2, 2, 500))};
  EXPECT_EQ(device.BoundaryDistance(Vector3(0, 600, 0)), 0.0f) << "outside the range sphere";
  EXPECT_EQ(device.BoundaryDistance(Vector3(0, -600, 0)), 0.0f);
  // At the centre the sphere offers no point; the faces meet there.
  const float atCentre = device.BoundaryDistance(Vector3(0, 0, 0));
  // Checking for NaN first shows a degenerate sphere candidate at the centre; the equality then
  // shows that the meeting faces give zero.
  EXPECT_FALSE(std::isnan(atCentre));
  EXPECT_EQ(atCentre, 0.0f);
  // A moved centre: its own point has no sphere candidate either.
  const Device moved{DeviceImplementation(Record(2, 2, 500, {0, 300, 0}))};
  // The point is the moved centre, so only the faces count: 252.4413 equals 300·sin(1), the same
  // rule as 168.2942 = 200·sin(1) in the tie case. The tolerance here is the looser 2e-3.
  EXPECT_NEAR(moved.BoundaryDistance(Vector3(0, 300, 0)), 252.4413f, 2e-3f);
}

TEST(DeviceHandles, ValidDevicesEqualityAndInternalView) {
  const DeviceImplementation implementation(Record(1.5f, 2, 480));
  const Device a(implementation);
  const Device b(implementation);
  const Device copy = a;
  EXPECT_TRUE(a.IsValid());
  EXPECT_EQ(a.ToString(), "Connected Device");
  std::ostringstream out;
  out << a;
  EXPECT_EQ(out.str(), "Connected Device");
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a != copy);
  // a and b both come from the same implementation object, yet they compare unequal; only a copied
  // handle, like copy, compares equal.
  EXPECT_FALSE(a == b) << "separately built handles hold different implementations";
  EXPECT_TRUE(a != b);
  EXPECT_EQ(a.GetViewAngleX(), 1.5f);
  EXPECT_EQ(a.GetViewAngleZ(), 2.0f);
  EXPECT_EQ(a.GetRange(), 480.0f);

  // The internal view exposes record fields that the public Device lacks, and GetFlagB is false
  // because Record never sets it.
  const DeviceInternal internal(a);
  EXPECT_TRUE(internal == a) << "the internal view shares the implementation";
  EXPECT_EQ(internal.GetHandle(), 77);
  EXPECT_EQ(internal.GetKind(), 0);
  EXPECT_TRUE(internal.GetFlagA());
  EXPECT_FALSE(internal.GetFlagB());
  EXPECT_TRUE(internal.GetRecord().flagC);
  EXPECT_EQ(internal.GetRecord().text, "device-1");
}

TEST(DeviceHandles, TheInvalidDevice) {
  const Device invalid;
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.ToString(), "Invalid Device");
  // The invalid device is unequal even to itself, so code cannot use == to detect invalid handles;
  // it must call IsValid.
  EXPECT_FALSE(invalid == invalid);
  EXPECT_TRUE(invalid != invalid);
  EXPECT_FALSE(Device() == Device());
  EXPECT_EQ(invalid.GetViewAngleX(), 0.0f);
  EXPECT_EQ(invalid.GetViewAngleZ(), 0.0f);
  EXPECT_EQ(invalid.GetRange(), 0.0f);
  EXPECT_EQ(invalid.BoundaryDistance(Vector3(0, 100, 0)), 0.0f);
  const DeviceInternal internal(invalid);
  EXPECT_EQ(internal.GetHandle(), -1);
  EXPECT_EQ(internal.GetKind(), 1);
  EXPECT_EQ(internal.GetRecord().text, std::string(1, '\xFF'));
  EXPECT_FALSE(internal.GetFlagA() || internal.GetFlagB() || internal.GetRecord().flagC);
}

// DeviceFromMessage fills the record from the wire message, and wire KindB comes out as kind 1.
TEST(DeviceHandles, FromTheWireTheAnglesKeepTheirAxes) {
  Vorn::Message::Device wire;
  wire.set_id(5);
  wire.set_text("abc");
  wire.set_viewanglex(1.5f);
  wire.set_viewanglez(2.0f);
  wire.set_range(500.0f);
  wire.set_kind(Vorn::Message::Device::KindB);
  DeviceRecord record;
  Vorn::DeviceFromMessage(wire, record);
  const Device device{DeviceImplementation(record)};
  EXPECT_EQ(device.GetViewAngleX(), 1.5f);
  EXPECT_EQ(device.GetViewAngleZ(), 2.0f);
  // Face X governs this point only with the narrower x angle.
  EXPECT_NEAR(device.BoundaryDistance(Vector3(-30, 100, -20)), 46.21321f, 2e-4f);
  EXPECT_EQ(DeviceInternal(device).GetKind(), 1);
}

TEST(DeviceListTest, PositionsAppendAndEmptiness) {
  Vorn::ListBaseImplementation<Device> elements;
  elements.elements.emplace_back(DeviceImplementation(Record(2, 2, 500)));
  Vorn::DeviceList list(std::move(elements));
  const Vorn::DeviceList before = list;
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_FALSE(list.IsEmpty());
  EXPECT_TRUE(list.GetAt(0).IsValid());
  EXPECT_FALSE(list.GetAt(1).IsValid());
  // Appending the list to itself doubles it to two entries. The earlier copy reports two as well,
  // so Append changes storage that copies share.
  list.Append(list);
  EXPECT_EQ(before.GetCount(), 2) << "copies of a list share its elements";
  EXPECT_EQ(list.GetAt(0), list.GetAt(1));
  EXPECT_TRUE(Vorn::DeviceList().IsEmpty());
}

}  // namespace
