#ifndef CLIENT_INTERNAL_INVALIDOBJECTS_H
#define CLIENT_INTERNAL_INVALIDOBJECTS_H

#include <memory>

namespace Vorn {

class Finger;
class FingerImplementation;
class Device;
class Frame;
class FrameImplementation;
class Gesture;
class Hand;
class InteractionBox;
class Pointable;
class Screen;
class Tool;

// The process-wide invalid objects: one invalid implementation and one
// invalid handle per element type, returned wherever a lookup finds nothing
// and copied by the handles' default constructors.
//
// Each is made on first use by a thread-safe one-time initialisation and is
// never destroyed (so no handle can outlive it at process exit). The invalid
// frame comes first: the invalid hand, pointables and gesture refer to it.
// Making the invalid frame populates it, which obtains the local host's link
// controller (Frame, LinkController).
//
// Threads: any thread. Nothing reached from a link controller's construction
// may ask for these (the registry lock is held then, and the invalid frame's
// initialisation takes it).

const std::shared_ptr<FrameImplementation>& InvalidFrameImplementation();
const Frame& InvalidFrame();
const Hand& InvalidHand();
const Pointable& InvalidPointable();
const Finger& InvalidFinger();
const Tool& InvalidTool();
const Gesture& InvalidGesture();
const InteractionBox& InvalidInteractionBox();
// The invalid screen and device need no frame: they are independent of the
// link controller and may be made anywhere.
const Screen& InvalidScreen();
const Device& InvalidDevice();

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_INVALIDOBJECTS_H
