/*
 * Wraps a Gesture record as a circle gesture: the converting constructor passes the circle type
 * code to the Gesture base, and each getter reads one field of the shared record or returns its
 * first pointable.
 */
#include "client/CircleGesture.h"

#include "client/internal/GestureCodes.h"
#include "client/internal/GestureImplementation.h"

namespace Vorn {

CircleGesture::CircleGesture() = default;

CircleGesture::CircleGesture(const Gesture& gesture) : Gesture(gesture, kGestureTypeCircle) {}

CircleGesture::~CircleGesture() = default;

Pointable CircleGesture::GetPointable() const { return FirstPointable(); }
Vector3 CircleGesture::GetVectorB() const { return Record()->vectorB; }
Vector3 CircleGesture::GetVectorA() const { return Record()->vectorA; }
float CircleGesture::GetMeasureA() const { return Record()->measureA; }
float CircleGesture::GetMeasureB() const { return Record()->measureB; }

}  // namespace Vorn
