#ifndef CLIENT_INTERNAL_FRAMEIMPLEMENTATION_H
#define CLIENT_INTERNAL_FRAMEIMPLEMENTATION_H

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "DataStructures/Vorn.pb.h"
#include "client/FrameInternalRecords.h"
#include "client/ImageBuffer.h"
#include "client/Interface.h"
#include "client/internal/GestureImplementation.h"
#include "client/internal/HandImplementation.h"
#include "client/internal/InteractionBoxImplementation.h"
#include "client/internal/PointableImplementation.h"

namespace Vorn {

class Frame;

// The data of one frame: the received frame message, taken over without a
// copy, and the child records built from it (fingers, tools, hands, the
// interaction box, the enabled gestures), plus caches filled on demand.
//
// Always owned by shared pointers: handles on its child records take a share
// of the whole frame through shared_from_this. The child records never move
// once populated (each sequence is sized before it is filled), because hands
// and handles keep plain pointers to them.
//
// Threads: Populate runs once, before the frame is published (the first Frame
// made on it runs it under cacheMutex_; a second one waits for it to finish).
// Afterwards the message and the child records are read-only, and every later
// Populate returns after one atomic load. The caches (internal records,
// image buffers, motion results of the frame and its hands) are filled under
// cacheMutex_ only; once a record sequence or image buffer is filled it is
// never changed again, so references to it may be read without the lock.
// Lock order: cacheMutex_ is a leaf; nothing else is locked while it is held.
class FrameImplementation : public Interface::Implementation,
                            public std::enable_shared_from_this<FrameImplementation> {
 public:
  // The invalid frame's implementation: an empty message whose id is -1.
  FrameImplementation();
  // Takes the received message over by swapping (no copy); `received` is left
  // empty. Nothing is built yet.
  explicit FrameImplementation(Message::Frame&& received);
  ~FrameImplementation() override;

  FrameImplementation(const FrameImplementation&) = delete;
  FrameImplementation& operator=(const FrameImplementation&) = delete;

  // Builds the child records, exactly once per implementation: pointables,
  // then hands, the interaction box and the gestures that the local host's
  // link controller enables. Concurrent callers wait for the first one. Takes
  // the registry lock inside LinkController::Local on the process's first
  // call only, before cacheMutex_.
  void Populate();

  const Message::Frame& GetMessage() const { return message_; }
  int64_t GetId() const { return message_.id(); }

  const std::vector<HandImplementation>& GetHands() const { return hands_; }
  const std::vector<FingerImplementation>& GetFingers() const { return fingers_; }
  const std::vector<ToolImplementation>& GetTools() const { return tools_; }
  const std::vector<GestureImplementation>& GetGestures() const { return gestures_; }
  const InteractionBoxImplementation* GetInteractionBox() const {
    return interactionBox_ ? &*interactionBox_ : nullptr;
  }

  // Lookups by id: the first record with the id, or null. FindPointable tries
  // the fingers first, then the tools.
  const HandImplementation* FindHand(int32_t id) const;
  const PointableImplementation* FindPointable(int32_t id) const;
  const FingerImplementation* FindFinger(int32_t id) const;
  const ToolImplementation* FindTool(int32_t id) const;
  const GestureImplementation* FindGesture(int32_t id) const;

  // The internal record caches, filled on first demand (see FrameInternal).
  const std::vector<BenchmarkRecord>& GetBenchmarks();
  const std::vector<int32_t>& GetIntValues();
  const std::vector<DetectedBoneRecord>& GetDetectedBones();
  const std::vector<SphereRecord>& GetSpheres();
  const std::vector<PointInfoRecord>& GetPointInfos();
  const std::vector<BlobPointRecord>& GetBlobPoints();
  const std::vector<BlobInfoRecord>& GetBlobInfos();
  // Buffer `index` (clamped to 0..1) of the first or second image list,
  // filled on demand when that list holds at least two images.
  const ImageBuffer& GetImageBuffer(int32_t index);
  const ImageBuffer& GetSecondImageBuffer(int32_t index);

  // Fills `buffer` from `image`. False, with the buffer unchanged, when the
  // width or height is absent or negative, when the width is not a multiple
  // of 16 (reported on the standard error stream), when the data holds fewer
  // than width x height bytes, or when the pixels cannot be allocated. An
  // image without data leaves the buffer sized and zero-filled, and false.
  // Otherwise copies the first width x height bytes and returns true.
  static bool FillImageBuffer(ImageBuffer& buffer, const Message::Image& image);

  // Translation, rotation and scale probability of the motion since `since`
  // (see MotionModel), cached by since's id for this frame's life: (0, 0, 0),
  // not cached, when either frame is invalid. The cache is looked up and
  // filled under CacheMutex(), which is not held while computing; of two
  // concurrent first computations the first stored wins.
  std::array<float, 3> ComputeMotionProbabilities(const Frame& since);

  // The lock of the caches above and of the motion caches (this frame's and
  // its hands'). A leaf lock.
  std::mutex& CacheMutex() const { return cacheMutex_; }
  // Motion results by since-frame id; guarded by CacheMutex().
  std::map<int64_t, std::array<float, 3>>& MotionCache() const { return motionCache_; }

 private:
  void PopulateOnce(uint32_t gestureMask);
  const ImageBuffer& ImageBufferOf(const google::protobuf::RepeatedPtrField<Message::Image>& images,
                                   std::array<ImageBuffer, 2>& buffers, int32_t index);

  Message::Frame message_;
  mutable std::map<int64_t, std::array<float, 3>> motionCache_;  // guarded by cacheMutex_
  std::vector<HandImplementation> hands_;
  std::vector<FingerImplementation> fingers_;
  std::vector<ToolImplementation> tools_;
  std::vector<GestureImplementation> gestures_;
  std::optional<InteractionBoxImplementation> interactionBox_;

  mutable std::mutex cacheMutex_;
  std::vector<BenchmarkRecord> benchmarks_;        // guarded by cacheMutex_ until filled
  std::vector<int32_t> intValues_;                 // likewise
  std::vector<DetectedBoneRecord> detectedBones_;  // likewise
  std::vector<SphereRecord> spheres_;              // likewise
  std::vector<PointInfoRecord> pointInfos_;        // likewise
  std::array<ImageBuffer, 2> imageBuffers_;        // likewise
  std::array<ImageBuffer, 2> secondImageBuffers_;  // likewise
  std::vector<BlobPointRecord> blobPoints_;        // likewise
  std::vector<BlobInfoRecord> blobInfos_;          // likewise

  // Set, with release, once population is complete; population runs under
  // cacheMutex_. A plain flag rather than std::call_once, whose completion
  // costs a futex wake system call on every frame.
  std::atomic<bool> populated_{false};
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_FRAMEIMPLEMENTATION_H
