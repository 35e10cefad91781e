/*
 * Wraps a ScreenImplementation record in a handle and forwards geometry, intersection and
 * projection queries to it. The default handle is built from InvalidScreen(), and the record
 * constructor owns a fresh copy. IntersectPointable reuses the ray intersection with the
 * pointable's tip and direction. ToString assembles a multi-line text from the record's id, corner
 * and axes.
 */
#include "client/Screen.h"

#include <memory>
#include <ostream>

#include "client/Pointable.h"
#include "client/internal/InvalidObjects.h"
#include "client/internal/ScreenImplementation.h"
#include "client/internal/TextForm.h"

namespace Vorn {

// Fails the build if Screen gains data members beyond its Interface base.
static_assert(sizeof(Screen) == sizeof(Interface), "handle classes add no data");

Screen::Screen() : Interface(InvalidScreen()) {}

Screen::Screen(const ScreenImplementation& record)
    : Interface(std::make_shared<ScreenImplementation>(record)) {}

Screen::~Screen() = default;

const ScreenImplementation* Screen::Record() const {
  return static_cast<const ScreenImplementation*>(GetImplementation());
}

int32_t Screen::GetId() const { return Record()->GetId(); }
Vector3 Screen::GetBottomLeftCorner() const { return Record()->GetBottomLeftCorner(); }
Vector3 Screen::GetHorizontalAxis() const { return Record()->GetHorizontalAxis(); }
Vector3 Screen::GetVerticalAxis() const { return Record()->GetVerticalAxis(); }
Vector3 Screen::GetNormal() const { return Record()->GetNormal(); }

Vector3 Screen::IntersectRay(const Vector3& origin, const Vector3& direction, bool normalize,
                             float clampRatio) const {
  return Record()->IntersectRay(origin, direction, normalize, clampRatio);
}

Vector3 Screen::IntersectPointable(const Pointable& pointable, bool normalize, float clampRatio) const {
  return Record()->IntersectRay(pointable.GetPosition(), pointable.GetDirection(), normalize, clampRatio);
}

Vector3 Screen::ProjectPoint(const Vector3& point, bool normalize, float clampRatio) const {
  return Record()->ProjectPoint(point, normalize, clampRatio);
}

float Screen::PlaneDistance(const Vector3& point) const { return Record()->PlaneDistance(point); }

int32_t Screen::GetPropertyA() const { return Record()->GetPropertyA(); }
int32_t Screen::GetPropertyB() const { return Record()->GetPropertyB(); }

bool Screen::IsValid() const { return Record()->IsValid(); }

std::string Screen::ToString() const {
  const ScreenImplementation* record = Record();
  // The invalid screen returns early, before IdText would format id -1.
  if (!record->IsValid()) return "Invalid Screen";
  std::string text = IdText("Screen", record->GetId());
  text += "\nBottom left corner: " + record->GetBottomLeftCorner().ToString();
  text += "\nHorizontal axis: " + record->GetHorizontalAxis().ToString();
  text += "\nVertical axis: " + record->GetVerticalAxis().ToString();
  // This final line feed ends the vertical axis line, so all four lines are terminated; the
  // invalid text has none.
  text += '\n';
  return text;
}

bool Screen::operator==(const Screen& other) const {
  // Compares record pointers, so separately built screens hold separate copies and compare unequal
  // even with identical fields.
  return GetImplementation() == other.GetImplementation() && Record()->IsValid();
}

bool Screen::operator!=(const Screen& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const Screen& screen) { return out << screen.ToString(); }

}  // namespace Vorn
