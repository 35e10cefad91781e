// A frame's internal data: the record lists converted once and cached, the
// profiling statistics, benchmark records of any data length, and the image
// buffers with their checks on the sizes the service declares.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/FrameInternal.h"
#include "client/internal/FrameImplementation.h"
#include "tests/client/support/LocalLinkControllerFixture.h"

namespace {

using Vorn::Frame;
using Vorn::FrameInternal;
using Vorn::ImageBuffer;
using Vorn::Tools::FrameMessageBuilder;
namespace wire = Vorn::Message;

using InternalData = VornTest::LocalLinkControllerTest;

// Marks an image built with no data at all: AddImage returns before mutable_data is touched,
// whereas 0 still creates an empty data field.
constexpr int kNoData = -1;

// An image with the given fields; data of `dataBytes` bytes (kNoData: none)
// counting up from `first`.
void AddImage(google::protobuf::RepeatedPtrField<wire::Image>* images, int32_t width, int32_t height,
              int dataBytes, int first = 0) {
  wire::Image* image = images->Add();
  image->set_width(width);
  image->set_height(height);
  if (dataBytes == kNoData) return;
  std::string* data = image->mutable_data();
  // Bytes run first, first+1, … (cast to char), so each position differs and a buffer copied from
  // the wrong offset would not compare equal.
  for (int i = 0; i < dataBytes; ++i) data->push_back(static_cast<char>(first + i));
}

bool SameBytes(const ImageBuffer& buffer, const std::string& data) {
  // One byte per pixel: the buffer's width × height is taken as its byte count, in size_t so that
  // 640 × 240 = 153600 cannot overflow an int product.
  const std::size_t size = static_cast<std::size_t>(buffer.GetWidth()) * static_cast<std::size_t>(buffer.GetHeight());
  // A null pixel pointer, or data shorter than width × height, counts as a mismatch; the size
  // check also keeps memcmp from reading past the string's end.
  return buffer.GetPixels() != nullptr && size <= data.size() && std::memcmp(buffer.GetPixels(), data.data(), size) == 0;
}

// The builder's record lists are compared field by field against the wire message they were built
// from, by index, so any reordering during conversion fails.
TEST_F(InternalData, RecordListsAreConvertedOnceInWireOrder) {
  FrameMessageBuilder builder(1);
  builder.InternalData(3, 7);
  const wire::Frame message = builder.Build();
  const FrameInternal frame(Make(builder));

  const std::vector<Vorn::PointInfoRecord>& infos = frame.GetPointInfos();
  ASSERT_EQ(infos.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(infos[static_cast<std::size_t>(i)].valueA, i);
    EXPECT_EQ(infos[static_cast<std::size_t>(i)].point.x, message.pointinfos(i).x());
  }
  // Equal addresses show a second call returns the same cached vector rather than converting the
  // wire lists again.
  EXPECT_EQ(&frame.GetPointInfos(), &infos) << "the cached sequence, not a new conversion";
  EXPECT_EQ(frame.GetPointInfos().data(), infos.data());

  ASSERT_EQ(frame.GetDetectedBones().size(), 3u);
  EXPECT_EQ(frame.GetDetectedBones()[2].valueC, 0);
  EXPECT_EQ(frame.GetDetectedBones()[2].measureA, 40.0);
  ASSERT_EQ(frame.GetSpheres().size(), 3u);
  EXPECT_EQ(frame.GetSpheres()[1].value, 1);
  EXPECT_EQ(frame.GetSpheres()[1].radius, static_cast<double>(message.spheres(1).radius()));
  ASSERT_EQ(frame.GetBlobPoints().size(), 3u);
  EXPECT_EQ(frame.GetBlobPoints()[2].value, 2);
  ASSERT_EQ(frame.GetBlobInfos().size(), 3u);
  EXPECT_EQ(frame.GetBlobInfos()[2].value, -2);
  EXPECT_EQ(frame.GetBlobInfos()[0].vectorD.y, static_cast<double>(message.blobinfos(0).vectord().y()));
  ASSERT_EQ(frame.GetIntValues().size(), 3u);
  EXPECT_EQ(frame.GetIntValues()[1], message.intvalues(1));
  ASSERT_EQ(frame.GetBenchmarks().size(), 3u);
  EXPECT_EQ(frame.GetBenchmarks()[0].intA, 7);

  const Vorn::Vector3d statistics = frame.GetProfilingStatistics();
  EXPECT_EQ(statistics.y, static_cast<double>(message.profilingstatistics().valueb()));

  // A frame without internal data answers with empty lists and zeros.
  const FrameInternal bare(Make(FrameMessageBuilder(2)));
  EXPECT_TRUE(bare.GetSpheres().empty());
  EXPECT_TRUE(bare.GetSpheres().empty());
  EXPECT_TRUE(bare.GetIntValues().empty());
  EXPECT_EQ(bare.GetProfilingStatistics().x, 0.0);
  // A default-constructed frame, with no message at all, also answers with an empty list.
  EXPECT_TRUE(FrameInternal().GetBenchmarks().empty());
}

TEST_F(InternalData, BenchmarkRecordsCopyAtMostTheirBytes) {
  const std::string full = Vorn::Tools::BenchmarkBytes(5);
  ASSERT_EQ(full.size(), 236u);
  FrameMessageBuilder builder(1);
  builder.frame().add_benchmarks()->set_data(full.substr(0, 100));
  // The second record's data is 64 bytes longer than the full record, so only the leading
  // sizeof(BenchmarkRecord) bytes may be copied and the trailing 0x7f bytes must be dropped.
  builder.frame().add_benchmarks()->set_data(full + std::string(64, '\x7f'));
  const FrameInternal frame(Make(builder));

  const std::vector<Vorn::BenchmarkRecord>& records = frame.GetBenchmarks();
  ASSERT_EQ(records.size(), 2u);
  const auto* shortRecord = reinterpret_cast<const unsigned char*>(&records[0]);
  EXPECT_EQ(std::memcmp(shortRecord, full.data(), 100), 0);
  // The short record got only 100 bytes, so every byte after them up to the record's size must be
  // zero, not left over from elsewhere.
  for (std::size_t i = 100; i < sizeof(Vorn::BenchmarkRecord); ++i) {
    ASSERT_EQ(shortRecord[i], 0u) << "byte " << i << " beyond the short data";
  }
  EXPECT_EQ(std::memcmp(&records[1], full.data(), sizeof(Vorn::BenchmarkRecord)), 0);
  EXPECT_EQ(records[1].intC, 640);
}

TEST_F(InternalData, ImageBuffersNeedTwoImagesAndClampTheIndex) {
  FrameMessageBuilder single(1);
  AddImage(single.frame().mutable_images(), 16, 2, 32);
  // With only one image in the list, both indices give an empty buffer, even index 0, whose image
  // is well formed (16 × 2 with 32 bytes).
  const FrameInternal one(Make(single));
  EXPECT_TRUE(one.GetImageBuffer(0).IsEmpty());
  EXPECT_TRUE(one.GetImageBuffer(1).IsEmpty());

  FrameMessageBuilder builder(2);
  builder.Images(640, 240).SecondImages(32, 3);
  const wire::Frame message = builder.Build();
  const FrameInternal frame(Make(builder));

  // An index above the last image is clamped to it: 5 gives the same buffer object as 1, and -3
  // (below) gives image 0.
  const ImageBuffer& high = frame.GetImageBuffer(5);
  EXPECT_EQ(&high, &frame.GetImageBuffer(1));
  EXPECT_EQ(high.GetWidth(), 640);
  EXPECT_EQ(high.GetHeight(), 240);
  EXPECT_TRUE(SameBytes(high, message.images(1).data()));
  // The buffer holds its own copy of the pixels rather than pointing into the message.
  EXPECT_FALSE(high.IsBorrowed());
  EXPECT_TRUE(SameBytes(frame.GetImageBuffer(-3), message.images(0).data()));
  EXPECT_TRUE(SameBytes(frame.GetSecondImageBuffer(1), message.secondimages(1).data()));
  EXPECT_NE(&frame.GetSecondImageBuffer(0), &frame.GetImageBuffer(0));
}

TEST_F(InternalData, DeclaredImageSizesAreCheckedBeforeAnyCopy) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t height;
    int dataBytes;
    bool message;  // the width error appears on the standard error stream
  };
  // Each case fails a size check: 100 is not a multiple of 16; a negative side; 16 × 4 = 64 bytes
  // declared against 63 given; 2^30 × 2^30 far exceeds 64 bytes.
  const Case cases[] = {
      {"width not a multiple of 16", 100, 2, 200, true},
      {"negative width", -16, 2, 64, false},
      {"negative height", 16, -2, 64, false},
      {"data shorter than declared", 16, 4, 63, false},
      {"product far beyond the data", 1 << 30, 1 << 30, 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameMessageBuilder builder(3);
    AddImage(builder.frame().mutable_images(), c.width, c.height, c.dataBytes);
    AddImage(builder.frame().mutable_images(), c.width, c.height, c.dataBytes);
    const FrameInternal frame(Make(builder));
    // Each call tries again and fails the same way.
    for (int call = 0; call < 2; ++call) {
      testing::internal::CaptureStderr();
      const ImageBuffer& buffer = frame.GetImageBuffer(0);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(buffer.IsEmpty());
      EXPECT_EQ(buffer.GetPixels(), nullptr) << "nothing allocated";
      // Only the width check prints; every other rejection is silent, so stderr must then be
      // exactly empty.
      EXPECT_EQ(err, c.message ? "FAST_IMAGE_ERROR 2020: Width must be multiple of 16\n" : "");
    }
  }
}

TEST_F(InternalData, AFailedFillLeavesTheBufferAsItWas) {
  wire::Frame images;
  // 16 × 2 = 32 pixels, so of the 40 data bytes (1 to 40) only the first 32 are copied.
  AddImage(images.mutable_images(), 16, 2, 40, 1);   // longer data: the first 32 bytes count
  AddImage(images.mutable_images(), 16, 4, 63);      // short
  AddImage(images.mutable_images(), 32, 2, kNoData);  // built locally without data
  images.add_images()->set_height(2);                // no width

  ImageBuffer buffer;
  ASSERT_TRUE(Vorn::FrameImplementation::FillImageBuffer(buffer, images.images(0)));
  EXPECT_TRUE(SameBytes(buffer, images.images(0).data()));
  const uint8_t* pixels = buffer.GetPixels();

  // 16 × 4 needs 64 bytes but only 63 are given; image 3 has a height but no width. Both are
  // refused.
  EXPECT_FALSE(Vorn::FrameImplementation::FillImageBuffer(buffer, images.images(1)));
  EXPECT_FALSE(Vorn::FrameImplementation::FillImageBuffer(buffer, images.images(3)));
  // After both failures the pixel pointer, height and contents are those of the first fill:
  // nothing was freed or reallocated.
  EXPECT_EQ(buffer.GetPixels(), pixels);
  EXPECT_EQ(buffer.GetHeight(), 2);
  EXPECT_TRUE(SameBytes(buffer, images.images(0).data()));

  // Without data the buffer takes the new size, with zeroed pixels, and
  // reports failure.
  EXPECT_FALSE(Vorn::FrameImplementation::FillImageBuffer(buffer, images.images(2)));
  EXPECT_EQ(buffer.GetWidth(), 32);
  EXPECT_EQ(buffer.GetHeight(), 2);
  // 32 × 2 = 64 pixels, all zero, because the image carries no data to copy.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(buffer.GetPixels()[i], 0) << i;
}

}  // namespace
