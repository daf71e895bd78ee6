// MPEG-1 and MPEG-2 (lower sampling frequencies) audio layers I and II decoded into 16-bit PCM,
// in floating point with the standard's tables, with joint stereo and CRC-protected frames. Layer III
// frames are recognised and play as silence of their length.
#pragma once

#include <cstdint>

#include "sound/XnSoundSamplePipe.h"

class CMpegBase {
 public:
  XN_SOUND_CACHED(CMpegBase)
  CMpegBase();
  CMpegBase(const CMpegBase&) = delete;
  CMpegBase& operator=(const CMpegBase&) = delete;
  virtual ~CMpegBase() = default;
  // The stream operations a file player replaces.
  virtual void SeekBits(uint32_t byteOffset);
  virtual int32_t DecodeHeader();
  virtual int32_t GetHeader();

  // A stream held in memory; -1 when its first header is refused. Its length is what its frames hold.
  int32_t Open(const uint8_t* data, uint32_t size);
  // A stream whose first header is given as a big-endian value and whose bytes come later.
  int32_t Open(uint32_t headerValue, uint32_t size);
  int32_t GetHeader(uint32_t headerValue);
  int32_t ProcessHeader(uint32_t headerValue);
  // Decodes the next frame into the output; -1 when its header is refused or its data damaged.
  int32_t Decode(int16_t* output);
  // The next output bytes; returns how many were produced (fewer when the stream ends).
  uint32_t Read(void* buffer, uint32_t bytes);
  void Reset();
  int32_t Close();
  // The next n bits (1 to 25) of the stream, 0 past its end. Inline: every sample reads its code.
  uint32_t GetBits(int n) {
    if (n <= 0 || n > 25) return 0;
    uint32_t word = 0;
    const uint32_t at = mBitPos >> 3;
    if (mData && at < mSize && mSize - at >= 4) {
      word = static_cast<uint32_t>(mData[at]) << 24 | static_cast<uint32_t>(mData[at + 1]) << 16 |
             static_cast<uint32_t>(mData[at + 2]) << 8 | mData[at + 3];
    } else {
      for (uint32_t i = 0; i < 4; ++i) word = word << 8 | (mData && at + i < mSize ? mData[at + i] : 0);
    }
    const int shift = 32 - static_cast<int>(mBitPos & 7) - n;
    mBitPos += static_cast<uint32_t>(n);
    return (word >> shift) & ((1u << n) - 1);
  }
  void SetData(const uint8_t* data) { mData = data; }

  int Layer() const { return mLayer; }
  bool LowerSamplingFrequency() const { return mLsf; }
  int Channels() const { return mChannels; }
  uint32_t SampleRate() const { return mFrequency; }
  uint32_t BitRate() const { return mBitRate; }
  uint32_t FrameLength() const { return mFrameLength + 4; }
  int SubBandLimit() const { return mSbLimit; }
  uint32_t BytesPerFrame() const { return mBytesPerFrame; }
  uint32_t FrameCount() const { return mFrameCount; }
  uint32_t OutputLength() const { return mOutputLength; }
  uint32_t OutputPosition() const { return mOutputPosition; }
  bool IsOpen() const { return mOpen; }

  // The largest frame any accepted header describes (layer II at 384 kbit/s on the reserved rate), in bytes.
  static constexpr uint32_t kMaxFrameBytes = 2508;

 protected:
  void OpenSynth();
  void OpenLayer();
  // The stream's length from its size and first frame, for a stream whose bytes come later.
  void SetStreamLength(uint32_t size);
  // The frames a stream held in memory has and the bytes they decode to, read from every header.
  void CountFrames();
  // The same for a stream of size bytes whose header at an offset headerAt(at, header) reads; a
  // read that fails leaves the length as it was.
  template <typename HeaderAt>
  void CountFrames(uint32_t size, HeaderAt headerAt);
  // Output bytes of one frame of the current header's layer.
  uint32_t FrameOutputBytes() const;
  // Decodes the frame whose bits the reader now points at.
  int32_t DecodeFrame(int16_t* output);
  int32_t DecodeLayer1(int16_t* output);
  int32_t DecodeLayer2(int16_t* output);
  // One step of every channel (right unused for one channel): 32 samples a channel, interleaved.
  void SynthesisStep(const float* left, const float* right, int16_t* output);
  void Synthesis(int channel, const float* subbands, int16_t* output);

  bool mOpen = false;
  const uint8_t* mData = nullptr;
  uint32_t mSize = 0;  // bytes the reader may read; 0xFFFFFFFF for a file player's frame area
  uint32_t mBitPos = 0;
  uint32_t mNextFrameBit = 0;

  int mLayer = 0;
  bool mLsf = false;
  int mOriginal = 0, mProtection = 0, mBitRateIndex = 0, mFrequencyIndex = 0, mPadding = 0, mMode = 0,
      mModeExtension = 0;
  int mChannels = 0;
  int mOutputStep = 0;
  uint32_t mFrequency = 0;
  uint32_t mBitRate = 0;
  uint32_t mFrameLength = 0;  // minus the 4 header bytes
  int mSbLimit = 0;

  uint32_t mAverageFrame = 0, mAverageRemainder = 0, mFrequency100 = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mFrameCount = 0;
  uint32_t mOutputLength = 0;
  uint32_t mOutputPosition = 0;
  uint32_t mFramesDecoded = 0;
  int16_t mOutput[1152 * 2];
  uint32_t mOutputRead = 0, mOutputHave = 0;

  float mHistory[2][1024];  // per channel, 16 sets of 64 transform values
  int mHistoryOffset = 0;
  bool mSilenceNoted = false;  // the log has said that this stream plays as silence
};

template <typename HeaderAt>
void CMpegBase::CountFrames(uint32_t size, HeaderAt headerAt) {
  // Each header gives its own frame's length and output: an encoder pads frames as it likes, so
  // the average frame misses some of them. The count stops where the decoding does, at a refused
  // header or a frame whose data would lie past the end.
  uint32_t first = 0;
  if (size < 4 || !headerAt(0, first)) return;
  const int sbLimit = mSbLimit;
  uint32_t frames = 0, bytes = 0;
  bool read = true;
  for (uint64_t at = 0; at + 4 <= size;) {
    uint32_t header = 0;
    read = headerAt(static_cast<uint32_t>(at), header);
    if (!read || ProcessHeader(header) != 0 || at + 4 + mFrameLength > size) break;
    const uint32_t frameBytes = FrameOutputBytes();
    if (bytes > UINT32_MAX - frameBytes) break;  // the length is kept in 32 bits
    ++frames;
    bytes += frameBytes;
    at += 4 + mFrameLength;
  }
  ProcessHeader(first);
  mSbLimit = sbLimit;
  if (!read) return;
  mFrameCount = frames;
  mOutputLength = bytes;
}
