// The Mac utility library the game sits on, and the few Toolbox calls it makes by their Mac names.
#pragma once

#include <cstddef>
#include <cstdint>

struct GrafPort;

// QuickDraw's rectangle.
struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

namespace KellsUtilities {

// The shared empty text: a string of length 0 always points here and never frees it.
extern char gEmptyText[1];

class UString {
 public:
  UString();
  UString(const char* text);
  UString(const char* text, uint32_t n);
  UString(const UString& other);
  UString& operator=(const UString& other);
  virtual ~UString();

  uint32_t Length() const { return mLength; }
  const char* Text() const { return mText; }
  // A length-prefixed copy of text (at most 255 bytes), without a terminating zero.
  static void c2pcpy(unsigned char* destination, const char* text);

  static const UString kEmptyString;

  uint32_t mLength;
  char* mText;
};

class UResourceId {
 public:
  UResourceId(const char* name, int32_t number);
  bool operator==(const UResourceId& other) const;

  UString mName;
  int32_t mNumber;
};

class UVersion {
 public:
  UVersion(uint16_t major, uint8_t minor, uint8_t revision, uint16_t nonRelease);
  // There are no resource files behind it: only the default id answers, with fixed figures.
  void LoadFromResource(const UResourceId& id);

  static const UResourceId kDefaultVersionResource;

  uint16_t mMajor;
  uint8_t mMinor;
  uint8_t mRevision;
  uint32_t mStage;
  uint16_t mNonRelease;
  uint8_t mRegion;
  UString mShortText;
  UString mLongText;
};

class URectangle {
 public:
  // The Windows-style rectangle of the window calls.
  struct LongRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
  };

  URectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual ~URectangle() = default;

  int32_t mLeft;
  int32_t mTop;
  int32_t mRight;
  int32_t mBottom;
};

class URectangleMac : public URectangle {
 public:
  URectangleMac(int32_t left, int32_t top, int32_t right, int32_t bottom);
  explicit URectangleMac(const Rect& rect);
  void ToGlobal(GrafPort* port);
  void ToLocal(GrafPort* port);
  // Valid until 128 more conversions: the rectangles come from a ring.
  operator Rect*() const;
};

struct UPointMac {
  int32_t h = 0;
  int32_t v = 0;
  void ToLocal(GrafPort* port);
};

class UEvent {
 public:
  UPointMac GetPosition() const { return mPosition; }
  uint16_t GetKeyModifiers() const { return mModifiers; }

  UPointMac mPosition;
  uint16_t mModifiers = 0;
};

class UAllocator {
 public:
  UAllocator() : mWord(0) {}
  void Clear(void* block, size_t n);

  uint32_t mWord;
};

class UAllocatorTemporary : public UAllocator {
 public:
  virtual ~UAllocatorTemporary() = default;
  // Null when memory runs out.
  virtual void* Allocate(size_t n);
  virtual void Free(void*& block);
};

class UMemoryAlignedBase {
 public:
  UMemoryAlignedBase(uint32_t count, uint32_t alignment, uint32_t elementSize, UAllocator* allocator);
  ~UMemoryAlignedBase();
  UMemoryAlignedBase(const UMemoryAlignedBase&) = delete;
  UMemoryAlignedBase& operator=(const UMemoryAlignedBase&) = delete;

  uint32_t mCount;
  void* mBlock;
  uint32_t mAlignment;
  uint32_t mElementSize;
};

// Game data is little-endian on this host too, so the swaps do nothing.
void _USwapBlock32(uint32_t* words, uint32_t n);
void _USwapBlock16(uint16_t* halves, uint32_t n);
uint32_t* _USwapCopy32(const uint32_t* words, uint32_t n);
uint8_t* _USwapAllocate(uint32_t bytes);
void _USwapDelete(void* array);

class UTimer {
 public:
  static uint64_t GetAbsolute();
  static uint64_t GetAbsoluteCycles();
  static int64_t GetWallSeconds();
  void SetRate(uint64_t period, uint8_t flag);

  uint64_t mPeriod = 0;
  uint64_t mNextDeadline = 0;
  uint8_t mFlag = 0;
};

class UThread {
 public:
  static void Yield();
  // Yield's pump, then sleeps up to `micros`: a wait on the real clock that leaves the core to others.
  static void Nap(uint64_t micros);
};

class USoundChannel {
 public:
  static void SetSafeMode(bool on);
};

// The kind GetItem takes to accept a folder only; any other kind accepts a file as well.
inline constexpr uint32_t kFolderItemKind = 0x666F6C64;  // 'fold'

// One item of the Mac file system: a file or a folder. The game's folder items live with the Mac
// file calls, which resolve them through the game paths.
class UFileItem {
 public:
  virtual ~UFileItem();
  virtual void GetPath(UString& path) const;
  // A new item inside this one (the caller deletes it), or null.
  virtual UFileItem* GetItem(const UString& name, uint32_t kind) const;
};

class UFolder : public UFileItem {
 public:
  UFileItem* GetItem(const UString& name, uint32_t kind) const override;
};

class UProcess {
 public:
  // The process's folder, made once and kept.
  UFolder* GetFolder();
};

extern UProcess gThisProcess;

}  // namespace KellsUtilities

namespace kvl {

// KVL_FIXED_CLOCK: microseconds a main-loop pass, so that scripted runs repeat exactly.
bool FixedClock();
void FixedClockYield();
// The fixed clock's time in microseconds at a pass after a number of yields.
uint64_t FixedClockMicros(uint64_t step, int pass, uint64_t yields);
// The step a KVL_FIXED_CLOCK text stands for; 0 leaves the fixed clock off.
uint64_t ParseFixedClockStep(const char* text);
bool SoundSafeMode();

}  // namespace kvl

void BlockMoveData(const void* source, void* destination, int32_t n);
void SetRect(Rect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom);
unsigned char* c2pstr(char* text);
uint8_t EqualString(const unsigned char* a, const unsigned char* b, uint8_t caseSensitive, uint8_t diacriticsSensitive);
int16_t Gestalt(uint32_t selector, int32_t* out);
uint32_t PlatformFPUFlags();
