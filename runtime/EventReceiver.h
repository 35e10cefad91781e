#ifndef RUNTIME_EVENTRECEIVER_H
#define RUNTIME_EVENTRECEIVER_H

// Marker base of objects that receive events. A receiver added to a context is
// handed to the event managers of that context and of all its ancestors.
class EventReceiver {
 public:
  virtual ~EventReceiver() = default;
};

#endif  // RUNTIME_EVENTRECEIVER_H
