// The game's MPEG audio decoder against libavcodec's "mp2" (fixed point), "mp2float" and
// "mp1float" decoders on the same streams, as channels of real-time sound one core decodes.
// Usage: mpeg_decode_bench [seconds of sound] [stream.mp2 ...]   (10 s by default). Streams named
// on the command line (a reference encoder's, say) are measured as well, each against the same
// decoders. Each figure is the best of three runs of wall time; for instruction counts run it under
// valgrind --tool=callgrind. The bench fails when our output of a stream is not the length its
// frames hold.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "sound/CMpegBase.h"
#include "tests/kit/sound_banks.h"

namespace {

constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Fails (-1) unless every frame of the stream was decoded.
double Ours(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out(1 << 20);
  const auto start = std::chrono::steady_clock::now();
  CMpegBase d;
  if (d.Open(stream.data(), static_cast<uint32_t>(stream.size())) != 0) return -1;
  uint64_t total = 0;
  for (uint32_t got; (got = d.Read(out.data(), static_cast<uint32_t>(out.size()))) != 0;) {
    total += got;
    if (got < out.size()) break;
  }
  const double seconds = Seconds(start);
  return total == d.OutputLength() ? seconds : -1;
}

double Libav(const char* name, const std::vector<uint8_t>& stream) {
  const AVCodec* codec = avcodec_find_decoder_by_name(name);
  if (!codec) return -1;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVCodecParserContext* parser = av_parser_init(codec->id);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<uint8_t> padded(stream);
  padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  const auto start = std::chrono::steady_clock::now();
  if (avcodec_open2(ctx, codec, nullptr) < 0) return -1;
  const uint8_t* data = padded.data();
  int left = static_cast<int>(stream.size());
  while (left > 0) {
    uint8_t* frameData = nullptr;
    int frameSize = 0;
    const int used =
        av_parser_parse2(parser, ctx, &frameData, &frameSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    data += used;
    left -= used;
    if (!frameSize) continue;
    packet->data = frameData;
    packet->size = frameSize;
    if (avcodec_send_packet(ctx, packet) == 0)
      while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
  }
  const double seconds = Seconds(start);
  av_frame_free(&frame);
  av_packet_free(&packet);
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return seconds;
}

// Set when our decoder missed a frame of a stream or gave more than its length.
bool gFailed = false;

template <class F>
void Report(const char* what, double soundSeconds, F run) {
  double best = 1e9;
  for (int i = 0; i < kRuns; ++i) best = std::min(best, run());
  if (best < 0) {
    const bool ours = std::string(what).find("ours") != std::string::npos;
    gFailed |= ours;
    printf("%-40s %s\n", what, ours ? "FAILED: the output is not the stream's length" : "(not available)");
    return;
  }
  printf("%-40s %8.4f s  %8.1f channels a core\n", what, best, soundSeconds / best);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? atof(argv[1]) : 10.0;
  const uint32_t frames = static_cast<uint32_t>(seconds * 44100 / 1152) * 1152;
  const std::vector<uint8_t> layer2 = kvl::kit::EncodeMp2(kvl::kit::Tone(44100, 2, frames), 44100, 2, 192);
  // Hand-packed layer I is 32 kHz stereo, 384 samples a frame.
  const int layer1Frames = static_cast<int>(seconds * 32000 / 384);
  const std::vector<uint8_t> layer1 = kvl::kit::Layer1Frames(layer1Frames, 2, false);
  printf("layer II: %.1f s of 44.1 kHz stereo at 192 kbit/s; layer I: %.1f s of 32 kHz stereo\n", seconds, seconds);
  Report("ours, layer II", seconds, [&] { return Ours(layer2); });
  Report("libavcodec mp2, layer II", seconds, [&] { return Libav("mp2", layer2); });
  Report("libavcodec mp2float, layer II", seconds, [&] { return Libav("mp2float", layer2); });
  // A reference encoder's stream: joint stereo, frames never padded (the length must come from the
  // headers, or the check refuses it).
  const std::vector<uint8_t> unpadded =
      kvl::kit::EncodeMp2Twolame(kvl::kit::Tone(44100, 2, frames), 44100, 2, 128, {true, false});
  Report("ours, layer II unpadded joint 128", seconds, [&] { return Ours(unpadded); });
  Report("libavcodec mp2float, same stream", seconds, [&] { return Libav("mp2float", unpadded); });
  Report("ours, layer I", seconds, [&] { return Ours(layer1); });
  Report("libavcodec mp1float, layer I", seconds, [&] { return Libav("mp1float", layer1); });
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CMpegBase d;
    if (stream.empty() || d.Open(stream.data(), static_cast<uint32_t>(stream.size())) != 0) {
      printf("%s: not an MPEG audio stream\n", argv[i]);
      return 1;
    }
    const double length = static_cast<double>(d.FrameCount()) * (d.BytesPerFrame() / 2 / d.Channels()) / d.SampleRate();
    printf("%s: %u frames, %.1f s of %u Hz, %d channel(s), %u kbit/s\n", argv[i], d.FrameCount(), length,
           d.SampleRate(), d.Channels(), d.BitRate());
    Report("  ours", length, [&] { return Ours(stream); });
    Report("  libavcodec mp2", length, [&] { return Libav("mp2", stream); });
    Report("  libavcodec mp2float", length, [&] { return Libav("mp2float", stream); });
  }
  return gFailed ? 1 : 0;
}
