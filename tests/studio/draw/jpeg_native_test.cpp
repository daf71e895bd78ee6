// The native contexts on their own, and the two ways the JPEG side stops the program.
#include <gtest/gtest.h>
#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "studio/draw/jpeg_bridge.h"
#include "studio/draw/jpeg_native_context.h"
#include "tests/kit/pictures.h"
#include "tests/sound/device/log_capture.h"

namespace {

// A byte source with a read position. calls counts the requests, which lets a test see that a
// failed context no longer asks for data.
struct Bytes {
  std::vector<uint8_t> data;
  size_t at = 0;
  uint32_t calls = 0;
};

// Hands out at most what is left and returns 0 at the end, so a short or empty answer is how the
// context learns that the stream is over.
int32_t ReadSome(void* user, uint8_t* buffer, uint32_t size) {
  auto* bytes = static_cast<Bytes*>(user);
  ++bytes->calls;
  const size_t n = std::min<size_t>(size, bytes->data.size() - bytes->at);
  std::memcpy(buffer, bytes->data.data() + bytes->at, n);
  bytes->at += n;
  return static_cast<int32_t>(n);
}

TEST(JpegContexts, AfterAnErrorEveryCallDoesNothing) {
  kvl::test::LogCapture log;
  kvl::jpeg::Context* context = kvl::jpeg::NewDecompressor(nullptr, nullptr);
  // Ten zero bytes do not begin like a JPEG, so reading the header is the call that fails.
  Bytes bytes{std::vector<uint8_t>(10, 0)};
  kvl::jpeg::SetReadSource(context, ReadSome, &bytes);
  EXPECT_EQ(kvl::jpeg::ReadHeader(context, true), 0);
  EXPECT_TRUE(kvl::jpeg::Failed(context));
  const uint32_t calls = bytes.calls;
  EXPECT_EQ(kvl::jpeg::StartDecompress(context, false), 0);
  EXPECT_EQ(kvl::jpeg::ReadHeader(context, true), 0);
  EXPECT_EQ(bytes.calls, calls);
  EXPECT_EQ(kvl::jpeg::GetDecodeInfo(context).imageWidth, 0u);
  EXPECT_FALSE(kvl::jpeg::Jump(context));  // no call runs
  kvl::jpeg::DeleteContext(context);
  kvl::jpeg::DeleteContext(nullptr);
}

TEST(JpegContexts, ACutStreamEndsInEndOfImageMarkers) {
  std::vector<kvl::kit::Rgba> pixels;
  // Uneven pixels at quality 100 make the compressed rows long, and the cut to two thirds leaves
  // the header whole.
  for (int i = 0; i < 16 * 16; ++i) pixels.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), 50, 255});
  Bytes bytes{kvl::kit::Jpeg(16, 16, false, pixels, 100)};
  bytes.data.resize(bytes.data.size() * 2 / 3);
  kvl::test::LogCapture log;
  kvl::jpeg::Context* context = kvl::jpeg::NewDecompressor(nullptr, nullptr);
  kvl::jpeg::SetReadSource(context, ReadSome, &bytes);
  ASSERT_EQ(kvl::jpeg::ReadHeader(context, true), 1);
  ASSERT_EQ(kvl::jpeg::StartDecompress(context, false), 1);
  std::vector<uint8_t> row(16 * 3);
  uint8_t* rows[1] = {row.data()};
  uint32_t read = 0;
  while (kvl::jpeg::GetDecodeInfo(context).outputScanline < 16 && kvl::jpeg::ReadScanlines(context, rows, 1) == 1) ++read;
  // The missing data costs a warning, not the picture: all 16 rows are still delivered and the
  // context is not marked failed.
  EXPECT_EQ(read, 16u);
  EXPECT_EQ(kvl::jpeg::FinishDecompress(context), 1);
  EXPECT_FALSE(kvl::jpeg::Failed(context));
  EXPECT_TRUE(log.Has("Premature end of JPEG file"));
  kvl::jpeg::DeleteContext(context);
}

using JpegDeathTest = testing::Test;

TEST_F(JpegDeathTest, AJumpToAForeignBufferStops) {
  // The threadsafe style starts the test program afresh for the child, so threads already running
  // here cannot disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static char buffer[200];
  EXPECT_DEATH(outbox_callee::JpegLongJmp(buffer, 1), "libjpeg: a jump to a buffer the port did not make");
}

TEST_F(JpegDeathTest, AnErrorOutsideACallStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child process, which dies inside it, so the context needs no deletion
  // here.
  EXPECT_DEATH(
      {
        kvl::jpeg::Context* context = kvl::jpeg::NewDecompressor(nullptr, nullptr);
        context->errors.msg_code = JERR_BAD_STATE;
        (*context->errors.error_exit)(context->Common());
      },
      "libjpeg: error outside of a call, stopping");
}

}  // namespace
