#ifndef TESTS_CLIENT_SUPPORT_LOCALLINKCONTROLLERFIXTURE_H
#define TESTS_CLIENT_SUPPORT_LOCALLINKCONTROLLERFIXTURE_H

#include <cstdint>
#include <utility>

#include <gtest/gtest.h>

#include "DataStructures/Vorn.pb.h"
#include "client/Frame.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/internal/testing/MakeFrame.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace VornTest {

// Gesture mask bits by client type code.
constexpr uint32_t kSwipeBit = 1u << 1;
constexpr uint32_t kCircleBit = 1u << 4;
constexpr uint32_t kScreenTapBit = 1u << 5;
constexpr uint32_t kKeyTapBit = 1u << 6;

// The local link controller lives for the whole process: every test starts
// and ends with gesture mask 0 and an empty history.
class LocalLinkControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static Vorn::LinkControllerTestPeer Peer() {
    return Vorn::LinkControllerTestPeer(Vorn::LinkController::Local());
  }
  static void SetMask(uint32_t mask) { Peer().SetGestureMask(mask); }
  static void Reset() {
    Peer().SetGestureMask(0);
    Peer().ClearHistory();
  }

  static Vorn::Frame Make(const Vorn::Tools::FrameMessageBuilder& builder) {
    Vorn::Message::Frame message = builder.Build();
    return Vorn::MakeFrame(std::move(message));
  }
  static Vorn::Frame Make(Vorn::Message::Frame message) { return Vorn::MakeFrame(std::move(message)); }
};

}  // namespace VornTest

#endif  // TESTS_CLIENT_SUPPORT_LOCALLINKCONTROLLERFIXTURE_H
