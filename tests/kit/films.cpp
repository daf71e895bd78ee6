/*
 * Encodes a short film of flat grey pictures and an optional tone straight into a QuickTime file.
 * WriteFilm opens the encoders, then the file, and then alternates between one picture and the
 * sound that belongs to it. Each frame goes through Writer::Drain, which encodes it and writes the
 * finished packets. Both encoders are flushed before the trailer closes the film.
 */
#include "tests/kit/films.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstring>

namespace kvl::kit {

namespace {

constexpr int kRate = 22050;
constexpr int kFps = 10;

// Owns the contexts, packet and frame, so each early return in WriteFilm releases whatever exists
// by then. The streams belong to the format context and are freed with it.
struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  ~Writer() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      // Freeing the format context does not close its output, so the file is closed while pb can
      // still be reached.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Sends one frame, then writes packets until the encoder has none ready. EAGAIN means it wants
  // more input, a normal end; a null input starts the flush, which ends with AVERROR_EOF.
  bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* input) {
    if (avcodec_send_frame(codec, input) < 0) return false;
    for (;;) {
      int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) return false;
      // Every picture lasts one period, so the film's edit list covers the last one too.
      if (codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = 1;
      // The encoder counts in its own time base, but writing the header may change the stream's,
      // so times and duration are converted for each packet.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

}  // namespace

bool WriteFilm(const std::filesystem::path& path, const FilmShape& shape) {
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "mov", path.c_str()) < 0) return false;

  const AVPixelFormat pixels = shape.rawPictures ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV410P;
  const AVCodec* svq1 = avcodec_find_encoder(shape.rawPictures ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_SVQ1);
  if (!svq1) return false;
  w.video = avcodec_alloc_context3(svq1);
  w.video->width = shape.width;
  w.video->height = shape.height;
  w.video->pix_fmt = pixels;
  w.video->time_base = {1, kFps};
  w.video->framerate = {kFps, 1};
  w.video->gop_size = 5;
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, svq1, nullptr) < 0) return false;
  w.videoStream = avformat_new_stream(w.format, nullptr);
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;

  if (shape.sound != FilmSound::None) {
    bool ima = shape.sound == FilmSound::ImaQtStereo;
    const AVCodec* codec = avcodec_find_encoder(ima ? AV_CODEC_ID_ADPCM_IMA_QT : AV_CODEC_ID_PCM_U8);
    if (!codec) return false;
    w.audio = avcodec_alloc_context3(codec);
    w.audio->sample_rate = kRate;
    w.audio->sample_fmt = ima ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_U8;
    av_channel_layout_default(&w.audio->ch_layout, ima ? 2 : 1);
    w.audio->time_base = {1, kRate};
    if (avcodec_open2(w.audio, codec, nullptr) < 0) return false;
    w.audioStream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }

  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(w.format, nullptr) < 0) return false;

  int64_t samplesWritten = 0;
  const int64_t samplesTotal = int64_t{kRate} * shape.pictures / kFps;
  for (int n = 0; n < shape.pictures; ++n) {
    // One frame serves pictures and sound in turn. Unref also resets its fields, so format and
    // size must be set again.
    av_frame_unref(w.frame);
    w.frame->format = pixels;
    w.frame->width = shape.width;
    w.frame->height = shape.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    const int rowBytes = shape.rawPictures ? shape.width * 3 : shape.width;
    // Rows are filled singly because linesize may exceed the row's bytes. memset keeps the low
    // byte: picture 23 gets 246, and picture 24 would wrap to 0.
    for (int y = 0; y < shape.height; ++y) std::memset(w.frame->data[0] + y * w.frame->linesize[0], 16 + 10 * n, rowBytes);
    // Chroma planes have a quarter of the width and height, rounded up: 40 x 30 for 160 x 120. The
    // value 128 is neutral, which keeps the picture grey.
    for (int plane = 1; plane < 3 && !shape.rawPictures; ++plane)
      for (int y = 0; y < (shape.height + 3) / 4; ++y)
        std::memset(w.frame->data[plane] + y * w.frame->linesize[plane], 128, (shape.width + 3) / 4);
    w.frame->pts = n;
    if (!w.Drain(w.video, w.videoStream, w.frame)) return false;

    // Sound up to the end of this picture, a 441 Hz tone, one encoder frame at a time.
    int64_t until = int64_t{kRate} * (n + 1) / kFps;
    // Blocks are written whole and may run past the picture's end: picture 0 ends at sample 2205,
    // so blocks of 1024 reach 3072 and the next picture continues from there.
    while (w.audio && samplesWritten < until && samplesWritten < samplesTotal) {
      int count = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
      av_frame_unref(w.frame);
      w.frame->format = w.audio->sample_fmt;
      w.frame->nb_samples = count;
      w.frame->sample_rate = kRate;
      av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
      if (av_frame_get_buffer(w.frame, 0) < 0) return false;
      for (int i = 0; i < count; ++i) {
        // The phase counts from the film's start, so the wave, 50 samples long, stays unbroken
        // across blocks.
        double v = std::sin((samplesWritten + i) * 2 * M_PI * 441 / kRate);
        if (w.audio->sample_fmt == AV_SAMPLE_FMT_U8) {
          w.frame->data[0][i] = static_cast<uint8_t>(128 + 60 * v);
        } else {
          for (int c = 0; c < w.audio->ch_layout.nb_channels; ++c)
            reinterpret_cast<int16_t*>(w.frame->data[c])[i] = static_cast<int16_t>(8000 * v);
        }
      }
      w.frame->pts = samplesWritten;
      samplesWritten += count;
      if (!w.Drain(w.audio, w.audioStream, w.frame)) return false;
    }
  }
  // Encoders may still hold packets, which would be missing from the film without this flush.
  if (!w.Drain(w.video, w.videoStream, nullptr)) return false;
  if (w.audio && !w.Drain(w.audio, w.audioStream, nullptr)) return false;
  return av_write_trailer(w.format) >= 0;
}

}  // namespace kvl::kit
