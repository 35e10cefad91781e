#ifndef CLIENT_FRAMEINTERNAL_H
#define CLIENT_FRAMEINTERNAL_H

#include <cstdint>
#include <vector>

#include "client/Frame.h"
#include "client/FrameInternalRecords.h"
#include "client/ImageBuffer.h"
#include "client/Vector3d.h"

namespace Vorn {

// A frame seen with its internal measurements: profiling statistics, record
// lists and camera images, converted on first demand and cached in the frame.
// Adds no data to Frame.
//
// The references returned live as long as some handle keeps the frame alive.
//
// Threads: any thread may call these; the first call of each accessor fills
// its cache under the frame's own lock, later calls return it unchanged.
class FrameInternal : public Frame {
 public:
  // A copy of the invalid frame.
  FrameInternal();
  // A handle on the same frame.
  explicit FrameInternal(const Frame& frame);
  ~FrameInternal() override;

  // Computed on every call; zeros when the frame carries none.
  Vector3d GetProfilingStatistics() const;

  // Converted once, in the service's order; a frame without the list answers
  // with an empty list. A benchmark record copies at most the first 236 bytes
  // of its data and leaves the rest of the record zero.
  const std::vector<BenchmarkRecord>& GetBenchmarks() const;
  const std::vector<PointInfoRecord>& GetPointInfos() const;
  const std::vector<DetectedBoneRecord>& GetDetectedBones() const;
  const std::vector<SphereRecord>& GetSpheres() const;
  const std::vector<BlobPointRecord>& GetBlobPoints() const;
  const std::vector<BlobInfoRecord>& GetBlobInfos() const;
  const std::vector<int32_t>& GetIntValues() const;

  // The pixels of image `index` (clamped to 0..1) of the frame's first or
  // second image list. Filled on first demand when the list holds at least
  // two images; otherwise, and while the image cannot be used (a width that is
  // not a multiple of 16, which is reported on the standard error stream; a
  // negative size; fewer data bytes than width x height), the buffer stays
  // empty and the next call tries again.
  const ImageBuffer& GetImageBuffer(int32_t index) const;
  const ImageBuffer& GetSecondImageBuffer(int32_t index) const;
};

}  // namespace Vorn

#endif  // CLIENT_FRAMEINTERNAL_H
