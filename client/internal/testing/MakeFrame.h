#ifndef CLIENT_INTERNAL_TESTING_MAKEFRAME_H
#define CLIENT_INTERNAL_TESTING_MAKEFRAME_H

#include "DataStructures/Vorn.pb.h"
#include "client/Frame.h"

namespace Vorn {

// What the receiver does with a received frame message: moves it into a new
// shared frame implementation (the message is left empty) and makes the
// frame, which populates it with the local host's current gesture mask.
Frame MakeFrame(Message::Frame&& message);

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_TESTING_MAKEFRAME_H
