/*
 * Maps device points into and out of an interaction box's box-relative coordinates, one axis at a
 * time. Each handle reads an InteractionBoxImplementation through Box(). The default handle is
 * built from InvalidInteractionBox(), and the converting constructor owns a fresh copy. Normalize
 * and Denormalize check validity first, then apply the per-axis helpers, which compute in double
 * and narrow to float.
 */
#include "client/InteractionBox.h"

#include <ostream>

#include "client/internal/InteractionBoxImplementation.h"
#include "client/internal/InvalidObjects.h"

namespace Vorn {
namespace {

float NormalizeAxis(float p, float centre, float size, bool clamp) {
  // Shifts p so the box's low face is 0, then divides by size; e.g. centre 0, size 200 and p 50
  // give (50 + 100) / 200 = 0.75.
  const double n = (static_cast<double>(p) - centre + static_cast<double>(size) * 0.5) / size;
  float value = static_cast<float>(n);
  if (clamp) {
    // NaN fails the first test and becomes 0.
    if (!(value > 0.0f)) {
      value = 0.0f;
    } else if (!(value < 1.0f)) {
      value = 1.0f;
    }
  }
  return value;
}

float DenormalizeAxis(float q, float centre, float size) {
  // Inverse of NormalizeAxis: with centre 0 and size 200, q 0.75 gives 150 + (0 - 100) = 50.
  return static_cast<float>(static_cast<double>(q) * size + (static_cast<double>(centre) - size * 0.5));
}

}  // namespace

InteractionBox::InteractionBox() : Interface(InvalidInteractionBox()) {}

InteractionBox::InteractionBox(const InteractionBoxImplementation& implementation)
    : Interface(std::make_shared<InteractionBoxImplementation>(implementation)) {}

InteractionBox::~InteractionBox() = default;

const InteractionBoxImplementation* InteractionBox::Box() const {
  return static_cast<const InteractionBoxImplementation*>(GetImplementation());
}

Vector3 InteractionBox::Normalize(const Vector3& position, bool clamp) const {
  const InteractionBoxImplementation* box = Box();
  // The invalid box returns the zero vector before its zero sizes reach the division.
  if (!box->valid) return Vector3();
  return Vector3(NormalizeAxis(position.x, box->centre.x, box->size.x, clamp),
                 NormalizeAxis(position.y, box->centre.y, box->size.y, clamp),
                 NormalizeAxis(position.z, box->centre.z, box->size.z, clamp));
}

Vector3 InteractionBox::Denormalize(const Vector3& normalizedPosition) const {
  const InteractionBoxImplementation* box = Box();
  if (!box->valid) return Vector3();
  return Vector3(DenormalizeAxis(normalizedPosition.x, box->centre.x, box->size.x),
                 DenormalizeAxis(normalizedPosition.y, box->centre.y, box->size.y),
                 DenormalizeAxis(normalizedPosition.z, box->centre.z, box->size.z));
}

Vector3 InteractionBox::GetCenter() const { return Box()->centre; }
float InteractionBox::GetSizeX() const { return Box()->size.x; }
float InteractionBox::GetSizeY() const { return Box()->size.y; }
float InteractionBox::GetSizeZ() const { return Box()->size.z; }
bool InteractionBox::IsValid() const { return Box()->valid; }

std::string InteractionBox::ToString() const {
  const InteractionBoxImplementation* box = Box();
  if (!box->valid) return "Invalid Interaction Box";
  return "Interaction Box: " + box->centre.ToString() + " " + box->size.ToString();
}

bool InteractionBox::operator==(const InteractionBox& other) const {
  // Compares implementation pointers, so only copies of one handle compare equal; an invalid box
  // never equals anything, itself included.
  return GetImplementation() == other.GetImplementation() && Box()->valid;
}

bool InteractionBox::operator!=(const InteractionBox& other) const { return !(*this == other); }

std::ostream& operator<<(std::ostream& out, const InteractionBox& box) { return out << box.ToString(); }

}  // namespace Vorn
