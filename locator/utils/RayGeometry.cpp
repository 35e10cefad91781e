/*
 * Ray intersection tests, closest-point and distance formulas for lines, and plane and circle
 * constructions, as standalone functions over Eigen vectors. The ray tests share Accept, so each
 * one lowers the caller's `best` only for a hit strictly between 0 and `best`, and a chain of
 * tests over one `best` keeps the nearest hit. The other functions keep no state and do not depend
 * on each other. Several of them return false before dividing by a squared length or a determinant
 * that lies below an absolute threshold.
 */
#include "locator/utils/RayGeometry.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Accepts t as the new best hit when it lies in (0, best). NaN never does.
bool Accept(double t, double& best) {
  // t = 0 (an origin on the surface) is not a hit, and a tie with `best` keeps the earlier hit.
  if (t > 0.0 && t < best) {
    best = t;
    return true;
  }
  return false;
}

}  // namespace

bool RaySphereHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                  const Eigen::Vector3d& centre, double radius, double& best) {
  const Eigen::Vector3d m = o - centre;
  const double b = m.dot(d);
  // With unit d the hit parameters solve t^2 + 2 b t + (|m|^2 - r^2) = 0, so t = -b ± sqrt(q); q =
  // 0 is the tangent case and is rejected along with misses.
  const double q = b * b - (m.dot(m) - radius * radius);
  if (q <= 0.0) return false;
  const double s = std::sqrt(q);
  // The farther root is tried only when the nearer one fails; e.g. a centre at o with radius 2
  // gives -2 and 2, and 2 is taken.
  return Accept(-b - s, best) || Accept(s - b, best);
}

bool RayDiscHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                const Eigen::Vector3d& centre, double radius, const Eigen::Vector3d& normal,
                double& best) {
  const double along = normal.dot(d);
  if (along == 0.0) return false;
  // From normal . (o + t d - centre) = 0; the range check comes first, so a hit beyond `best`
  // skips the radius test.
  const double t = -normal.dot(o - centre) / along;
  if (!(t > 0.0 && t < best)) return false;
  // A squared comparison avoids a sqrt; equality passes, so the rim counts as inside.
  if ((o + t * d - centre).squaredNorm() > radius * radius) return false;
  best = t;
  return true;
}

bool RayPlaneHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                 const Eigen::Vector3d& point, const Eigen::Vector3d& normal, double& best) {
  const double along = normal.dot(d);
  if (along == 0.0) return false;
  return Accept(-normal.dot(o - point) / along, best);
}

bool RayBoxHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
               const Eigen::Vector3d& box_min, const Eigen::Vector3d& box_max, double& best) {
  double near = -std::numeric_limits<double>::infinity();
  double far = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    if (d[axis] == 0.0) {
      // Parallel to this slab: (min - o) / 0 would be 0/0 for an origin on a
      // face. The slab either contains the whole ray or none of it.
      if (o[axis] < box_min[axis] || o[axis] > box_max[axis]) return false;
      continue;
    }
    // Slab entry and exit along this axis; the min and max below swap them for a negative
    // direction component.
    const double t1 = (box_min[axis] - o[axis]) / d[axis];
    const double t2 = (box_max[axis] - o[axis]) / d[axis];
    near = std::max(near, std::min(t1, t2));
    far = std::min(far, std::max(t1, t2));
  }
  // near is the latest entry and far the earliest exit over all axes; e.g. o = 0, d = (1, 0, 0)
  // and the box (1, -1, -1) to (3, 1, 1) give near 1, far 3 and a hit at 1.
  if (!(far > near)) return false;
  // With o inside the box, near is negative and rejected, so the exit far is taken.
  return Accept(near, best) || Accept(far, best);
}

bool RayCylinderHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                    const Eigen::Vector3d& centre, const Eigen::Vector3d& axis, double radius,
                    double length, double& best) {
  // n is perpendicular to both the ray and the axis; zero length means the ray is parallel to the
  // axis, and the negated test also rejects NaN.
  Eigen::Vector3d n = d.cross(axis);
  const double n_length = n.norm();
  if (!(n_length > 0.0)) return false;
  n /= n_length;
  const Eigen::Vector3d rc = o - centre;
  // The gap between the ray's line and the axis line is the component of o - centre along unit n.
  const double dist = std::fabs(n.dot(rc));
  if (radius <= dist) return false;

  // tc is the ray parameter at the point closest to the axis, by the skew-line formula with n
  // already normalised.
  const double tc = -n.dot(rc.cross(axis)) / n_length;
  const Eigen::Vector3d across = n.cross(axis).normalized();
  // d's part across the axis lies along `across`, so the half-chord sqrt(r^2 - dist^2) is covered
  // at rate |d . across| per unit t; fabs keeps tc - h the entry.
  const double h = std::fabs(std::sqrt(radius * radius - dist * dist) / d.dot(across));
  const auto within = [&](double t) {
    return t > 0.0 && t < best &&
           std::fabs(CylinderAxialOffset(t, o, d, centre, axis)) <= length / 2.0;
  };
  // Entry first; when it is behind o, outside the length or not below best, the exit is tried, so
  // a ray starting inside hits the wall on the way out.
  for (const double t : {tc - h, tc + h}) {
    if (within(t)) {
      best = t;
      return true;
    }
  }
  return false;
}

double CylinderAxialOffset(double t, const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                           const Eigen::Vector3d& centre, const Eigen::Vector3d& axis) {
  return (o + t * d - centre).dot(axis);
}

bool ClosestPointsOfLines(const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                          const Eigen::Vector3d& q1, const Eigen::Vector3d& q2,
                          Eigen::Vector3d& on_a, Eigen::Vector3d& on_b, double& sa, double& sb) {
  const Eigen::Vector3d da = p2 - p1;
  const Eigen::Vector3d db = q2 - q1;
  const double aa = da.squaredNorm();
  const double bb = db.squaredNorm();
  if (bb < 1e-10 || aa < 1e-10) return false;
  const double ab = da.dot(db);
  // The Gram determinant of the two directions, zero for parallel lines.
  const double den = aa * bb - ab * ab;
  if (std::fabs(den) < 1e-10) return false;
  const Eigen::Vector3d r = p1 - q1;
  const double rb = r.dot(db);
  // on_a - on_b = r + sa da - sb db must be perpendicular to db (which gives sb from sa) and to da
  // (which gives sa).
  sa = (rb * ab - bb * r.dot(da)) / den;
  sb = (ab * sa + rb) / bb;
  on_a = p1 + sa * da;
  on_b = q1 + sb * db;
  return true;
}

bool ClosestParamOnLine(const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                        const Eigen::Vector3d& p3, const Eigen::Vector3d& p4, double& t) {
  const Eigen::Vector3d d = p4 - p2;
  const double dd = d.squaredNorm();
  if (dd < 1e-10) return false;
  // Only the differences enter; e.g. d = (2, 0, 0) and p3 - p1 = (1, 0, 0) give t = -0.5.
  t = -d.dot(p3 - p1) / dd;
  return true;
}

Eigen::Vector3d ProjectPointOnLine(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                   const Eigen::Vector3d& p) {
  const Eigen::Vector3d ab = b - a;
  // Dividing by |ab|^2 lets ab have any non-zero length.
  return a + ab * (ab.dot(p - a) / ab.squaredNorm());
}

double DistanceToHalfLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                          const Eigen::Vector3d& p) {
  return std::sqrt(SquaredDistanceToHalfLine(o, d, p));
}

double SquaredDistanceToHalfLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                                 const Eigen::Vector3d& p) {
  const Eigen::Vector3d w = p - o;
  const double s = w.dot(d);
  // A point behind o (negative projection on d) is nearest to o itself; otherwise the foot o + s d
  // relies on unit d.
  if (s < 0.0) return w.squaredNorm();
  return (p - (o + s * d)).squaredNorm();
}

double DistanceToLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                      const Eigen::Vector3d& p) {
  return std::sqrt(SquaredDistanceToLine(o, d, p));
}

double SquaredDistanceToLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                             const Eigen::Vector3d& p) {
  // Unlike the half-line form, a negative projection still uses the foot, so points behind o
  // measure to the extended line.
  return (p - (o + d.dot(p - o) * d)).squaredNorm();
}

double DistanceToLineThroughTwoPoints(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                      const Eigen::Vector3d& p) {
  // Twice the triangle's area over its base gives the height; e.g. a = 0, b = (2, 0, 0), p = (1,
  // 1, 0): |(0, 0, 2)| / 2 = 1.
  return (p - a).cross(p - b).norm() / (b - a).norm();
}

Eigen::Vector3d MidpointOfLineFeet(const Eigen::Vector3d& a, const Eigen::Vector3d& d1,
                                   const Eigen::Vector3d& b, const Eigen::Vector3d& d2) {
  const Eigen::Vector3d ab = b - a;
  const Eigen::Vector3d foot_of_b = a + d1 * (ab.dot(d1) / d1.squaredNorm());
  // b + d2 ((a - b) . d2) / |d2|^2, written with ab, hence the minus sign.
  const Eigen::Vector3d foot_of_a = b - d2 * (ab.dot(d2) / d2.squaredNorm());
  return (foot_of_b + foot_of_a) / 2.0;
}

bool SpherePlaneCircle(const Eigen::Vector3d& plane_point, const Eigen::Vector3d& normal,
                       const Eigen::Vector3d& sphere_centre, double radius,
                       Eigen::Vector3d& circle_centre, double& circle_radius) {
  const double s = (sphere_centre - plane_point).dot(normal);
  // The negated test also rejects a NaN s, and |s| = radius (touching) is a miss; e.g. radius 5 at
  // distance 3 gives a circle of radius 4.
  if (!(std::fabs(s) < radius)) return false;
  circle_centre = sphere_centre - s * normal;
  circle_radius = std::sqrt(radius * radius - s * s);
  return true;
}

double SignedPlaneDistance(const Eigen::Vector3d& p, const Eigen::Vector3d& n,
                           const Eigen::Vector3d& q) {
  return (p - q).dot(n);
}

void PlaneFromPointNormal(const Eigen::Vector3d& p, const Eigen::Vector3d& n,
                          Eigen::Vector4d& plane) {
  // The last coefficient makes n . p + d = 0, so p lies on the plane.
  plane << n.x(), n.y(), n.z(), -n.dot(p);
}

void PlanePointAt(const Eigen::Vector4d& plane, double x, double y, Eigen::Vector3d& point,
                  Eigen::Vector3d& normal) {
  const double a = plane[0], b = plane[1], c = plane[2], d = plane[3];
  // Solves a x + b y + c z + d = 0 for z.
  point << x, y, (-d - a * x - b * y) / c;
  normal << a, b, c;
}

bool Circumcircle3D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                    double& radius, Eigen::Vector3d& centre, Eigen::Vector3d& normal) {
  const Eigen::Vector3d ab = a - b;
  const Eigen::Vector3d bc = b - c;
  const Eigen::Vector3d n = ab.cross(bc);
  // This check keeps the matrix below invertible: its determinant is n . (ab x bc) = |n|^2.
  if (n.squaredNorm() < 1e-10) return false;
  // Two perpendicular bisector planes and the plane of the three points.
  Eigen::Matrix3d m;
  m.row(0) = ab.transpose();
  m.row(1) = bc.transpose();
  m.row(2) = n.transpose();
  // |x - a| = |x - b| reduces to ab . x = ab . (a + b) / 2, likewise for b and c, and n . x = n .
  // b puts x in the points' plane.
  const Eigen::Vector3d rhs(ab.dot(a + b) / 2.0, bc.dot(b + c) / 2.0, n.dot(b));
  centre = m.inverse() * rhs;
  radius = (a - centre).norm();
  normal = n.normalized();
  return true;
}

void TangentAngles(const Eigen::Vector3d& p, double h, double& angle1, double& angle2) {
  // phi is measured in the y-z plane from +y towards +z; alpha is the half-angle under which
  // half-length h is seen from distance |(p.y, p.z)|.
  const double phi = std::atan2(p.z(), p.y());
  const double alpha = std::atan2(h, std::hypot(p.y(), p.z()));
  angle1 = phi - alpha;
  angle2 = phi + alpha;
}

void CrossAndAngle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, Eigen::Vector3d& n,
                   double& angle) {
  n = b.cross(a);
  const double lengths = a.norm() * b.norm();
  // A zero vector would make the quotient 0/0; n is already zero here.
  if (lengths == 0.0) {
    angle = 0.0;
    return;
  }
  // |b x a| and |a| |b| round separately; for perpendicular vectors the
  // quotient can exceed 1 by an ulp, where asin has no value.
  angle = -std::asin(std::min(n.norm() / lengths, 1.0));
}

Eigen::Vector3d RotateTowardsOffset(const Eigen::Vector3d& d, const Eigen::Vector3d& w, double r) {
  if (r == 0.0) return Eigen::Vector3d::Zero();
  const double d_length = d.norm();
  if (d_length == 0.0) return d;
  const double sine = w.norm() / (r * d_length);
  if (sine > 1.0) return d;
  const Eigen::Vector3d wd = w.cross(d);
  // isZero(0.0) tests for an exact zero vector, which has no direction to normalise.
  if (wd.isZero(0.0)) return d;
  // w x d is perpendicular to d, so the two unit terms are orthogonal and the result has length r;
  // e.g. r = 2, |d| = 1, |w| = 1 give s = 0.5 and 2 (0.5 e - 0.866 d/|d|), with e the unit w x d.
  return r * (sine * wd.normalized() - std::sqrt(1.0 - sine * sine) * d / d_length);
}

Eigen::Vector3d ArcPointFromThreePoints(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                        const Eigen::Vector3d& c) {
  const Eigen::Vector3d ab = a - b;
  const Eigen::Vector3d bc = b - c;
  // w is perpendicular to the plane of the three points and d lies in it, so the returned point
  // stays in that plane.
  return a + RotateTowardsOffset(ab, ab.cross(bc), (2.0 * ab - bc).norm());
}
