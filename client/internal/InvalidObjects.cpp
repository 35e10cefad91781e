#include "client/internal/InvalidObjects.h"

#include "DataStructures/Vorn.pb.h"
#include "client/Device.h"
#include "client/Frame.h"
#include "client/Screen.h"
#include "client/internal/DeviceImplementation.h"
#include "client/internal/FrameImplementation.h"
#include "client/internal/ScreenImplementation.h"

// Every object here is allocated once and never freed: handles may be copied
// from them until the very end of the process, from any thread, and static
// destruction order would otherwise decide whether that is safe.

namespace Vorn {

const std::shared_ptr<FrameImplementation>& InvalidFrameImplementation() {
  static const auto* const implementation =
      new std::shared_ptr<FrameImplementation>(std::make_shared<FrameImplementation>());
  return *implementation;
}

const Frame& InvalidFrame() {
  // Made in the ordinary way, so it is populated once (which obtains the
  // local host's link controller).
  static const Frame* const frame = new Frame(InvalidFrameImplementation().get());
  return *frame;
}

const Hand& InvalidHand() {
  static const Hand* const hand = [] {
    InvalidFrame();
    Message::Hand wire;
    wire.set_id(-1);
    const auto* record = new HandImplementation(wire, InvalidFrameImplementation().get());
    return new Hand(record);
  }();
  return *hand;
}

const Pointable& InvalidPointable() {
  static const Pointable* const pointable = [] {
    InvalidFrame();
    return new Pointable(new PointableImplementation(-1, InvalidFrameImplementation().get()));
  }();
  return *pointable;
}

const Finger& InvalidFinger() {
  static const Finger* const finger = [] {
    InvalidFrame();
    return new Finger(new FingerImplementation(0, InvalidFrameImplementation().get()));
  }();
  return *finger;
}

const Tool& InvalidTool() {
  static const Tool* const tool = [] {
    InvalidFrame();
    return new Tool(new ToolImplementation(1, InvalidFrameImplementation().get()));
  }();
  return *tool;
}

const Gesture& InvalidGesture() {
  static const Gesture* const gesture = [] {
    InvalidFrame();
    return new Gesture(new GestureImplementation(InvalidFrameImplementation().get()));
  }();
  return *gesture;
}

const InteractionBox& InvalidInteractionBox() {
  static const InteractionBox* const box = new InteractionBox(InteractionBoxImplementation());
  return *box;
}

const Screen& InvalidScreen() {
  static const Screen* const screen = new Screen(ScreenImplementation());
  return *screen;
}

const Device& InvalidDevice() {
  static const Device* const device = new Device(DeviceImplementation::Invalid());
  return *device;
}

}  // namespace Vorn
