// Sample banks: one "…HD.sdt" file holding many samples, each behind a 40-byte header; the bank
// factory that opens them, and the small conversions the sound library shares.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/FileSystem.h"

// A sample's header as the codecs and channels read it.
struct XnSampleHeader {
  uint32_t mDataSize = 0;
  uint16_t mSampleRate = 0;
  uint8_t mBitsPerSample = 0;
  uint8_t mFlags = 0;
  uint32_t mValue28 = 0;
  uint32_t mDecodedLength = 0;
  uint8_t* mFirstBytes = nullptr;  // the first min(data size, 8192) bytes, or null
};

// Sample flags.
constexpr uint8_t kSampleStereo = 0x01;
constexpr uint8_t kSampleDecodedLength = 0x04;
constexpr uint8_t kSampleMpeg = 0x20;

constexpr uint32_t kSampleFileHeaderSize = 40;
constexpr uint32_t kSampleFirstBytes = 8192;

// A double to a u32: negatives (and NaN) 0, 2^32 and above 4294967295, others cut toward zero.
uint32_t CvtDblUl(double value);
// a * b / c in 32 bits, cut toward zero; the product itself for c = 0 (and for the one overflow).
int32_t muldiv(int32_t a, int32_t b, int32_t c);

// A sample's format as a wave-format record, filled once from its header.
struct XnWaveFormatEx {
  uint16_t mFormatTag = 0;
  uint16_t mChannels = 0;
  uint32_t mSamplesPerSec = 0;
  uint32_t mAvgBytesPerSec = 0;
  uint16_t mBlockAlign = 0;
  uint16_t mBitsPerSample = 0;
  uint16_t mExtraSize = 0;
};

class CFormat {
 public:
  CFormat() = default;
  explicit CFormat(const XnSampleHeader* header) : mHeader(header) {}
  // Without a header the record's own channels, rate and bits stand.
  void FillWaveFormatEx();

  const XnSampleHeader* mHeader = nullptr;
  XnWaveFormatEx mWaveFormat;
  uint8_t mFilled = 0;
};

// What the sound manager hands the factory.
class XnSoundBankInfo {
 public:
  XnSoundBankInfo() = default;
  XnSoundBankInfo(uint32_t kind, const char* path, uint32_t size = 0);
  wml::FileSystem::CFile& GetFile() { return mFile; }
  uint32_t GetSize() const { return mSize; }
  const char* GetPath() const { return mPath; }

  uint32_t mKind = 0;
  const char* mPath = "";
  wml::FileSystem::CFile mFile;
  uint32_t mSize = 0;
};

class XnBank : public XnRefRelease {
 public:
  explicit XnBank(XnRefRelease* component);
  ~XnBank() override;
  virtual int32_t RegisterBank(const char* path, uint32_t size) = 0;
  virtual uint32_t GetNumberOfSamples() { return mNumSamples; }
  virtual int32_t RetrieveSample(XnSampleHeader** header, uint32_t n) = 0;
  virtual uint32_t GetSampleLength(uint32_t n);
  virtual const char* GetSampleName(uint32_t n) { return nullptr; }
  virtual uint32_t GetSamplePosition(uint32_t n) { return 0; }
  virtual wml::FileSystem::CFile* GetHandle() { return nullptr; }
  virtual bool IsType(uint32_t kind) = 0;
  virtual bool IsStreaming() { return false; }
  virtual int32_t Initialise(XnBank** out) {
    *out = this;
    return 0;
  }
  virtual void Deregister() = 0;

 protected:
  uint32_t mNumSamples = 0;
  uint32_t* mPositions = nullptr;
  XnRefRelease* mComponent = nullptr;
};

// A bank read sample by sample from its file as it plays; only the headers and first bytes stay.
class XnMMFileBank : public XnBank {
 public:
  XnMMFileBank(const wml::FileSystem::CFile& file, XnRefRelease* component);
  ~XnMMFileBank() override;
  int32_t RegisterBank(const char* path, uint32_t size) override;
  int32_t RetrieveSample(XnSampleHeader** header, uint32_t n) override;
  uint32_t GetSamplePosition(uint32_t n) override;
  wml::FileSystem::CFile* GetHandle() override { return &mFile; }
  bool IsType(uint32_t kind) override { return kind == 1; }
  bool IsStreaming() override { return true; }
  void Deregister() override;

 private:
  wml::FileSystem::CFile mFile;
  XnSampleHeader* mHeaders = nullptr;
  std::vector<uint8_t> mSharedFirstBytes;  // 1 where a sample shares an earlier sample's first bytes
};

namespace Bank {

// The handle the sound manager gives out.
class CBank : public XnRefRelease {
 public:
  explicit CBank(XnBank* bank) : mBank(bank) {}
  ~CBank() override;
  bool IsType(uint32_t kind) { return mBank && mBank->IsType(kind); }
  uint32_t GetNumberOfSamples() { return mBank ? mBank->GetNumberOfSamples() : 0; }
  uint32_t GetSampleLength(uint32_t n) { return mBank ? mBank->GetSampleLength(n) : 0; }
  const char* GetSampleName(uint32_t n) { return mBank ? mBank->GetSampleName(n) : nullptr; }
  uint32_t GetSamplePosition(uint32_t n) { return mBank ? mBank->GetSamplePosition(n) : 0; }
  bool IsStreaming() { return mBank && mBank->IsStreaming(); }
  bool RetrieveSample(XnSampleHeader** header, uint32_t n) { return mBank && mBank->RetrieveSample(header, n) >= 0; }
  XnRefRelease* GetBankAsRefRelease() { return mBank; }
  operator wml::FileSystem::CFile*() { return mBank ? mBank->GetHandle() : nullptr; }

 private:
  XnBank* mBank;
};

}  // namespace Bank

class CBankFactory {
 public:
  virtual ~CBankFactory() = default;
  virtual Bank::CBank* GenerateBank(XnSoundBankInfo& info, XnRefRelease* component);
  virtual int32_t ConstructBank(XnBank** out, XnSoundBankInfo& info, XnRefRelease* component);
};
