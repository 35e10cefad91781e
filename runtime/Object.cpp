/*
 * Gives the virtual destructor a single out-of-line definition.
 */
#include "runtime/Object.h"

Object::~Object() = default;
