#include "sound/CMpegBase.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "sound/XnBank.h"

namespace {

const uint32_t kFrequencies[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// kbit/s by (row, index): MPEG-1 layers I, II, III, then MPEG-2 layers I, II, III.
const uint16_t kBitRates[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};

// Layer II quantisation classes: levels, and bits per code (a grouped code carries three values).
struct QuantClass {
  uint32_t levels;
  int bits;
  bool grouped;
};
const QuantClass kClasses[17] = {
    {3, 5, true},       {5, 7, true},       {7, 3, false},      {9, 10, true},      {15, 4, false},
    {31, 5, false},     {63, 6, false},     {127, 7, false},    {255, 8, false},    {511, 9, false},
    {1023, 10, false},  {2047, 11, false},  {4095, 12, false},  {8191, 13, false},  {16383, 14, false},
    {32767, 15, false}, {65535, 16, false},
};

// A run of sub-bands sharing allocation bits and classes (class numbers into kClasses; the
// allocation code n > 0 picks classes[n - 1]).
struct AllocRun {
  int subbands;
  int bits;
  int classes[15];
};
struct AllocTable {
  int sbLimit;
  int runs;
  AllocRun run[4];
};

// The standard's five layer II allocation tables: 27 and 30 sub-bands for the higher rates,
// 8 and 12 for the lowest, 30 for the lower sampling frequencies.
const AllocTable kAllocTables[5] = {
    {27, 4, {{3, 4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
             {8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
             {12, 3, {0, 1, 2, 3, 4, 5, 16}},
             {4, 2, {0, 1, 16}}}},
    {30, 4, {{3, 4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
             {8, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
             {12, 3, {0, 1, 2, 3, 4, 5, 16}},
             {7, 2, {0, 1, 16}}}},
    {8, 2, {{2, 4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}, {6, 3, {0, 1, 3, 4, 5, 6, 7}}}},
    {12, 2, {{2, 4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}, {10, 3, {0, 1, 3, 4, 5, 6, 7}}}},
    {30, 3, {{4, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
             {7, 3, {0, 1, 3, 4, 5, 6, 7}},
             {19, 2, {0, 1, 3}}}},
};

// The MPEG-1 table by sampling frequency, single channel or not, and bit-rate index (the
// standard chooses by the bit rate of each channel).
const uint8_t kTranslate[3][2][16] = {
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{0, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {0, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
};

// The synthesis window's first 257 coefficients scaled by 65536; the rest mirror them.
const int32_t kWindow[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3,
    -3, -4, -4, -5, -5, -6, -7, -7, -8, -9, -10, -11,
    -13, -14, -16, -17, -19, -21, -24, -26, -29, -31, -35, -38,
    -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183,
    -190, -196, -202, -208, 213, 218, 222, 225, 227, 228, 228, 227,
    224, 221, 215, 208, 200, 189, 177, 163, 146, 127, 106, 83,
    57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210,
    -1283, -1356, -1428, -1498, -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962,
    -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063, 2037, 2000, 1952, 1893,
    1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351,
    -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597,
    -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959,
    -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300,
    -4533, -5818, -7154, -8540, -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

// Everything the decoding steps need, made once per process. The synthesis works in single
// precision, laid out so that its loops run over contiguous values.
struct Tables {
  // The window unfolded to 512 taps, scaled so that a sub-band value of 1.0 reaches 32768.
  float window[512];
  // The fast transform's factors 1 / (2 cos((2k + 1) pi / 2N)) for its sizes N = 32, 16, 8, 4 and 2,
  // size N's from index 32 - N.
  float dct[32];
  float scale[64];
  // Layer II: per class, a value's factor and offset ((2 code - (levels - 1)) / levels), and for the
  // grouped classes the three values of every group code.
  float factor[17];
  float offset[17];
  float groups3[27][3];
  float groups5[125][3];
  float groups9[729][3];
  Tables() {
    double unfolded[512];
    for (int i = 0; i <= 256; ++i) unfolded[i] = kWindow[i] / 65536.0;
    for (int i = 1; i < 256; ++i) unfolded[512 - i] = (i % 64 == 0 ? 1 : -1) * unfolded[i];
    for (int i = 0; i < 512; ++i) window[i] = static_cast<float>(unfolded[i] * 32768.0);
    for (int n = 32; n >= 2; n /= 2)
      for (int k = 0; k < n / 2; ++k) dct[32 - n + k] = static_cast<float>(0.5 / std::cos((2 * k + 1) * M_PI / (2 * n)));
    for (int n = 0; n < 63; ++n) scale[n] = static_cast<float>(std::pow(2.0, 1.0 - n / 3.0));
    scale[63] = 0.0f;
    for (int c = 0; c < 17; ++c) {
      const double levels = kClasses[c].levels;
      factor[c] = static_cast<float>(2.0 / levels);
      offset[c] = static_cast<float>(-(levels - 1.0) / levels);
    }
    auto fill = [](float (*out)[3], int levels) {
      for (int code = 0; code < levels * levels * levels; ++code) {
        int rest = code;
        for (int k = 0; k < 3; ++k) {
          out[code][k] = static_cast<float>((2.0 * (rest % levels) - (levels - 1.0)) / levels);
          rest /= levels;
        }
      }
    };
    fill(groups3, 3);
    fill(groups5, 5);
    fill(groups9, 9);
  }
  const float (*Groups(uint32_t levels) const)[3] {
    return levels == 3 ? groups3 : levels == 5 ? groups5 : groups9;
  }
};

const Tables& GetTables() {
  static const Tables* tables = new Tables;
  return *tables;
}

// Four floats the compiler keeps in one vector register.
using Float4 = float __attribute__((vector_size(16)));
inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The cosine transform X[m] = sum of x[k] cos(m (2k + 1) pi / 2N) in place, by halves: the sums
// and the scaled differences of mirrored inputs give the even and the odd outputs through two
// transforms of half the size, N log N steps instead of N squared.
template <int N>
[[gnu::always_inline]] inline void Dct(float* x, const float* factors) {
  if constexpr (N > 1) {
    constexpr int H = N / 2;
    float a[H], b[H];
    const float* f = factors + 32 - N;
#pragma GCC unroll 16
    for (int k = 0; k < H; ++k) {
      a[k] = x[k] + x[N - 1 - k];
      b[k] = (x[k] - x[N - 1 - k]) * f[k];
    }
    Dct<H>(a, factors);
    Dct<H>(b, factors);
#pragma GCC unroll 16
    for (int m = 0; m < H; ++m) x[2 * m] = a[m];
#pragma GCC unroll 16
    for (int m = 0; m + 1 < H; ++m) x[2 * m + 1] = b[m] + b[m + 1];
    x[N - 1] = b[H - 1];
  }
}

// GetBits over a stream's bytes for 1 to 25 bits, 0 past the end, with its own position.
struct SampleBits {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos;
  uint32_t Get(int n) {
    const uint32_t at = pos >> 3;
    uint32_t word = 0;
    if (data && at < size && size - at >= 4) {
      word = static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
             static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
    } else {
      for (uint32_t i = 0; i < 4; ++i) word = word << 8 | (data && at + i < size ? data[at + i] : 0);
    }
    const int shift = 32 - static_cast<int>(pos & 7) - n;
    pos += static_cast<uint32_t>(n);
    return (word >> shift) & ((1u << n) - 1);
  }
};

// The first sub-band whose allocation and samples both channels share: joint stereo's bound, else
// the limit (no sharing).
int SharedFrom(int mode, int modeExtension, int channels, int limit) {
  if (channels != 2 || mode != 1) return limit;
  const int bound = 4 + 4 * modeExtension;
  return bound < limit ? bound : limit;
}

}  // namespace

CMpegBase::CMpegBase() {
  std::memset(mOutput, 0, sizeof mOutput);
  OpenSynth();
}

void CMpegBase::OpenSynth() {
  std::memset(mHistory, 0, sizeof mHistory);
  mHistoryOffset = 0;
}

void CMpegBase::SeekBits(uint32_t byteOffset) {
  mBitPos = byteOffset * 8;
  mNextFrameBit = mBitPos;
}

int32_t CMpegBase::ProcessHeader(uint32_t h) {
  if ((h >> 20) != 0xFFF) return -1;
  const int id = (h >> 19) & 1;
  const int layer = 4 - static_cast<int>((h >> 17) & 3);
  const int bitRateIndex = (h >> 12) & 15;
  const int frequencyIndex = (h >> 10) & 3;
  if (layer == 4 || bitRateIndex == 0 || bitRateIndex == 15) return -1;
  mLayer = layer;
  mLsf = id == 0;
  mProtection = (h >> 16) & 1;
  mBitRateIndex = bitRateIndex;
  mFrequencyIndex = frequencyIndex;
  mPadding = (h >> 9) & 1;
  mOriginal = (h >> 2) & 1;
  mMode = (h >> 6) & 3;
  mModeExtension = (h >> 4) & 3;
  mChannels = mMode == 3 ? 1 : 2;
  mOutputStep = 32 * mChannels;
  mFrequency = kFrequencies[3 * (1 - id) + frequencyIndex];
  mBitRate = kBitRates[(mLsf ? 3 : 0) + layer - 1][bitRateIndex];
  // A layer III frame of the lower sampling frequencies holds half the samples, so half the bytes.
  const uint32_t perFrame = layer == 3 && mLsf ? 72000 : 144000;
  const uint32_t length = layer == 1 ? 4 * (12000 * mBitRate / mFrequency + mPadding)
                                     : perFrame * mBitRate / mFrequency + mPadding;
  mFrameLength = length - 4;
  if (layer == 2) {
    const int table = mLsf ? 4 : kTranslate[frequencyIndex == 3 ? 0 : frequencyIndex][mChannels == 1][bitRateIndex];
    mSbLimit = kAllocTables[frequencyIndex == 3 && !mLsf ? 0 : table].sbLimit;
  }
  return 0;
}

int32_t CMpegBase::GetHeader(uint32_t headerValue) { return ProcessHeader(headerValue) == 0 ? 0 : 1; }

int32_t CMpegBase::GetHeader() {
  if (!mData || mSize < 4) return 1;
  const uint32_t h = static_cast<uint32_t>(mData[0]) << 24 | mData[1] << 16 | mData[2] << 8 | mData[3];
  return GetHeader(h);
}

int32_t CMpegBase::DecodeHeader() {
  const uint32_t at = mNextFrameBit >> 3;
  if (!mData || static_cast<uint64_t>(at) + 4 > mSize) return -1;
  const uint32_t h = static_cast<uint32_t>(mData[at]) << 24 | mData[at + 1] << 16 | mData[at + 2] << 8 | mData[at + 3];
  if (ProcessHeader(h) != 0) return -1;
  // A frame whose data would lie past the stream ends it like a refused header.
  if (static_cast<uint64_t>(at) + 4 + mFrameLength > mSize) return -1;
  mBitPos = (at + 4) * 8;
  mNextFrameBit = mBitPos + mFrameLength * 8;
  return 0;
}

uint32_t CMpegBase::FrameOutputBytes() const {
  const uint32_t perChannel = mLayer == 1 ? 768u : mLayer == 3 && mLsf ? 1152u : 2304u;
  return perChannel * static_cast<uint32_t>(mChannels);
}

void CMpegBase::OpenLayer() {
  mBytesPerFrame = FrameOutputBytes();
  const uint32_t k = mLayer == 1 ? 48000 : mLayer == 3 && mLsf ? 72000 : 144000;
  mAverageFrame = k * mBitRate / mFrequency;
  mAverageRemainder = (k * mBitRate - mFrequency * mAverageFrame) / 100;
  mFrequency100 = mFrequency / 100;
}

void CMpegBase::SetStreamLength(uint32_t size) {
  OpenLayer();
  mFrameCount = static_cast<uint32_t>(muldiv(static_cast<int32_t>(size + 1), static_cast<int32_t>(mFrequency100),
                                             static_cast<int32_t>(mFrequency100 * mAverageFrame + mAverageRemainder)));
  mOutputLength = mFrameCount * mBytesPerFrame;
}

int32_t CMpegBase::Open(const uint8_t* data, uint32_t size) {
  mData = data;
  mSize = size;
  if (GetHeader() != 0) return -1;
  OpenSynth();
  mOutputRead = mOutputHave = 0;
  mOutputPosition = 0;
  mFramesDecoded = 0;
  SetStreamLength(size);
  CountFrames();
  mOpen = true;
  SeekBits(0);
  return 0;
}

void CMpegBase::CountFrames() {
  CountFrames(mSize, [this](uint32_t at, uint32_t& header) {
    header = static_cast<uint32_t>(mData[at]) << 24 | mData[at + 1] << 16 | mData[at + 2] << 8 | mData[at + 3];
    return true;
  });
}

int32_t CMpegBase::Open(uint32_t headerValue, uint32_t size) {
  if (ProcessHeader(headerValue) != 0) return -1;
  OpenSynth();
  mOutputRead = mOutputHave = 0;
  mOutputPosition = 0;
  mFramesDecoded = 0;
  SetStreamLength(size);
  mOpen = true;
  SeekBits(0);
  return 0;
}

void CMpegBase::Reset() {
  mOutputPosition = 0;
  mFramesDecoded = 0;
  mOutputRead = mOutputHave = 0;
  mBitPos = mNextFrameBit = 0;
  SeekBits(0);
}

int32_t CMpegBase::Close() {
  mOpen = false;
  return 0;
}

int32_t CMpegBase::Decode(int16_t* output) {
  if (DecodeHeader() != 0) return -1;
  return DecodeFrame(output);
}

int32_t CMpegBase::DecodeFrame(int16_t* output) {
  // A protected frame's CRC word follows the header; the data begin after it.
  if (mProtection == 0) mBitPos += 16;
  if (mLayer == 1) return DecodeLayer1(output);
  if (mLayer == 2) return DecodeLayer2(output);
  // Layer III is not decoded: its frames play as silence of their length, never as stale bytes.
  std::memset(output, 0, FrameOutputBytes());
  if (!mSilenceNoted) {
    mSilenceNoted = true;
    kvl::Log("sound: an MPEG audio stream of layer III cannot be decoded; it plays as silence");
  }
  return 0;
}

uint32_t CMpegBase::Read(void* buffer, uint32_t bytes) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t s = 0;
  while (s < bytes) {
    if (mOutputRead < mOutputHave) {
      uint32_t n = mOutputHave - mOutputRead;
      if (n > bytes - s) n = bytes - s;
      std::memcpy(out + s, reinterpret_cast<const uint8_t*>(mOutput) + mOutputRead, n);
      mOutputRead += n;
      s += n;
      continue;
    }
    if (mBytesPerFrame == 0 || DecodeHeader() != 0) break;
    const uint32_t frameBytes = FrameOutputBytes();
    if (bytes - s >= frameBytes) {
      int16_t* direct = reinterpret_cast<int16_t*>(out + s);
      alignas(16) int16_t aligned[1152 * 2];
      const bool misaligned = reinterpret_cast<uintptr_t>(direct) % alignof(int16_t) != 0;
      if (DecodeFrame(misaligned ? aligned : direct) != 0) break;
      if (misaligned) std::memcpy(out + s, aligned, frameBytes);
      s += frameBytes;
      mOutputRead = mOutputHave = 0;
    } else {
      if (DecodeFrame(mOutput) != 0) break;
      mOutputHave = frameBytes;
      mOutputRead = 0;
    }
    ++mFramesDecoded;
    mOutputPosition = mOutputRead + (mFramesDecoded - 1) * mBytesPerFrame;
  }
  return s;
}

int32_t CMpegBase::DecodeLayer1(int16_t* output) {
  const Tables& t = GetTables();
  const int channels = mChannels;
  const int shared = SharedFrom(mMode, mModeExtension, channels, 32);
  int allocation[2][32];
  float scale[2][32];
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (sb >= shared && ch == 1) {
        allocation[1][sb] = allocation[0][sb];
        continue;
      }
      allocation[ch][sb] = static_cast<int>(GetBits(4));
      if (allocation[ch][sb] == 15) return -1;  // forbidden code: damaged
    }
  }
  for (int sb = 0; sb < 32; ++sb)
    for (int ch = 0; ch < channels; ++ch) scale[ch][sb] = allocation[ch][sb] ? t.scale[GetBits(6)] : 0.0f;
  alignas(16) float subbands[2][32];
  for (int s = 0; s < 12; ++s) {
    for (int sb = 0; sb < 32; ++sb) {
      const int a = allocation[0][sb];
      if (sb >= shared) {
        // Joint stereo: one sample for both channels, each with its own scale factor.
        float value = 0.0f;
        if (a) {
          const uint32_t levels = (2u << a) - 1;
          value = (2.0f * static_cast<float>(GetBits(a + 1)) - static_cast<float>(levels - 1)) / static_cast<float>(levels);
        }
        subbands[0][sb] = value * scale[0][sb];
        subbands[1][sb] = value * scale[1][sb];
        continue;
      }
      for (int ch = 0; ch < channels; ++ch) {
        const int bits = allocation[ch][sb] + 1;
        if (bits == 1) {
          subbands[ch][sb] = 0.0f;
          continue;
        }
        const uint32_t levels = (1u << bits) - 1;
        subbands[ch][sb] = (2.0f * static_cast<float>(GetBits(bits)) - static_cast<float>(levels - 1)) /
                           static_cast<float>(levels) * scale[ch][sb];
      }
    }
    SynthesisStep(subbands[0], subbands[1], output + s * 32 * channels);
    mHistoryOffset = (mHistoryOffset + 1) & 15;
  }
  return 0;
}

int32_t CMpegBase::DecodeLayer2(int16_t* output) {
  const Tables& t = GetTables();
  const int channels = mChannels;
  const int tableIndex =
      mLsf ? 4 : (mFrequencyIndex == 3 ? 0 : kTranslate[mFrequencyIndex][channels == 1][mBitRateIndex]);
  const AllocTable& table = kAllocTables[tableIndex];
  const int sbLimit = table.sbLimit;
  mSbLimit = sbLimit;
  const int shared = SharedFrom(mMode, mModeExtension, channels, sbLimit);
  int quant[2][32];  // class number, or -1 for none
  int scfsi[2][32] = {};
  float scale[2][32][3] = {};
  int sb = 0;
  for (int r = 0; r < table.runs; ++r) {
    for (int i = 0; i < table.run[r].subbands; ++i, ++sb) {
      for (int ch = 0; ch < channels; ++ch) {
        if (sb >= shared && ch == 1) {
          quant[1][sb] = quant[0][sb];  // joint stereo: one allocation for both channels
          continue;
        }
        const uint32_t code = GetBits(table.run[r].bits);
        quant[ch][sb] = code ? table.run[r].classes[code - 1] : -1;
      }
    }
  }
  for (sb = 0; sb < sbLimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (quant[ch][sb] >= 0) scfsi[ch][sb] = static_cast<int>(GetBits(2));
  for (sb = 0; sb < sbLimit; ++sb)
    for (int ch = 0; ch < channels; ++ch) {
      if (quant[ch][sb] < 0) continue;
      float* f = scale[ch][sb];
      switch (scfsi[ch][sb]) {
        case 0:
          f[0] = t.scale[GetBits(6)];
          f[1] = t.scale[GetBits(6)];
          f[2] = t.scale[GetBits(6)];
          break;
        case 1:
          f[0] = f[1] = t.scale[GetBits(6)];
          f[2] = t.scale[GetBits(6)];
          break;
        case 2:
          f[0] = f[1] = f[2] = t.scale[GetBits(6)];
          break;
        default:
          f[0] = t.scale[GetBits(6)];
          f[1] = f[2] = t.scale[GetBits(6)];
          break;
      }
    }
  alignas(16) float subbands[3][2][32];
  // Sub-bands past the limit stay silent for the whole frame.
  for (int k = 0; k < 3; ++k)
    for (int ch = 0; ch < channels; ++ch)
      for (sb = sbLimit; sb < 32; ++sb) subbands[k][ch][sb] = 0.0f;
  // The codes, with the reader's position kept in a register (the class tables give 3 to 16 bits).
  SampleBits bits{mData, mSize, mBitPos};
  for (int gr = 0; gr < 12; ++gr) {
    const int part = gr / 4;
    for (sb = 0; sb < sbLimit; ++sb) {
      const int reads = sb >= shared ? 1 : channels;
      for (int ch = 0; ch < reads; ++ch) {
        const int c = quant[ch][sb];
        float values[3];
        if (c < 0) {
          values[0] = values[1] = values[2] = 0.0f;
        } else if (kClasses[c].grouped) {
          const QuantClass& q = kClasses[c];
          const uint32_t code = bits.Get(q.bits);
          // Only levels^3 codes exist (27, 125, 729); anything past them is a damaged stream.
          if (code >= q.levels * q.levels * q.levels) {
            mBitPos = bits.pos;
            return -1;
          }
          const float* group = t.Groups(q.levels)[code];
          values[0] = group[0];
          values[1] = group[1];
          values[2] = group[2];
        } else {
          const int n = kClasses[c].bits;
          const float factor = t.factor[c], offset = t.offset[c];
          for (int k = 0; k < 3; ++k) values[k] = static_cast<float>(bits.Get(n)) * factor + offset;
        }
        if (reads == 1 && channels == 2) {
          for (int k = 0; k < 3; ++k) {
            subbands[k][0][sb] = values[k] * scale[0][sb][part];
            subbands[k][1][sb] = values[k] * scale[1][sb][part];
          }
        } else {
          for (int k = 0; k < 3; ++k) subbands[k][ch][sb] = values[k] * scale[ch][sb][part];
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      int16_t* out = output + (gr * 3 + k) * 32 * channels;
      SynthesisStep(subbands[k][0], subbands[k][1], out);
      mHistoryOffset = (mHistoryOffset + 1) & 15;
    }
  }
  mBitPos = bits.pos;
  return 0;
}

// One step of the standard's polyphase synthesis for one channel: 32 sub-band values in, 32
// samples out. The history holds 16 sets of 64 transform values, the newest at the set the offset
// names.
void CMpegBase::Synthesis(int channel, const float* subbands, int16_t* output) {
  const Tables& t = GetTables();
  float* history = mHistory[channel];
  const int newest = (16 - mHistoryOffset) & 15;
  float* v = history + newest * 64;
  // The 64 transform values are cos((16 + i)(2k + 1) pi / 64) sums of the sub-band values, which
  // the 32-value cosine transform X gives with the cosine's symmetries: X[16 + i] for i below 16,
  // 0 at 16, -X[48 - i] up to 48 and -X[i - 48] after.
  alignas(16) float x[32];
  std::memcpy(x, subbands, sizeof x);
  Dct<32>(x, t.dct);
  for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
  v[16] = 0.0f;
  for (int i = 17; i <= 48; ++i) v[i] = -x[48 - i];
  for (int i = 49; i < 64; ++i) v[i] = -x[i - 48];
  // Window tap j + 64a meets the first half of set 2a, tap j + 64a + 32 the second half of set 2a + 1.
  // Four outputs at a time keep their sums in a register through all 16 sets, in the same order of
  // additions as one output at a time.
  const float* even[8];
  const float* odd[8];
  for (int a = 0; a < 8; ++a) {
    even[a] = history + ((newest + 2 * a) & 15) * 64;
    odd[a] = history + ((newest + 2 * a + 1) & 15) * 64 + 32;
  }
  alignas(16) float sum[32];
  for (int j = 0; j < 32; j += 8) {
    Float4 low{}, high{};
#pragma GCC unroll 8
    for (int a = 0; a < 8; ++a) {
      const float* w = t.window + 64 * a + j;
      const float* e = even[a] + j;
      const float* o = odd[a] + j;
      low += Load4(w) * Load4(e) + Load4(w + 32) * Load4(o);
      high += Load4(w + 4) * Load4(e + 4) + Load4(w + 36) * Load4(o + 4);
    }
    std::memcpy(sum + j, &low, sizeof low);
    std::memcpy(sum + j + 4, &high, sizeof high);
  }
  // To 16 bits, cut toward zero and held within range; a NaN (from a damaged stream) becomes the
  // lowest value, as each comparison with it fails.
  alignas(16) int16_t samples[32];
  for (int j = 0; j < 32; ++j) {
    float value = sum[j] > -32768.0f ? sum[j] : -32768.0f;
    value = value < 32767.0f ? value : 32767.0f;
    samples[j] = static_cast<int16_t>(static_cast<int32_t>(value));
  }
  std::memcpy(output, samples, sizeof samples);
}

void CMpegBase::SynthesisStep(const float* left, const float* right, int16_t* output) {
  if (mChannels == 1) {
    Synthesis(0, left, output);
    return;
  }
  // Both channels' samples made apart, then laid side by side in one pass.
  alignas(16) int16_t samples[2][32];
  Synthesis(0, left, samples[0]);
  Synthesis(1, right, samples[1]);
  for (int j = 0; j < 32; ++j) {
    output[2 * j] = samples[0][j];
    output[2 * j + 1] = samples[1][j];
  }
}
