/*
 * Exposes a frame's internal measurements by forwarding each accessor to the implementation that
 * Impl() yields, which holds the converted caches, so these methods keep no state of their own.
 * Building from a Frame shares that frame's implementation, so the returned references stay valid
 * while any handle keeps it alive.
 */
#include "client/FrameInternal.h"

#include "DataStructures/MessageConverters.h"
#include "client/internal/FrameImplementation.h"

namespace Vorn {

FrameInternal::FrameInternal() = default;

FrameInternal::FrameInternal(const Frame& frame) : Frame(frame) {}

FrameInternal::~FrameInternal() = default;

Vector3d FrameInternal::GetProfilingStatistics() const {
  Vector3d statistics;
  // Not cached: each call reads the frame message again and converts its profiling statistics into
  // a fresh value.
  Vector3dFromMessage(Impl()->GetMessage().profilingstatistics(), statistics);
  return statistics;
}

const std::vector<BenchmarkRecord>& FrameInternal::GetBenchmarks() const { return Impl()->GetBenchmarks(); }
const std::vector<PointInfoRecord>& FrameInternal::GetPointInfos() const { return Impl()->GetPointInfos(); }
const std::vector<DetectedBoneRecord>& FrameInternal::GetDetectedBones() const {
  return Impl()->GetDetectedBones();
}
const std::vector<SphereRecord>& FrameInternal::GetSpheres() const { return Impl()->GetSpheres(); }
const std::vector<BlobPointRecord>& FrameInternal::GetBlobPoints() const { return Impl()->GetBlobPoints(); }
const std::vector<BlobInfoRecord>& FrameInternal::GetBlobInfos() const { return Impl()->GetBlobInfos(); }
const std::vector<int32_t>& FrameInternal::GetIntValues() const { return Impl()->GetIntValues(); }

// The index is passed through unchanged, so clamping and the retry on an unusable image happen in
// the implementation.
const ImageBuffer& FrameInternal::GetImageBuffer(int32_t index) const { return Impl()->GetImageBuffer(index); }

const ImageBuffer& FrameInternal::GetSecondImageBuffer(int32_t index) const {
  return Impl()->GetSecondImageBuffer(index);
}

}  // namespace Vorn
