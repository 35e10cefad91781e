/*
 * Frees the owned pixel block on destruction and reallocates it on resize only when the byte count
 * changes.
 */
#include "client/ImageBuffer.h"

#include <new>

namespace Vorn {

ImageBuffer::~ImageBuffer() {
  if (!borrowed_) delete[] pixels_;
}

bool ImageBuffer::Resize(int32_t width, int32_t height, std::size_t size) {
  const std::size_t current = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (pixels_ == nullptr || current != size) {
    // Zero-filled, so pixels that are never copied into read as 0.
    uint8_t* fresh = new (std::nothrow) uint8_t[size == 0 ? 1 : size]();
    // The old block is freed only after allocation succeeds, so a failure changes neither pixels
    // nor dimensions.
    if (fresh == nullptr) return false;
    if (!borrowed_) delete[] pixels_;
    pixels_ = fresh;
    borrowed_ = false;
  }
  width_ = width;
  height_ = height;
  return true;
}

}  // namespace Vorn
