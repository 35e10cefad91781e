// The client's plain value types: the vector's text form and normalisation,
// and the defaults that the records promise.
#include <cmath>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "client/DeviceRecord.h"
#include "client/FrameInternalRecords.h"
#include "client/Matrix.h"
#include "client/Vector3.h"

namespace {

using Vorn::Vector3;

TEST(Vector3, TextFormUsesStreamDefaultsInTheClassicLocale) {
  struct Case {
    Vector3 v;
    const char* text;
  };
  // 1234567 printing as 1.23457e+06 shows the stream default of six significant digits. -0.0f
  // keeps its sign.
  const Case cases[] = {
      {Vector3(0, 0, 0), "(0, 0, 0)"},
      {Vector3(1, 2.5f, -3), "(1, 2.5, -3)"},
      {Vector3(0.5f, -1, 0.0000001f), "(0.5, -1, 1e-07)"},
      {Vector3(1234567.0f, 0.1f, -0.0f), "(1.23457e+06, 0.1, -0)"},
      {Vector3(INFINITY, -INFINITY, NAN), "(inf, -inf, nan)"},
  };

  // A global locale with a decimal comma and digit grouping must not leak in.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // If this facet leaked into ToString, 2.5 would print as 2,5 and large values could gain '.'
    // group separators.
    std::string do_grouping() const override { return "\3"; }
  };
  // The checks use EXPECT rather than ASSERT, so a failure still reaches the restore of the
  // previous global locale.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.ToString(), c.text);
  }
  std::locale::global(previous);
}

TEST(Vector3, NormalizedIsUnitLengthOrZero) {
  // The vector (3, 0, 4) has length 5, so it normalises to (0.6, 0, 0.8).
  const Vector3 n = Vector3(3, 0, 4).Normalized();
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);

  // A zero vector, a NaN component and a negative zero each normalise to an all-zero vector.
  for (const Vector3& degenerate : {Vector3(0, 0, 0), Vector3(NAN, 1, 1), Vector3(-0.0f, 0, 0)}) {
    const Vector3 z = degenerate.Normalized();
    EXPECT_EQ(z.x, 0.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
  }
  // Squares of these overflow float but not double.
  const Vector3 big = Vector3(3e30f, 0, 4e30f).Normalized();
  EXPECT_FLOAT_EQ(big.x, 0.6f);
  EXPECT_FLOAT_EQ(big.z, 0.8f);
  // And these underflow float.
  const Vector3 tiny = Vector3(0, 3e-30f, 4e-30f).Normalized();
  EXPECT_FLOAT_EQ(tiny.y, 0.6f);
}

TEST(ClientRecords, DefaultsAreThePromisedOnes) {
  const Vorn::Matrix identity;
  EXPECT_EQ(identity.xAxis.x, 1.0f);
  EXPECT_EQ(identity.yAxis.y, 1.0f);
  EXPECT_EQ(identity.zAxis.z, 1.0f);
  EXPECT_EQ(identity.xAxis.y + identity.origin.x + identity.origin.y + identity.origin.z, 0.0f);

  const Vorn::SphereRecord sphere;
  EXPECT_EQ(sphere.radius, 1.0);
  EXPECT_EQ(sphere.value, -1);

  const Vorn::DeviceRecord device;
  EXPECT_EQ(device.kind, -1);
  EXPECT_EQ(device.handle, 0);
  EXPECT_TRUE(device.text.empty());

  const Vorn::BenchmarkRecord benchmark;
  // Every byte of a default BenchmarkRecord, padding included, must be zero. ASSERT stops at the
  // first nonzero byte and names it.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&benchmark);
  for (std::size_t i = 0; i < sizeof benchmark; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
