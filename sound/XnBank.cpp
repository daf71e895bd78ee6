/*
 * Opens a bank of samples from one file and answers questions about a sample by its number,
 * counting from 1. GenerateBank constructs the bank, has RegisterBank read the position table,
 * headers and first bytes, and wraps the result in a Bank::CBank that owns it. RetrieveSample and
 * GetSamplePosition then only read those arrays, which stay until Deregister frees them.
 * RegisterBank has to run once, on a fresh bank, before the look-ups find anything.
 */
#include "sound/XnBank.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

uint32_t CvtDblUl(double value) {
  // The negated test also catches NaN, for which value >= 0.0 is false.
  if (!(value >= 0.0)) return 0;
  if (value >= 4294967296.0) return 4294967295u;
  if (value >= 2147483648.0) return 2147483648u + static_cast<uint32_t>(value - 2147483648.0);
  return static_cast<uint32_t>(value);
}

void CFormat::FillWaveFormatEx() {
  if (mFilled) return;
  mFilled = 1;
  XnWaveFormatEx& w = mWaveFormat;
  if (mHeader) {
    w.mChannels = (mHeader->mFlags & kSampleStereo) ? 2 : 1;
    w.mSamplesPerSec = mHeader->mSampleRate;
    w.mBitsPerSample = mHeader->mBitsPerSample;
  }
  w.mBlockAlign = static_cast<uint16_t>(w.mBitsPerSample * w.mChannels / 8);
  w.mAvgBytesPerSec = w.mSamplesPerSec * w.mBlockAlign;
  w.mExtraSize = 0;
}

int32_t muldiv(int32_t a, int32_t b, int32_t c) {
  // Multiplying as unsigned makes overflow wrap instead of being undefined: 65536 * 65536 gives 0.
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  if (c == 0 || (c == -1 && product == INT32_MIN)) return product;
  return product / c;
}

XnSoundBankInfo::XnSoundBankInfo(uint32_t kind, const char* path, uint32_t size)
    : mKind(kind), mPath(path ? path : ""), mSize(size) {}

XnBank::XnBank(XnRefRelease* component) : mComponent(component) {
  if (mComponent) mComponent->AddRef();
}

XnBank::~XnBank() {
  if (mComponent) mComponent->Release();
}

// Length in milliseconds, worked out from bytes: 176400 bytes of 16-bit stereo at 44100 Hz halve
// twice to 44100 frames, so 1000. An unknown sample number gives 0.
uint32_t XnBank::GetSampleLength(uint32_t n) {
  XnSampleHeader* header = nullptr;
  if (RetrieveSample(&header, n) != 0 || !header) return 0;
  double size = header->mDataSize;
  if (header->mFlags & kSampleStereo) size /= 2;
  if (header->mBitsPerSample == 16) size /= 2;
  return CvtDblUl(size / header->mSampleRate * 1000.0);
}

XnMMFileBank::XnMMFileBank(const wml::FileSystem::CFile& file, XnRefRelease* component)
    : XnBank(component), mFile(file) {}

// Deregister has to run here, because its override and the headers are gone by the time the base
// destructor runs.
XnMMFileBank::~XnMMFileBank() { Deregister(); }

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

int32_t XnMMFileBank::RegisterBank(const char* path, uint32_t size) {
  uint8_t word[4];
  if (mFile.Seek(0, wml::FileSystem::kSeekStart) < 0 || mFile.Read(word, 4) != 4) {
    Deregister();
    return -1;
  }
  // Banks come from asset packs and converted worlds too: the count and every sample are held to
  // what the file really holds.
  const int32_t fileSize = mFile.GetSize();
  // Positions follow the 4-byte count, so a 4096-byte file has room for at most (4096 - 4) / 4 =
  // 1023.
  const uint32_t bound = fileSize >= 4 ? (static_cast<uint32_t>(fileSize) - 4) / 4 : 0;
  uint32_t n = Le32(word);
  if (n > bound) n = bound;
  mPositions = new (std::nothrow) uint32_t[n ? n : 1];
  if (!mPositions) {
    Deregister();
    return -1;
  }
  std::vector<uint8_t> table(static_cast<size_t>(n) * 4);
  if (n && mFile.Read(table.data(), n * 4) != static_cast<int32_t>(n * 4)) {
    Deregister();
    return -1;
  }
  for (uint32_t i = 0; i < n; ++i) mPositions[i] = Le32(&table[i * 4]);
  mNumSamples = n;
  mHeaders = new (std::nothrow) XnSampleHeader[n ? n : 1];
  if (!mHeaders) return 0;
  // The first bytes of a bank's samples are parts of its file that do not overlap, so all of them
  // together hold no more than the file. Samples listed twice share one buffer; headers laid over one
  // another to claim the same bytes many times over (a file asking for a thousand times its size)
  // get nothing to play past that budget.
  mSharedFirstBytes.assign(n, 0);
  std::unordered_map<uint32_t, uint32_t> firstAt;
  uint64_t budget = static_cast<uint64_t>(fileSize);
  for (uint32_t i = 0; i < n; ++i) {
    XnSampleHeader& h = mHeaders[i];
    // With positions 4096, 8192, 4096 the third sample copies the first one's header, pointer
    // included; the mark keeps Deregister from freeing that buffer twice.
    if (const auto seen = firstAt.find(mPositions[i]); seen != firstAt.end()) {
      h = mHeaders[seen->second];
      mSharedFirstBytes[i] = 1;
      continue;
    }
    uint8_t raw[kSampleFileHeaderSize];
    const uint64_t at = mPositions[i];
    if (mFile.Seek(mPositions[i], wml::FileSystem::kSeekStart) < 0 ||
        mFile.Read(raw, kSampleFileHeaderSize) != static_cast<int32_t>(kSampleFileHeaderSize))
      continue;  // left as data size 0: nothing to play
    h.mDataSize = Le32(raw + 4);
    h.mSampleRate = static_cast<uint16_t>(raw[24] | raw[25] << 8);
    h.mBitsPerSample = raw[26];
    h.mFlags = raw[27];
    h.mValue28 = Le32(raw + 28);
    h.mDecodedLength = Le32(raw + 32);
    // The sum is 64-bit because at is, so a huge data size can't wrap round and pass.
    if (Le32(raw) != kSampleFileHeaderSize || h.mDataSize == 0 ||
        at + kSampleFileHeaderSize + h.mDataSize > static_cast<uint64_t>(fileSize)) {
      h.mDataSize = 0;
      continue;
    }
    const uint32_t first = h.mDataSize < kSampleFirstBytes ? h.mDataSize : kSampleFirstBytes;
    // A 100000-byte file has room for twelve full blocks of 8192, leaving 1696 for a shorter
    // sample.
    if (first > budget) {
      h.mDataSize = 0;
      continue;
    }
    budget -= first;
    firstAt.emplace(mPositions[i], i);
    h.mFirstBytes = new (std::nothrow) uint8_t[first];
    // The header read left the file at the sample's data, so no seek is needed. A short read is
    // blanked whole.
    if (h.mFirstBytes && mFile.Read(h.mFirstBytes, first) != static_cast<int32_t>(first))
      std::memset(h.mFirstBytes, 0, first);
  }
  return 0;
}

// On success *header points into the bank's own array and is valid only until Deregister; on
// failure it is left as it was.
int32_t XnMMFileBank::RetrieveSample(XnSampleHeader** header, uint32_t n) {
  if (n == 0 || n > mNumSamples || !mHeaders) return -1;
  *header = &mHeaders[n - 1];
  return 0;
}

uint32_t XnMMFileBank::GetSamplePosition(uint32_t n) {
  if (n == 0 || n > mNumSamples || !mPositions) return 0;
  return mPositions[n - 1];
}

// Runs after a failed registration and again from the destructor, so pointers and counts are
// reset. mNumSamples has to last until the first bytes are freed.
void XnMMFileBank::Deregister() {
  mFile.Close();
  delete[] mPositions;
  mPositions = nullptr;
  if (mHeaders) {
    for (uint32_t i = 0; i < mNumSamples; ++i)
      if (i >= mSharedFirstBytes.size() || !mSharedFirstBytes[i]) delete[] mHeaders[i].mFirstBytes;
    delete[] mHeaders;
    mHeaders = nullptr;
  }
  mSharedFirstBytes.clear();
  mNumSamples = 0;
}

namespace Bank {

CBank::~CBank() {
  if (mBank) mBank->Release();
}

}  // namespace Bank

int32_t CBankFactory::ConstructBank(XnBank** out, XnSoundBankInfo& info, XnRefRelease* component) {
  *out = new XnMMFileBank(info.GetFile(), component);
  return 0;
}

// The CBank takes over the reference made by ConstructBank without adding one, so the bank is
// released here only when registration fails.
Bank::CBank* CBankFactory::GenerateBank(XnSoundBankInfo& info, XnRefRelease* component) {
  XnBank* bank = nullptr;
  if (ConstructBank(&bank, info, component) != 0 || !bank) return nullptr;
  if (bank->RegisterBank(info.GetPath(), info.GetSize()) != 0) {
    bank->Release();
    return nullptr;
  }
  return new Bank::CBank(bank);
}
