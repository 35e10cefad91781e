#ifndef CLIENT_IMAGEBUFFER_H
#define CLIENT_IMAGEBUFFER_H

#include <cstddef>
#include <cstdint>

namespace Vorn {

// The pixels of one camera image: width x height bytes, one byte per pixel,
// row after row. Empty while width or height is 0. The buffer owns its pixels
// and frees them when destroyed, unless they are borrowed (nothing in the
// library lends pixels).
//
// Not synchronised: a frame fills its buffers under its own lock and hands
// them out read-only afterwards (FrameInternal).
class ImageBuffer {
 public:
  ImageBuffer() = default;
  ~ImageBuffer();
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  const uint8_t* GetPixels() const { return pixels_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool IsBorrowed() const { return borrowed_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  // Gives the buffer `width` x `height` owned pixels: the present ones when
  // their size is `size` already, otherwise a new zero-filled block (the old
  // one is freed unless borrowed). `size` must equal width x height. False,
  // with the buffer unchanged, when the block cannot be allocated.
  bool Resize(int32_t width, int32_t height, std::size_t size);
  uint8_t* MutablePixels() { return pixels_; }

 private:
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool borrowed_ = false;
};

}  // namespace Vorn

#endif  // CLIENT_IMAGEBUFFER_H
