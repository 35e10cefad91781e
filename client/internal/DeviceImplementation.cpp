/*
 * Measures how far a point lies from the edge of a device's view region, using the record's view
 * angles, centre and range. BoundaryDistance returns zero for the invalid device and for points
 * beyond the range sphere. Otherwise it measures the distance to the point that
 * NearestBoundaryPoint picks among the two side faces and the sphere. Invalid builds the shared
 * invalid device once.
 */
#include "client/internal/DeviceImplementation.h"

#include <cmath>
#include <limits>
#include <string>

namespace Vorn {
namespace {

// Squared, so comparisons need no square root.
double SquaredDistance(const Vector3d& a, const Vector3d& b) {
  const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// 1 / tan(angle / 2): the slope of a side face. The tangent is taken in
// single precision, as the service does.
double FaceSlope(float viewAngle) { return static_cast<double>(1.0f / std::tan(viewAngle / 2.0f)); }

}  // namespace

DeviceImplementation::DeviceImplementation(const DeviceRecord& record) : record_(record), valid_(true) {}

DeviceImplementation::DeviceImplementation(const DeviceRecord& record, bool valid)
    : record_(record), valid_(valid) {}

DeviceImplementation::~DeviceImplementation() = default;

const DeviceImplementation& DeviceImplementation::Invalid() {
  // The lambda runs once, even when the first calls are concurrent, and the object is never
  // deleted, so the returned reference stays valid.
  static const DeviceImplementation* const invalid = [] {
    DeviceRecord record;
    record.handle = -1;
    record.text = std::string(1, '\xFF');
    record.kind = 1;
    return new DeviceImplementation(record, false);
  }();
  return *invalid;
}

float DeviceImplementation::BoundaryDistance(const Vector3& position) const {
  if (!valid_) return 0.0f;
  const Vector3d point{position.x, position.y, position.z};
  const double range = record_.range;
  // Compared squared: with range 200, a point 250 from the centre gives 62500 > 40000, hence 0.
  if (SquaredDistance(point, record_.centre) > range * range) return 0.0f;
  return static_cast<float>(std::sqrt(SquaredDistance(point, NearestBoundaryPoint(point))));
}

Vector3d DeviceImplementation::NearestBoundaryPoint(const Vector3d& p) const {
  const double kX = FaceSlope(record_.viewAngleX);
  // Projecting (|x|, y) onto the face direction (1, kX) gives the foot's x magnitude; for example,
  // kX = 1 and point (0, 2) give g = 1 and the foot (1, 1).
  const double g = (kX * p.y + std::fabs(p.x)) / (1.0 + kX * kX);
  const Vector3d faceX{p.x < 0.0 ? -g : g, kX * g, p.z};

  const double kZ = FaceSlope(record_.viewAngleZ);
  const double h = (kZ * p.y + std::fabs(p.z)) / (1.0 + kZ * kZ);
  const Vector3d faceZ{p.x, kZ * h, p.z < 0.0 ? -h : h};

  const Vector3d& c = record_.centre;
  const double fromCentre = std::sqrt(SquaredDistance(p, c));
  double dS = std::numeric_limits<double>::infinity();
  Vector3d sphere{};
  // At the centre no direction exists, so dS stays infinite and the sphere cannot win.
  if (fromCentre > 0.0) {
    const double range = record_.range;
    sphere = Vector3d{c.x + range * (p.x - c.x) / fromCentre, c.y + range * (p.y - c.y) / fromCentre,
                      c.z + range * (p.z - c.z) / fromCentre};
    dS = SquaredDistance(p, sphere);
  }

  const double dX = SquaredDistance(p, faceX);
  const double dZ = SquaredDistance(p, faceZ);
  if (dS < dX && dS < dZ) return sphere;
  if (dX < dZ) return faceX;
  return faceZ;
}

}  // namespace Vorn
