#include "tests/kit/sound_banks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include "tests/kit/bytes.h"

namespace kvl::kit {
namespace {

// The libav free functions for contexts, frames and packets take the address of a pointer and null
// it, so these deleters pass the address of their own by-value copy. The parser's close function
// takes the plain pointer.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ParserFree {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

// Writes bits most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // A new byte is started when the bit count reaches a multiple of eight, and bits are then set
  // from 0x80 downwards. Put(0xFFF, 12) leaves FF F0, and the next bit lands on 0x08 of the second
  // byte. Nothing else may append to the vector while a byte is partly filled, because the bits go
  // into its last byte.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (bit_ % 8 == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> (bit_ % 8));
      ++bit_;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  size_t bit_ = 0;
};

}  // namespace

SoundBank& SoundBank::Add(BankSample sample) {
  samples_.push_back(std::move(sample));
  return *this;
}

// Space for the count and the offset table is reserved first, so the size of the output at each
// step is the absolute offset of the next header. With two samples of 10 bytes the headers start
// at 12 and 62, since nothing is aligned or padded between samples.
std::vector<uint8_t> SoundBank::Bytes() const {
  const size_t n = samples_.size();
  std::vector<uint8_t> out(4 + 4 * n);
  Put32(out, 0, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const BankSample& s = samples_[i];
    const size_t at = out.size();
    Put32(out, 4 + 4 * i, static_cast<uint32_t>(at));
    // The zero fill also pads a short name and clears the header bytes that are not set below. A
    // name of 16 bytes fills its field with no terminator.
    out.resize(at + 40, 0);
    Put32(out, at, s.headerSize);
    // Zero means "use the real size", so a non-empty sample cannot be made to claim a size of 0.
    // The data itself is written whole whatever the header claims.
    Put32(out, at + 4, s.claimedSize ? s.claimedSize : static_cast<uint32_t>(s.data.size()));
    std::copy_n(s.name.begin(), std::min<size_t>(s.name.size(), 16), out.begin() + static_cast<ptrdiff_t>(at + 8));
    out[at + 24] = static_cast<uint8_t>(s.rate);
    out[at + 25] = static_cast<uint8_t>(s.rate >> 8);
    out[at + 26] = s.bits;
    out[at + 27] = s.flags;
    Put32(out, at + 32, s.decodedLength);
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

void SoundBank::Write(const std::filesystem::path& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one check reports both a bad
  // path and a failed write.
  if (!file) throw std::runtime_error("kit: cannot write " + path.string());
}

BankSample PcmSample(uint16_t rate, uint8_t bits, bool stereo, uint32_t frames) {
  BankSample s;
  s.rate = rate;
  s.bits = bits;
  s.flags = stereo ? kBankStereo : 0;
  const size_t size = static_cast<size_t>(frames) * (stereo ? 2 : 1) * (bits / 8);
  s.data.resize(size);
  // Setting the low bit keeps every byte non-zero, and the i / 251 term shifts the pattern so that
  // it does not simply repeat after 256 bytes. Bytes 0, 1 and 2 are 1, 7 and 15; byte 251 is 223.
  for (size_t i = 0; i < size; ++i) s.data[i] = static_cast<uint8_t>((i * 7 + i / 251) | 1);
  return s;
}

std::vector<int16_t> Tone(uint32_t rate, int channels, uint32_t frames) {
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
  // One running phase per channel, so channels must be 1 or 2.
  double phase[2] = {0, 0};
  for (uint32_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) {
      // The left channel climbs from 440 Hz towards 2440 Hz and the right from 660 Hz towards 2660
      // Hz. Adding each step to the phase, rather than computing the sine from time and frequency,
      // keeps the wave continuous while the frequency changes.
      const double hz = (c ? 660.0 : 440.0) + 2000.0 * f / frames;
      phase[c] += 2 * M_PI * hz / rate;
      pcm[static_cast<size_t>(f) * channels + c] = static_cast<int16_t>(12000 * std::sin(phase[c]));
    }
  return pcm;
}

namespace {

// Shared by both layer II encoders; the caller picks the encoder by name and passes its private
// options. The PCM is interleaved, and its size is expected to be a multiple of channels.
std::vector<uint8_t> EncodeLayer2(const char* encoder, const std::vector<int16_t>& pcm, uint32_t rate, int channels,
                                  int kbps, AVDictionary** options) {
  const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
  if (!codec) throw std::runtime_error(std::string("kit: no encoder ") + encoder);
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
  ctx->sample_rate = static_cast<int>(rate);
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->bit_rate = static_cast<int64_t>(kbps) * 1000;
  av_channel_layout_default(&ctx->ch_layout, channels);
  const int opened = avcodec_open2(ctx.get(), codec, options);
  // Opening the codec takes out the entries it recognises and leaves the rest in the dictionary.
  // Freeing it before the result is checked covers the refused case as well.
  av_dict_free(options);
  if (opened < 0) throw std::runtime_error("kit: mp2 encoder refused the stream");
  // The encoder sets its frame size while opening, so it can be read only from here on.
  const int frameSize = ctx->frame_size;
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::vector<uint8_t> out;
  // One frame sent may yield no packet or several, so this reads until the encoder has nothing
  // more to give.
  auto drain = [&] {
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
      out.insert(out.end(), packet->data, packet->data + packet->size);
      av_packet_unref(packet.get());
    }
  };
  const size_t total = pcm.size() / channels;
  for (size_t at = 0; at < total; at += frameSize) {
    // These fields must be set before the buffer is requested, because its size depends on them,
    // and must be set again on each pass because the unref below resets them.
    frame->nb_samples = frameSize;
    frame->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = ctx->sample_rate;
    if (av_frame_get_buffer(frame.get(), 0) < 0) throw std::runtime_error("kit: no frame buffer");
    auto* dst = reinterpret_cast<int16_t*>(frame->data[0]);
    for (size_t i = 0; i < static_cast<size_t>(frameSize) * channels; ++i) {
      const size_t src = at * channels + i;
      // The last frame is filled up with silence. With a frame size of 1152, 4000 input frames
      // make four encoder frames, the last holding 544 real ones and 608 of zeros.
      dst[i] = src < pcm.size() ? pcm[src] : 0;
    }
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0) throw std::runtime_error("kit: mp2 encoder failed");
    av_frame_unref(frame.get());
    drain();
  }
  // A null frame tells the encoder that the input has ended, which releases delayed packets. No
  // frame can be sent after it.
  avcodec_send_frame(ctx.get(), nullptr);
  drain();
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeMp2(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps) {
  AVDictionary* options = nullptr;
  return EncodeLayer2("mp2", pcm, rate, channels, kbps, &options);
}

std::vector<uint8_t> EncodeMp2Twolame(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps,
                                      Mp2Extras extras) {
  AVDictionary* options = nullptr;
  // Joint stereo is tested before the channel count, so it should be asked for only with two
  // channels.
  av_dict_set(&options, "mode", extras.jointStereo ? "joint_stereo" : channels == 1 ? "mono" : "stereo", 0);
  av_dict_set(&options, "error_protection", extras.crc ? "1" : "0", 0);
  return EncodeLayer2("libtwolame", pcm, rate, channels, kbps, &options);
}

// The header's rate is 16 bits wide, so rates above 65535 do not fit. The bits field gives the
// width of the PCM that was encoded, and the decoded length stays 0 with its flag unset.
BankSample Mp2Sample(const std::vector<int16_t>& pcm, uint32_t rate, int channels, int kbps) {
  BankSample s;
  s.data = EncodeMp2(pcm, rate, channels, kbps);
  s.rate = static_cast<uint16_t>(rate);
  s.bits = 16;
  s.flags = static_cast<uint8_t>(kBankMpeg | (channels == 2 ? kBankStereo : 0));
  return s;
}

std::vector<uint8_t> Layer1Frames(int frames, int channels, bool padded) {
  std::vector<uint8_t> out;
  const size_t length = 4 * (12000 * 64 / 32000 + (padded ? 1 : 0));
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame;
    BitWriter w(frame);
    w.Put(0xFFF, 12);
    w.Put(1, 1);                      // MPEG-1
    w.Put(3, 2);                      // layer I
    w.Put(1, 1);                      // no CRC
    w.Put(2, 4);                      // 64 kbit/s
    w.Put(2, 2);                      // 32 kHz
    w.Put(padded ? 1 : 0, 1);
    w.Put(0, 1);
    w.Put(channels == 1 ? 3 : 0, 2);  // single channel or stereo
    w.Put(0, 6);
    // Sub-bands 1, 2 and 4 carry 5-bit samples; the rest are silent.
    auto alloc = [](int sb) { return sb == 1 || sb == 2 || sb == 4 ? 4u : 0u; };
    // The allocation table has an entry for silent sub-bands too, while scale factors and samples
    // follow only for those with a non-zero entry. The three loops must therefore agree on alloc
    // and on the order sub-band, then channel.
    for (int sb = 0; sb < 32; ++sb)
      for (int c = 0; c < channels; ++c) w.Put(alloc(sb), 4);
    // The scale factor index runs from 10 to 21, well inside its 6 bits, and changes with the
    // frame number so that neighbouring frames differ in level.
    for (int sb = 0; sb < 32; ++sb)
      for (int c = 0; c < channels; ++c)
        if (alloc(sb)) w.Put(static_cast<uint32_t>(8 + 2 * sb + c + f % 5), 6);
    for (int s = 0; s < 12; ++s)
      for (int sb = 0; sb < 32; ++sb)
        for (int c = 0; c < channels; ++c)
          if (alloc(sb)) {
            // Counting 12 samples per frame carries the phase on from one frame to the next.
            const double v = std::sin((s + 12 * f) * (0.7 + 0.3 * sb + 0.1 * c));
            w.Put(static_cast<uint32_t>(std::lround(15.5 + 14.5 * v)), 5);
          }
    // Header, tables and samples take 45 bytes in mono and 86 in stereo, so this only ever
    // lengthens the frame with zeros.
    frame.resize(length, 0);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::vector<float> DecodeFloatWithLibav(const std::vector<uint8_t>& stream, bool layer1) {
  const AVCodec* codec = avcodec_find_decoder_by_name(layer1 ? "mp1float" : "mp2float");
  if (!codec) throw std::runtime_error("kit: no MPEG audio decoder");
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) throw std::runtime_error("kit: decoder refused");
  std::unique_ptr<AVCodecParserContext, ParserFree> parser(av_parser_init(codec->id));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::vector<float> out;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      const int channels = frame->ch_layout.nb_channels;
      // Planar output has one array per channel and packed output a single interleaved one; both
      // end up interleaved in the result.
      const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
      for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
          const float* p = reinterpret_cast<const float*>(planar ? frame->data[c] : frame->data[0]);
          out.push_back(planar ? p[i] : p[i * channels + c]);
        }
      av_frame_unref(frame.get());
    }
  };
  // libavcodec may read past the end of its input, so the copy carries zeroed padding. The byte
  // count below leaves that padding out.
  std::vector<uint8_t> padded(stream);
  padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  const uint8_t* data = padded.data();
  int left = static_cast<int>(stream.size());
  while (left > 0 || packet->size) {
    uint8_t* frameData = nullptr;
    int frameSize = 0;
    // The parser may consume bytes without yielding a frame, so the input advances by what it used
    // and not by the frame size.
    const int used = av_parser_parse2(parser.get(), ctx.get(), &frameData, &frameSize, data, left, AV_NOPTS_VALUE,
                                      AV_NOPTS_VALUE, 0);
    data += used;
    left -= used;
    if (frameSize) {
      packet->data = frameData;
      packet->size = frameSize;
      // A packet the decoder rejects is skipped, and decoding goes on with the next one.
      if (avcodec_send_packet(ctx.get(), packet.get()) == 0) drain();
      // The packet merely borrows the parser's bytes, so its pointer is cleared before the parser
      // runs again.
      packet->data = nullptr;
      packet->size = 0;
    } else if (left <= 0) {
      // The parser keeps the last frame until told the stream ended.
      av_parser_parse2(parser.get(), ctx.get(), &frameData, &frameSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (frameSize) {
        packet->data = frameData;
        packet->size = frameSize;
        if (avcodec_send_packet(ctx.get(), packet.get()) == 0) drain();
      }
      break;
    }
  }
  avcodec_send_packet(ctx.get(), nullptr);
  drain();
  return out;
}

std::vector<int16_t> DecodeWithLibav(const std::vector<uint8_t>& stream, bool layer1) {
  std::vector<int16_t> out;
  for (float f : DecodeFloatWithLibav(stream, layer1)) {
    const double v = static_cast<double>(f) * 32768.0;
    // Full scale 1.0 becomes 32768, one more than 16 bits can hold, hence the clamp before the
    // cast. The cast drops the fraction: 100.7 gives 100 and -100.7 gives -100.
    out.push_back(static_cast<int16_t>(v >= 32767.0 ? 32767 : v <= -32768.0 ? -32768 : static_cast<int>(v)));
  }
  return out;
}

}  // namespace kvl::kit
