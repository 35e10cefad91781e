/*
 * Wraps a Gesture as a screen tap. The converting constructor hands the screen-tap type code to
 * Gesture. Each getter reads one field of the underlying gesture record or takes its first named
 * pointable.
 */
#include "client/ScreenTapGesture.h"

#include "client/internal/GestureCodes.h"
#include "client/internal/GestureImplementation.h"

namespace Vorn {

ScreenTapGesture::ScreenTapGesture() = default;

ScreenTapGesture::ScreenTapGesture(const Gesture& gesture) : Gesture(gesture, kGestureTypeScreenTap) {}

ScreenTapGesture::~ScreenTapGesture() = default;

Vector3 ScreenTapGesture::GetVectorB() const { return Record()->vectorB; }
Vector3 ScreenTapGesture::GetVectorA() const { return Record()->vectorA; }
float ScreenTapGesture::GetMeasureA() const { return Record()->measureA; }
Pointable ScreenTapGesture::GetPointable() const { return FirstPointable(); }

}  // namespace Vorn
