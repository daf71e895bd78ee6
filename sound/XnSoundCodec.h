// Codecs at the bottom of a pipe chain (PCM from memory or from the bank file, timed silence),
// the loop codec and the sample callback pipe that chains a sentence's next sample.
#pragma once

#include <cstdint>

#include "sound/XnBank.h"
#include "sound/XnSoundSamplePipe.h"

// Sample format bits.
enum : uint8_t {
  kFormat8Bit = 0x01,
  kFormat16Bit = 0x02,
  kFormat11k = 0x04,
  kFormat22k = 0x08,
  kFormat44k = 0x10,
  kFormatMono = 0x20,
  kFormatStereo = 0x40,
};

// Bytes added to a codec's last piece when its end is timed.
constexpr uint32_t kEndSlackBytes = 4608;

// Forwards every codec operation to the codec attached below it.
class XnSoundSPCodec : public XnSoundSamplePipe {
 public:
  void GetInfo(XnSoundSampleInfo& info) override;
  uint32_t GetSampleRate() override;
  void Restart() override;
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  virtual uint8_t* GetDataStart();
  virtual void SetDataPosition(uint32_t position);
  virtual uint32_t GetDataPosition();
  virtual uint32_t GetDataSize();
  virtual void SetSampleRate(uint32_t rate);
  virtual uint32_t GetBitRate();
  virtual uint32_t GetChannels();
  virtual XnSoundSPCodec* GetCodec();
};

class XnSoundSampleCodec : public XnSoundSPCodec {
 public:
  XnSoundSampleCodec(const XnSampleHeader& header, XnRefRelease* reference);
  XnSoundSampleCodec() = default;
  ~XnSoundSampleCodec() override;

  void GetInfo(XnSoundSampleInfo& info) override { XnSoundSamplePipe::GetInfo(info); }
  uint32_t GetSampleRate() override;
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  uint8_t* GetDataStart() override { return mDataStart; }
  void SetDataPosition(uint32_t position) override { mPosition = position; }
  uint32_t GetDataPosition() override { return mPosition; }
  uint32_t GetDataSize() override { return mDataSize; }
  void SetSampleRate(uint32_t rate) override;
  uint32_t GetBitRate() override { return (mFormat & kFormat16Bit) ? 16 : 8; }
  uint32_t GetChannels() override { return (mFormat & kFormatStereo) ? 2 : 1; }
  XnSoundSPCodec* GetCodec() override { return this; }
  void SetDataStart(uint8_t* start) override { mDataStart = start; }
  // Starts timing the end unless immediate; false when nothing was set.
  virtual bool SetTime(bool immediate, uint32_t bytes);

  void SetSampleFormatFromHeader(const XnSampleHeader& header);
  uint8_t GetSampleFormat() const { return mFormat; }
  bool IsTimeComplete() const;
  uint32_t Timed() const { return mEndTime; }

 protected:
  XnRefRelease* mReference = nullptr;
  uint32_t mDataSize = 0;
  uint8_t* mDataStart = nullptr;
  uint32_t mEndTime = 0;
  uint32_t mPosition = 0;
  uint8_t mFormat = 0;
};

// PCM held in memory.
class _XnSoundSampleWAV : public XnSoundSampleCodec {
 public:
  XN_SOUND_CACHED(_XnSoundSampleWAV)
  _XnSoundSampleWAV(const XnSampleHeader& header, XnRefRelease* reference) : XnSoundSampleCodec(header, reference) {}
  void Restart() override { mPosition = 0; }
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;
};

// PCM read from the bank file as it plays.
class _XnSoundSampleWAVFile : public _XnSoundSampleWAV {
 public:
  XN_SOUND_CACHED(_XnSoundSampleWAVFile)
  _XnSoundSampleWAVFile(wml::FileSystem::CFile* file, const XnSampleHeader& header, uint32_t dataOffset,
                        XnRefRelease* reference);
  void Restart() override;
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;

 private:
  wml::FileSystem::CFile* mFile;
  uint32_t mDataOffset;
  uint32_t mBytesRead = 0;
};

// Silence that ends once the given bytes have had time to play.
class XnTimerCodec : public XnSoundSampleCodec {
 public:
  XN_SOUND_CACHED(XnTimerCodec)
  XnTimerCodec(uint8_t format, uint32_t bytes);
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;
};

// Repeats the codec below it without end.
class _XnSoundCodecLoop : public XnSoundSPCodec {
 public:
  XN_SOUND_CACHED(_XnSoundCodecLoop)
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;
};

// The loop codec's clean-up object: gives the spare loop codecs of its cache back to the heap.
class _CS__XnSoundCodecLoop {
 public:
  virtual ~_CS__XnSoundCodecLoop() = default;
  // Clears the cache, then deletes this object as well when freeThis is set (it must then have come
  // from new). Answers how many spares were given back.
  uint32_t Destruct(bool freeThis);
};

// Calls the sound callback when its codec ends, so that the next sample follows without a gap.
class _XnSoundSampleCallback : public XnSoundUserCallback {
 public:
  XN_SOUND_CACHED(_XnSoundSampleCallback)
  explicit _XnSoundSampleCallback(XnSndCallback* callback) : mCallback(callback) {}
  int32_t SetInfo(XnSoundSampleInfo& info) override;
  void GetInfo(XnSoundSampleInfo& info) override;
  int32_t GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) override;
  // Ends the attached chain: the sound callback runs and may attach the next sample here; when it
  // attaches none, silence in the ended sample's format follows until the given bytes (and the
  // usual slack) have had time to play. false, with nothing done, when nothing is attached.
  bool GetNextSample(uint32_t bytes);
  // Whether this thread runs the sound callback of a callback pipe in the given pipe's chain.
  static bool CallsBackIn(XnSoundSamplePipe* pipe);
  // Depth of nested callback pulls on this thread.
  static int32_t& Depth();

 private:
  XnSndCallback* mCallback;
};

// The studio clock the codecs time their ends by.
uint32_t QdTime_GetClock_wrap();
