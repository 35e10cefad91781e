/*
 * Wraps a Gesture as a swipe. The converting constructor hands the swipe type code to Gesture.
 * Each getter reads one field of the underlying gesture record or takes the first pointable the
 * gesture names.
 */
#include "client/SwipeGesture.h"

#include "client/internal/GestureCodes.h"
#include "client/internal/GestureImplementation.h"

namespace Vorn {

SwipeGesture::SwipeGesture() = default;

SwipeGesture::SwipeGesture(const Gesture& gesture) : Gesture(gesture, kGestureTypeSwipe) {}

SwipeGesture::~SwipeGesture() = default;

Vector3 SwipeGesture::GetVectorC() const { return Record()->vectorC; }
Vector3 SwipeGesture::GetVectorB() const { return Record()->vectorB; }
Vector3 SwipeGesture::GetVectorA() const { return Record()->vectorA; }
float SwipeGesture::GetMeasureB() const { return Record()->measureB; }
Pointable SwipeGesture::GetPointable() const { return FirstPointable(); }

}  // namespace Vorn
