// The instructions picture as the window gets it from the resources.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

namespace {

// The same path is opened through QResource to check its compression and through QFile to read its
// bytes.
const char* const kResource = ":/images/screen_calib_instructions.png";

// Scans columns fromX up to but not including toX over every row. Each pixel that passes the
// strong-red or strong-green thresholds adds its bool, 0 or 1, to the count.
int CountPixels(const QImage& image, int fromX, int toX, bool red) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = fromX; x < toX; ++x) {
      const QColor c = image.pixelColor(x, y);
      n += red ? (c.red() > 180 && c.green() < 90 && c.blue() < 90)
               : (c.green() > 130 && c.red() < 90 && c.blue() < 120);
    }
  return n;
}

TEST(InstructionsPicture, IsAnUncompressedEightBitRgbPngOfThreePanels) {
  QResource resource(kResource);
  ASSERT_TRUE(resource.isValid());
  // Requires the resource to be stored as is rather than compressed by the resource compiler.
  EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);

  QFile file(kResource);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  // Byte 24 is the bit depth and byte 25 the colour type. This follows from the PNG layout: an
  // 8-byte signature, then the IHDR length and type, then 4-byte width and height.
  ASSERT_GT(png.size(), 26);
  ASSERT_EQ(png.mid(1, 3), QByteArray("PNG"));
  ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
  EXPECT_EQ(static_cast<unsigned char>(png[24]), 8) << "bit depth";
  EXPECT_EQ(static_cast<unsigned char>(png[25]), 2) << "colour type RGB";

  const QImage image = QImage::fromData(png, "PNG");
  ASSERT_EQ(image.size(), QSize(1156, 413));
  // With a width of 1156, third is 385, so the panels span 0–385, 385–770 and 770–1156. The last
  // panel takes the leftover column.
  const int third = image.width() / 3;
  for (int panel = 0; panel < 3; ++panel) {
    const int from = panel * third;
    const int to = panel == 2 ? image.width() : from + third;
    // The first two panels must hold more than 100 red pixels and the third must not; for green it
    // is the reverse.
    EXPECT_EQ(CountPixels(image, from, to, true) > 100, panel < 2) << panel;
    EXPECT_EQ(CountPixels(image, from, to, false) > 100, panel == 2) << panel;
  }
}

TEST(InstructionsPicture, IsWhatTheGeneratorDraws) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString output = dir.filePath("picture.png");
  QProcess generator;
  // Runs the generator at the path the build defines, passing it the output file. It must finish
  // within 60 s and exit with code 0.
  generator.start(QStringLiteral(INSTRUCTIONS_PICTURE_GENERATOR), {output});
  ASSERT_TRUE(generator.waitForFinished(60000));
  ASSERT_EQ(generator.exitCode(), 0);
  const QImage drawn(output);
  const QImage committed(kResource);
  ASSERT_FALSE(drawn.isNull());
  // Both images are converted to RGB32 so the comparison is by pixels and not by stored format.
  EXPECT_EQ(drawn.convertToFormat(QImage::Format_RGB32),
            committed.convertToFormat(QImage::Format_RGB32))
      << "regenerate locator/images/screen_calib_instructions.png with the "
         "instructions-picture tool";
}

}  // namespace
