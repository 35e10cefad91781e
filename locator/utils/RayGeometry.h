#ifndef LOCATOR_UTILS_RAYGEOMETRY_H
#define LOCATOR_UTILS_RAYGEOMETRY_H

#include <Eigen/Core>

// Ray, line, plane and circle geometry in three dimensions.
//
// Ray tests take an origin o, a direction d and an in/out `best` distance.
// They return true and lower `best` to the hit parameter t (the hit point is
// o + t d) only for a hit with 0 < t < best; otherwise they return false and
// leave `best` as it was. Start with best = +infinity to accept any hit, and
// pass the same `best` to several tests to keep the nearest hit.
//
// "Unit" marks a direction that must have length 1 for the result to mean what
// it says. Planes are (a, b, c, d) for a x + b y + c z + d = 0.
// All functions are pure, thread-safe and never throw. Where a precondition is
// stated, breaking it gives non-finite numbers (IEEE division by zero), never a
// crash.

// Sphere: the nearer intersection in front of o, else the farther one (o
// inside the sphere). A ray that only touches the sphere misses. Unit d.
bool RaySphereHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                  const Eigen::Vector3d& centre, double radius, double& best);

// Disc of `radius` about `centre` in the plane with normal `normal`; the rim
// counts as inside. A ray parallel to the plane misses.
bool RayDiscHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                const Eigen::Vector3d& centre, double radius, const Eigen::Vector3d& normal,
                double& best);

// Plane through `point` with normal `normal`, hit from either side. A ray
// parallel to the plane misses.
bool RayPlaneHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                 const Eigen::Vector3d& point, const Eigen::Vector3d& normal, double& best);

// Axis-aligned box [box_min, box_max] by the slab test: the entry distance,
// or the exit distance when o is inside the box. A direction component of 0
// leaves that axis unconstrained when o lies within the slab (its faces
// included) and misses otherwise. A ray that only grazes an edge or corner
// (entry equal to exit) misses.
bool RayBoxHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
               const Eigen::Vector3d& box_min, const Eigen::Vector3d& box_max, double& best);

// Finite cylinder: axis through `centre` along unit `axis`, `radius`, and
// `length` centred on `centre` (ends open). Tests the entry point, then the
// exit point, each within length / 2 of the centre along the axis. A ray
// parallel to the axis, or one that passes at `radius` or more from the axis,
// misses. Unit d.
bool RayCylinderHit(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                    const Eigen::Vector3d& centre, const Eigen::Vector3d& axis, double radius,
                    double length, double& best);

// Signed distance along unit `axis` from `centre` to the ray point o + t d.
double CylinderAxialOffset(double t, const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                           const Eigen::Vector3d& centre, const Eigen::Vector3d& axis);

// Closest points of line A (through p1 and p2) and line B (through q1 and q2):
// on_a = p1 + sa (p2 - p1) and on_b = q1 + sb (q2 - q1). Returns false, writing
// nothing, when either pair of points is closer than 1e-5 or the lines are
// parallel (|dA|^2 |dB|^2 - (dA . dB)^2 below 1e-10, an absolute threshold).
bool ClosestPointsOfLines(const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                          const Eigen::Vector3d& q1, const Eigen::Vector3d& q2,
                          Eigen::Vector3d& on_a, Eigen::Vector3d& on_b, double& sa, double& sb);

// t = -(d . (p3 - p1)) / |d|^2 with d = p4 - p2. Returns false, writing
// nothing, when |d|^2 < 1e-10.
bool ClosestParamOnLine(const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                        const Eigen::Vector3d& p3, const Eigen::Vector3d& p4, double& t);

// The foot of p on the line through a and b. Requires a != b.
Eigen::Vector3d ProjectPointOnLine(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                   const Eigen::Vector3d& p);

// Distance from p to the half-line from o along unit d (o itself when p lies
// behind o), and its square.
double DistanceToHalfLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                          const Eigen::Vector3d& p);
double SquaredDistanceToHalfLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                                 const Eigen::Vector3d& p);

// Distance from p to the whole line through o along unit d, and its square.
double DistanceToLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                      const Eigen::Vector3d& p);
double SquaredDistanceToLine(const Eigen::Vector3d& o, const Eigen::Vector3d& d,
                             const Eigen::Vector3d& p);

// Distance from p to the line through a and b. Requires a != b.
double DistanceToLineThroughTwoPoints(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                      const Eigen::Vector3d& p);

// The midpoint of the foot of b on the line (a, d1) and the foot of a on the
// line (b, d2). Requires non-zero d1 and d2.
Eigen::Vector3d MidpointOfLineFeet(const Eigen::Vector3d& a, const Eigen::Vector3d& d1,
                                   const Eigen::Vector3d& b, const Eigen::Vector3d& d2);

// The circle in which the sphere (sphere_centre, radius) cuts the plane through
// plane_point with unit normal `normal`. Returns false, writing nothing, when
// they do not meet or only touch.
bool SpherePlaneCircle(const Eigen::Vector3d& plane_point, const Eigen::Vector3d& normal,
                       const Eigen::Vector3d& sphere_centre, double radius,
                       Eigen::Vector3d& circle_centre, double& circle_radius);

// (p - q) . n: the signed distance of p from the plane through q when n is unit.
double SignedPlaneDistance(const Eigen::Vector3d& p, const Eigen::Vector3d& n,
                           const Eigen::Vector3d& q);

// The plane through p with normal n: (n.x, n.y, n.z, -(n . p)).
void PlaneFromPointNormal(const Eigen::Vector3d& p, const Eigen::Vector3d& n,
                          Eigen::Vector4d& plane);

// The point of `plane` above (x, y), and the plane's normal (a, b, c) as
// stored. Requires c != 0 (a plane not parallel to the z axis).
void PlanePointAt(const Eigen::Vector4d& plane, double x, double y, Eigen::Vector3d& point,
                  Eigen::Vector3d& normal);

// The circle through three points: centre, radius and unit normal
// ((a - b) x (b - c), normalised). Returns false, writing nothing, when the
// points are (nearly) collinear: |(a - b) x (b - c)|^2 < 1e-10.
bool Circumcircle3D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                    double& radius, Eigen::Vector3d& centre, Eigen::Vector3d& normal);

// Two angles about the x axis, phi - alpha and phi + alpha, with
// phi = atan2(p.z, p.y), the direction of p seen along the x axis, and
// alpha = atan2(h, |(p.y, p.z)|): the directions of the two ends of a segment
// of half-length h across the line of sight at p's projection.
void TangentAngles(const Eigen::Vector3d& p, double h, double& angle1, double& angle2);

// n = b x a and angle = -asin(|n| / (|a| |b|)), in [-pi/2, 0]. The angle does
// not tell acute from obtuse. The sine is clamped to 1, so perpendicular
// vectors give exactly -pi/2; a zero vector gives n = 0 and angle 0.
void CrossAndAngle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, Eigen::Vector3d& n,
                   double& angle);

// Turns d within the plane perpendicular to w and scales it to length r:
// r (s normalised(w x d) - sqrt(1 - s^2) d / |d|) with s = |w| / (r |d|).
// r is a length (r >= 0). Returns the zero vector when r = 0, and d unchanged
// when d = 0, s > 1 or w x d = 0.
Eigen::Vector3d RotateTowardsOffset(const Eigen::Vector3d& d, const Eigen::Vector3d& w, double r);

// a + RotateTowardsOffset(a - b, (a - b) x (b - c), |2 (a - b) - (b - c)|).
Eigen::Vector3d ArcPointFromThreePoints(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                        const Eigen::Vector3d& c);

#endif  // LOCATOR_UTILS_RAYGEOMETRY_H
