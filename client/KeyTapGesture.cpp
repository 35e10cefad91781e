/*
 * Wraps a gesture handle as a key tap, with the base constructor checking the type code, and
 * forwards each accessor to the gesture record or its first pointable.
 */
#include "client/KeyTapGesture.h"

#include "client/internal/GestureCodes.h"
#include "client/internal/GestureImplementation.h"

namespace Vorn {

KeyTapGesture::KeyTapGesture() = default;

KeyTapGesture::KeyTapGesture(const Gesture& gesture) : Gesture(gesture, kGestureTypeKeyTap) {}

KeyTapGesture::~KeyTapGesture() = default;

Vector3 KeyTapGesture::GetVectorB() const { return Record()->vectorB; }
Vector3 KeyTapGesture::GetVectorA() const { return Record()->vectorA; }
float KeyTapGesture::GetMeasureA() const { return Record()->measureA; }
Pointable KeyTapGesture::GetPointable() const { return FirstPointable(); }

}  // namespace Vorn
