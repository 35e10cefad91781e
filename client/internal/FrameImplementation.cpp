#include "client/internal/FrameImplementation.h"

#include <cstring>
#include <iostream>
#include <utility>

#include "DataStructures/MessageConverters.h"
#include "client/internal/GestureCodes.h"
#include "client/internal/LinkController.h"
#include "client/internal/MotionModel.h"

namespace Vorn {
namespace {

// Converts a wire list into its cached record sequence on first demand. A
// sequence that has storage is filled already and is returned unchanged; a
// wire list that is empty converts to an empty sequence on every call.
template <class Record, class WireList, class Convert>
const std::vector<Record>& FillOnce(std::mutex& mutex, std::vector<Record>& cache,
                                    const WireList& wire, Convert convert) {
  std::lock_guard<std::mutex> lock(mutex);
  if (cache.capacity() == 0) {
    cache.reserve(static_cast<std::size_t>(wire.size()));
    for (const auto& element : wire) {
      cache.emplace_back();
      convert(element, cache.back());
    }
  }
  return cache;
}

}  // namespace

FrameImplementation::FrameImplementation() { message_.set_id(-1); }

FrameImplementation::FrameImplementation(Message::Frame&& received) { message_.Swap(&received); }

FrameImplementation::~FrameImplementation() = default;

void FrameImplementation::Populate() {
  if (populated_.load(std::memory_order_acquire)) return;
  // The local host's mask decides, whichever host delivered the frame. Read
  // before the lock, so that cacheMutex_ stays a leaf: the process's first
  // read makes the local host's link controller under the registry lock.
  const uint32_t mask = LinkController::Local().GetGestureMask();
  std::lock_guard<std::mutex> lock(cacheMutex_);
  if (populated_.load(std::memory_order_relaxed)) return;
  PopulateOnce(mask);
  populated_.store(true, std::memory_order_release);
}

void FrameImplementation::PopulateOnce(uint32_t gestureMask) {
  // Start clean: a population that failed part-way (allocation) runs again.
  fingers_.clear();
  tools_.clear();
  hands_.clear();
  gestures_.clear();
  interactionBox_.reset();

  // Pointables first: hands keep pointers into the finger and tool records,
  // which never move because each sequence is sized before it is filled (to
  // its exact count: a frame without tools allocates none).
  std::size_t toolCount = 0;
  for (const Message::Pointable& pointable : message_.pointables()) {
    if (pointable.kind() == Message::Pointable::ToolKind) ++toolCount;
  }
  fingers_.reserve(static_cast<std::size_t>(message_.pointables_size()) - toolCount);
  tools_.reserve(toolCount);
  for (const Message::Pointable& pointable : message_.pointables()) {
    if (pointable.kind() == Message::Pointable::ToolKind) {
      tools_.emplace_back(pointable, this);
    } else {
      fingers_.emplace_back(pointable, this);
    }
  }

  hands_.reserve(static_cast<std::size_t>(message_.hands_size()));
  for (const Message::Hand& hand : message_.hands()) hands_.emplace_back(hand, this);

  if (message_.has_interactionboxcenter() && message_.has_interactionboxsize()) {
    Vector3 centre;
    Vector3 size;
    Vector3FromMessage(message_.interactionboxcenter(), centre);
    Vector3FromMessage(message_.interactionboxsize(), size);
    interactionBox_.emplace(centre, size);
  }

  if (gestureMask != 0) {
    gestures_.reserve(static_cast<std::size_t>(message_.gestures_size()));
    for (const Message::Gesture& gesture : message_.gestures()) {
      if (GestureEnabled(gestureMask, GestureTypeFromWire(gesture.type()))) gestures_.emplace_back(gesture, this);
    }
  }
}

const HandImplementation* FrameImplementation::FindHand(int32_t id) const {
  for (const HandImplementation& hand : hands_) {
    if (hand.id == id) return &hand;
  }
  return nullptr;
}

const FingerImplementation* FrameImplementation::FindFinger(int32_t id) const {
  for (const FingerImplementation& finger : fingers_) {
    if (finger.id == id) return &finger;
  }
  return nullptr;
}

const ToolImplementation* FrameImplementation::FindTool(int32_t id) const {
  for (const ToolImplementation& tool : tools_) {
    if (tool.id == id) return &tool;
  }
  return nullptr;
}

const PointableImplementation* FrameImplementation::FindPointable(int32_t id) const {
  if (const FingerImplementation* finger = FindFinger(id)) return finger;
  return FindTool(id);
}

const GestureImplementation* FrameImplementation::FindGesture(int32_t id) const {
  for (const GestureImplementation& gesture : gestures_) {
    if (gesture.id == id) return &gesture;
  }
  return nullptr;
}

const std::vector<BenchmarkRecord>& FrameImplementation::GetBenchmarks() {
  return FillOnce(cacheMutex_, benchmarks_, message_.benchmarks(),
                  [](const Message::Benchmark& w, BenchmarkRecord& r) { BenchmarkFromMessage(w, r); });
}

const std::vector<int32_t>& FrameImplementation::GetIntValues() {
  return FillOnce(cacheMutex_, intValues_, message_.intvalues(),
                  [](int32_t w, int32_t& r) { r = w; });
}

const std::vector<DetectedBoneRecord>& FrameImplementation::GetDetectedBones() {
  return FillOnce(cacheMutex_, detectedBones_, message_.detectedbones(),
                  [](const Message::DetectedBone& w, DetectedBoneRecord& r) { DetectedBoneFromMessage(w, r); });
}

const std::vector<SphereRecord>& FrameImplementation::GetSpheres() {
  return FillOnce(cacheMutex_, spheres_, message_.spheres(),
                  [](const Message::Sphere& w, SphereRecord& r) { SphereFromMessage(w, r); });
}

const std::vector<PointInfoRecord>& FrameImplementation::GetPointInfos() {
  return FillOnce(cacheMutex_, pointInfos_, message_.pointinfos(),
                  [](const Message::PointInfo& w, PointInfoRecord& r) { PointInfoFromMessage(w, r); });
}

const std::vector<BlobPointRecord>& FrameImplementation::GetBlobPoints() {
  return FillOnce(cacheMutex_, blobPoints_, message_.blobpoints(),
                  [](const Message::BlobPoint& w, BlobPointRecord& r) { BlobPointFromMessage(w, r); });
}

const std::vector<BlobInfoRecord>& FrameImplementation::GetBlobInfos() {
  return FillOnce(cacheMutex_, blobInfos_, message_.blobinfos(),
                  [](const Message::BlobInfo& w, BlobInfoRecord& r) { BlobInfoFromMessage(w, r); });
}

const ImageBuffer& FrameImplementation::GetImageBuffer(int32_t index) {
  return ImageBufferOf(message_.images(), imageBuffers_, index);
}

const ImageBuffer& FrameImplementation::GetSecondImageBuffer(int32_t index) {
  return ImageBufferOf(message_.secondimages(), secondImageBuffers_, index);
}

const ImageBuffer& FrameImplementation::ImageBufferOf(
    const google::protobuf::RepeatedPtrField<Message::Image>& images,
    std::array<ImageBuffer, 2>& buffers, int32_t index) {
  const int32_t slot = index < 0 ? 0 : (index > 1 ? 1 : index);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  ImageBuffer& buffer = buffers[static_cast<std::size_t>(slot)];
  // A single image fills nothing; a failed fill is tried again next time.
  if (buffer.IsEmpty() && images.size() > 1) FillImageBuffer(buffer, images.Get(slot));
  return buffer;
}

bool FrameImplementation::FillImageBuffer(ImageBuffer& buffer, const Message::Image& image) {
  if (!image.has_width() || !image.has_height()) return false;
  const int32_t width = image.width();
  const int32_t height = image.height();
  if (width % 16 != 0) {
    std::cerr << "FAST_IMAGE_ERROR 2020: Width must be multiple of 16" << std::endl;
    return false;
  }
  // Sizes come from the service: refuse negative ones and data shorter than
  // they declare before anything is allocated or copied.
  if (width < 0 || height < 0) return false;
  std::size_t size = 0;
  if (image.has_data()) {
    if (!CheckedImageSize(image, &size)) return false;
  } else {
    size = static_cast<std::size_t>(static_cast<int64_t>(width) * static_cast<int64_t>(height));
  }
  if (!buffer.Resize(width, height, size)) return false;
  // Only a locally built image can lack data; it leaves the zeroed pixels.
  if (!image.has_data()) return false;
  if (size != 0) std::memcpy(buffer.MutablePixels(), image.data().data(), size);
  return true;
}

std::array<float, 3> FrameImplementation::ComputeMotionProbabilities(const Frame& since) {
  if (GetId() == -1 || since.GetId() == -1) return {};
  const int64_t key = since.GetId();
  {
    std::lock_guard<std::mutex> lock(cacheMutex_);
    const auto found = motionCache_.find(key);
    if (found != motionCache_.end()) return found->second;
  }
  // Computed without the cache lock: the walk takes the history lock and
  // reads other frames.
  const std::array<float, 3> computed = ComputeFrameMotionProbabilities(Frame(this), since);
  std::lock_guard<std::mutex> lock(cacheMutex_);
  return motionCache_.emplace(key, computed).first->second;
}

}  // namespace Vorn
