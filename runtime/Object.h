#ifndef RUNTIME_OBJECT_H
#define RUNTIME_OBJECT_H

// Root class of the runtime. Objects that derive from it can be found by a
// context's member search (a run-time type test on every registered object)
// and are listed with their address in a context's member dump.
class Object {
 public:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object();
};

#endif  // RUNTIME_OBJECT_H
