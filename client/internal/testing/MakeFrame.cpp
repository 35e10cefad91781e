/*
 * Builds a Frame from a received frame message the way the receiver does.
 */
#include "client/internal/testing/MakeFrame.h"

#include <memory>
#include <utility>

#include "client/internal/FrameImplementation.h"

namespace Vorn {

Frame MakeFrame(Message::Frame&& message) {
  auto implementation = std::make_shared<FrameImplementation>(std::move(message));
  return Frame(implementation.get());
}

}  // namespace Vorn
