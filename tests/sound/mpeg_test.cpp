// The MPEG audio layer I and II decoder against streams the kit encodes and packs, compared with
// libavcodec's own decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/CMpegBase.h"
#include "tests/kit/sound_banks.h"
#include "tests/sound/device/log_capture.h"

namespace {

using kvl::kit::DecodeWithLibav;
using kvl::kit::EncodeMp2;
using kvl::kit::EncodeMp2Twolame;
using kvl::kit::Layer1Frames;
using kvl::kit::Tone;

std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& stream, CMpegBase& d) {
  EXPECT_EQ(d.Open(stream.data(), static_cast<uint32_t>(stream.size())), 0);
  std::vector<int16_t> out(d.OutputLength() / 2 + 4096);
  const uint32_t got = d.Read(out.data(), static_cast<uint32_t>(out.size() * 2));
  out.resize(got / 2);
  return out;
}

TEST(MpegDecoder, HeadersAndStreamLengths) {
  const struct {
    uint32_t header;
    int layer, channels, sbLimit;
    uint32_t rate, kbps, frame, bytesPerFrame;
  } rows[] = {
      {0xFFFD8000u, 2, 2, 27, 44100, 128, 417, 4608},  // MPEG-1 layer II, stereo
      {0xFFFDA000u, 2, 2, 30, 44100, 192, 626, 4608},  // 96 kbit/s a channel: the 30-sub-band table
      {0xFFF580C0u, 2, 1, 30, 22050, 64, 417, 2304},   // MPEG-2 layer II, single channel
      {0xFFFF2AC0u, 1, 1, 0, 32000, 64, 100, 768},     // layer I, padded
      {0xFFFD1400u, 2, 2, 8, 48000, 32, 96, 4608},     // the 8-sub-band table
      {0xFFFD1800u, 2, 2, 12, 32000, 32, 144, 4608},   // the 12-sub-band table
  };
  for (const auto& r : rows) {
    CMpegBase d;
    ASSERT_EQ(d.Open(r.header, 100000), 0) << std::hex << r.header;
    EXPECT_EQ(d.Layer(), r.layer);
    EXPECT_EQ(d.Channels(), r.channels);
    EXPECT_EQ(d.SampleRate(), r.rate);
    EXPECT_EQ(d.BitRate(), r.kbps);
    EXPECT_EQ(d.FrameLength(), r.frame) << std::hex << r.header;
    EXPECT_EQ(d.BytesPerFrame(), r.bytesPerFrame);
    if (r.sbLimit) {
      EXPECT_EQ(d.SubBandLimit(), r.sbLimit) << std::hex << r.header;
    }
  }
  const uint32_t refused[] = {0xFFE00000u, 0xFFFD0000u, 0xFFFDF000u, 0xFFF90000u, 0x12345678u};
  for (uint32_t h : refused) {
    CMpegBase d;
    EXPECT_EQ(d.Open(h, 1000), -1) << std::hex << h;
  }
  uint32_t largest = 0;
  for (uint32_t fields = 0; fields < 0x800; ++fields) {  // version, layer, protection, rate, frequency, padding
    CMpegBase d;
    if (d.ProcessHeader(0xFFF00000u | fields << 9) == 0) largest = std::max(largest, d.FrameLength());
  }
  EXPECT_EQ(largest, CMpegBase::kMaxFrameBytes) << "the file player's frame area holds every accepted frame";
  const struct {
    uint32_t size, frames;
  } lengths[] = {{4180, 10}, {4170, 9}};
  for (const auto& l : lengths) {
    CMpegBase d;
    ASSERT_EQ(d.Open(0xFFFD8000u, l.size), 0);
    EXPECT_EQ(d.FrameCount(), l.frames) << l.size;
    EXPECT_EQ(d.OutputLength(), l.frames * 4608) << l.size;
  }
}

// Layer II of both MPEG versions, and hand-packed layer I, against libavcodec within 2 LSB.
TEST(MpegDecoder, MatchesLibavcodec) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    bool layer1;
  };
  const Case cases[] = {
      {"MPEG-1 44.1 kHz stereo 128", EncodeMp2(Tone(44100, 2, 1152 * 6), 44100, 2, 128), false},
      {"MPEG-1 44.1 kHz stereo 192 (30 sub-bands)", EncodeMp2(Tone(44100, 2, 1152 * 4), 44100, 2, 192), false},
      {"MPEG-1 44.1 kHz mono 96 (30 sub-bands)", EncodeMp2(Tone(44100, 1, 1152 * 4), 44100, 1, 96), false},
      {"MPEG-1 48 kHz mono 192", EncodeMp2(Tone(48000, 1, 1152 * 4), 48000, 1, 192), false},
      {"MPEG-1 48 kHz stereo 384", EncodeMp2(Tone(48000, 2, 1152 * 4), 48000, 2, 384), false},
      {"MPEG-1 32 kHz stereo 320 (30 sub-bands)", EncodeMp2(Tone(32000, 2, 1152 * 4), 32000, 2, 320), false},
      {"MPEG-1 32 kHz stereo 64", EncodeMp2(Tone(32000, 2, 1152 * 4), 32000, 2, 64), false},
      {"MPEG-2 22.05 kHz mono 64", EncodeMp2(Tone(22050, 1, 1152 * 6), 22050, 1, 64), false},
      {"layer I mono", Layer1Frames(6, 1, true), true},
      {"layer I stereo", Layer1Frames(6, 2, false), true},
  };
  for (const Case& c : cases) {
    CMpegBase d;
    const std::vector<int16_t> ours = DecodeAll(c.stream, d);
    const std::vector<int16_t> theirs = DecodeWithLibav(c.stream, c.layer1);
    ASSERT_FALSE(theirs.empty()) << c.what;
    ASSERT_EQ(ours.size(), theirs.size()) << c.what;
    int worst = 0;
    bool audible = false;
    for (size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - theirs[i]));
      audible |= std::abs(ours[i]) > 1000;
    }
    EXPECT_LE(worst, 2) << c.what;
    EXPECT_TRUE(audible) << c.what;
  }
}

// A tone with noise over the whole band in each channel: at a low rate the encoder must share the
// upper sub-bands of joint stereo.
std::vector<int16_t> Busy(uint32_t rate, uint32_t frames) {
  std::vector<int16_t> pcm = Tone(rate, 2, frames);
  uint32_t seed = 12345;
  for (int16_t& sample : pcm) {
    seed = seed * 1664525u + 1013904223u;
    sample = static_cast<int16_t>(sample / 2 + static_cast<int16_t>(seed >> 16) / 6);
  }
  return pcm;
}

struct FrameFields {
  int frames = 0, protectedFrames = 0, jointFrames = 0, narrowBound = 0;
};

FrameFields Fields(const std::vector<uint8_t>& stream) {
  FrameFields fields;
  for (size_t at = 0; at + 4 <= stream.size();) {
    CMpegBase d;
    const uint32_t h = static_cast<uint32_t>(stream[at]) << 24 | stream[at + 1] << 16 | stream[at + 2] << 8 | stream[at + 3];
    if (d.ProcessHeader(h) != 0) break;
    ++fields.frames;
    fields.protectedFrames += ((h >> 16) & 1) == 0;
    const int mode = (h >> 6) & 3;
    fields.jointFrames += mode == 1;
    fields.narrowBound += mode == 1 && ((h >> 4) & 3) < 3;
    at += d.FrameLength();
  }
  return fields;
}

// Streams of a reference encoder with what the kit's own encoder never writes: joint stereo, whose
// upper sub-bands share one allocation and one set of samples, and a CRC word after each header.
TEST(MpegDecoder, JointStereoAndProtectedStreamsMatchLibavcodec) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    bool joint, crc;
  };
  const Case cases[] = {
      {"joint stereo 44.1 kHz 96", EncodeMp2Twolame(Busy(44100, 1152 * 8), 44100, 2, 96, {true, false}), true, false},
      {"joint stereo 32 kHz 64", EncodeMp2Twolame(Busy(32000, 1152 * 6), 32000, 2, 64, {true, false}), true, false},
      {"CRC stereo 48 kHz 192", EncodeMp2Twolame(Tone(48000, 2, 1152 * 6), 48000, 2, 192, {false, true}), false, true},
      {"CRC mono MPEG-2 22.05 kHz 64", EncodeMp2Twolame(Tone(22050, 1, 1152 * 6), 22050, 1, 64, {false, true}), false,
       true},
      {"CRC joint stereo 44.1 kHz 112", EncodeMp2Twolame(Busy(44100, 1152 * 6), 44100, 2, 112, {true, true}), true, true},
  };
  for (const Case& c : cases) {
    const FrameFields fields = Fields(c.stream);
    ASSERT_GT(fields.frames, 4) << c.what;
    EXPECT_EQ(fields.protectedFrames, c.crc ? fields.frames : 0) << c.what;
    // The encoder writes joint stereo where it saves bits, plain stereo elsewhere.
    if (c.joint) {
      EXPECT_GT(fields.narrowBound, 0) << c.what << ": no frame shares sub-bands";
    } else {
      EXPECT_EQ(fields.jointFrames, 0) << c.what;
    }
    CMpegBase d;
    const std::vector<int16_t> ours = DecodeAll(c.stream, d);
    const std::vector<int16_t> theirs = DecodeWithLibav(c.stream, false);
    ASSERT_FALSE(theirs.empty()) << c.what;
    ASSERT_EQ(ours.size(), theirs.size()) << c.what;
    int worst = 0;
    bool audible = false;
    for (size_t i = 0; i < ours.size(); ++i) {
      worst = std::max(worst, std::abs(ours[i] - theirs[i]));
      audible |= std::abs(ours[i]) > 1000;
    }
    EXPECT_LE(worst, 2) << c.what;
    EXPECT_TRUE(audible) << c.what;
  }
}

// A stream's length is what its frames hold, each frame as long as its own header says: a reference
// encoder that never pads frames makes streams whose average frame is shorter than the bit rate
// gives, and a count from the average missed a frame in every 400 (the sound's end was cut off).
// A frame cut short and bytes after the last frame do not count, as the decoding stops there.
TEST(MpegDecoder, TheLengthIsWhatTheFramesHold) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  };
  const Case cases[] = {
      {"unpadded joint stereo 44.1 kHz 128, 600 frames",
       EncodeMp2Twolame(Busy(44100, 1152 * 600), 44100, 2, 128, {true, false})},
      {"unpadded CRC mono MPEG-2 22.05 kHz 64", EncodeMp2Twolame(Tone(22050, 1, 1152 * 200), 22050, 1, 64, {false, true})},
      {"padded stereo 44.1 kHz 192", EncodeMp2(Tone(44100, 2, 1152 * 100), 44100, 2, 192)},
      {"layer I stereo", Layer1Frames(50, 2, false)},
  };
  for (const Case& c : cases) {
    const int frames = Fields(c.stream).frames;
    ASSERT_GT(frames, 40) << c.what;
    std::vector<uint8_t> cut(c.stream.begin(), c.stream.end() - 10);
    std::vector<uint8_t> trailed = c.stream;
    trailed.insert(trailed.end(), 300, 0);
    const struct {
      const std::vector<uint8_t>& stream;
      int frames;
    } variants[] = {{c.stream, frames}, {cut, frames - 1}, {trailed, frames}};
    for (const auto& v : variants) {
      CMpegBase d;
      const std::vector<int16_t> decoded = DecodeAll(v.stream, d);
      EXPECT_EQ(d.FrameCount(), static_cast<uint32_t>(v.frames)) << c.what << ", " << v.stream.size() << " bytes";
      EXPECT_EQ(d.OutputLength(), v.frames * d.BytesPerFrame()) << c.what << ", " << v.stream.size() << " bytes";
      EXPECT_EQ(decoded.size() * 2, d.OutputLength()) << c.what << ", " << v.stream.size() << " bytes";
    }
  }
}

// Layer III is recognised but not decoded: each frame gives silence of its length, never what the
// caller's buffer held, and the log says so once.
TEST(MpegDecoder, LayerThreeIsSilenceOfItsLengthWithALogLine) {
  kvl::test::LogCapture log;
  const struct {
    uint32_t header;
    uint32_t frameBytes, outputBytes;
  } rows[] = {
      {0xFFFB9000u, 417, 4608},  // MPEG-1, 128 kbit/s, 44.1 kHz, stereo
      {0xFFF380C0u, 208, 1152},  // MPEG-2, 64 kbit/s, 22.05 kHz, mono: 576 samples a frame
  };
  for (const auto& r : rows) {
    std::vector<uint8_t> stream;
    for (int f = 0; f < 5; ++f) {
      for (int k = 0; k < 4; ++k) stream.push_back(static_cast<uint8_t>(r.header >> (24 - 8 * k)));
      stream.resize(stream.size() + r.frameBytes - 4, 0xA5);
    }
    CMpegBase d;
    ASSERT_EQ(d.Open(stream.data(), static_cast<uint32_t>(stream.size())), 0) << std::hex << r.header;
    EXPECT_EQ(d.FrameLength(), r.frameBytes) << std::hex << r.header;
    EXPECT_EQ(d.BytesPerFrame(), r.outputBytes) << std::hex << r.header;
    std::vector<uint8_t> out(r.outputBytes * 5 + 100, 0x5A);
    EXPECT_EQ(d.Read(out.data(), static_cast<uint32_t>(out.size())), r.outputBytes * 5);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + r.outputBytes * 5, [](uint8_t b) { return b == 0; }));
  }
  EXPECT_TRUE(log.Has("sound: an MPEG audio stream of layer III cannot be decoded; it plays as silence")) << log.Text();
}

TEST(MpegDecoder, ReadsSplitFramesAndStopsAtDamage) {
  const std::vector<uint8_t> stream = EncodeMp2(Tone(44100, 2, 1152 * 4), 44100, 2, 128);
  CMpegBase whole;
  const std::vector<int16_t> all = DecodeAll(stream, whole);
  ASSERT_GE(all.size(), 4608u);

  CMpegBase d;
  ASSERT_EQ(d.Open(stream.data(), static_cast<uint32_t>(stream.size())), 0);
  std::vector<uint8_t> a(1000), b(4000);
  EXPECT_EQ(d.Read(a.data(), 1000), 1000u);
  EXPECT_EQ(d.Read(b.data(), 4000), 4000u);
  std::vector<uint8_t> joined(a);
  joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(std::memcmp(joined.data(), all.data(), 5000), 0) << "3608 bytes from the first frame, 392 from the next";

  // A stream cut inside its second frame gives exactly one frame.
  const uint32_t first = 417 + ((stream[2] >> 1) & 1);
  CMpegBase cut;
  std::vector<uint8_t> shortened(stream.begin(), stream.begin() + first + 200);
  EXPECT_EQ(DecodeAll(shortened, cut).size(), 2304u);

  // A grouped code past its table's end damages the frame: the stream ends there.
  std::vector<uint8_t> damaged(stream);
  std::memset(damaged.data() + first + 40, 0xFF, 300);
  CMpegBase broken;
  EXPECT_LT(DecodeAll(damaged, broken).size(), all.size());
}

}  // namespace
