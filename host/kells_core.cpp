// The utility library's strings, geometry, allocators, byte-order helpers and clocks.
#include "host/kells_core.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "base/log.h"
#include "host/host_hooks.h"

namespace KellsUtilities {

// Gives the game its strings, rectangles, memory blocks and time on top of the C library and the
// host hooks. Strings own a malloc'd copy of their text or point at one shared empty byte, and the
// copy and free helpers keep length and pointer in step. Timer readings all branch on one step
// value read once from the environment: zero takes the steady or system clock, anything else
// computes time from the main-loop pass and a shared yield count. Window coordinates shift by the
// origin the window hook reports.
char gEmptyText[1] = {0};

const UString UString::kEmptyString;

namespace {

// Overwrites the text pointer without freeing it, so it suits only a string under construction or
// one FreeText has just emptied. Null text or zero length yields the shared empty byte, so the
// pointer is never null.
void CopyInto(UString& s, const char* text, uint32_t n) {
  if (!text || n == 0) {
    s.mLength = 0;
    s.mText = gEmptyText;
    return;
  }
  s.mText = static_cast<char*>(malloc(n + 1));
  if (!s.mText) throw std::bad_alloc();
  memcpy(s.mText, text, n);
  s.mText[n] = 0;
  s.mLength = n;
}

void FreeText(UString& s) {
  if (s.mText != gEmptyText) free(s.mText);
  s.mText = gEmptyText;
  s.mLength = 0;
}

}  // namespace

UString::UString() : mLength(0), mText(gEmptyText) {}

UString::UString(const char* text) { CopyInto(*this, text, text ? static_cast<uint32_t>(strlen(text)) : 0); }

UString::UString(const char* text, uint32_t n) { CopyInto(*this, text, n); }

UString::UString(const UString& other) : UString() { *this = other; }

// The self check must come first, because FreeText would destroy the source text. A source whose
// first byte is zero becomes an empty string, whatever its length says.
UString& UString::operator=(const UString& other) {
  if (this == &other) return *this;
  FreeText(*this);
  if (other.mLength != 0 && other.mText && other.mText[0] != 0) CopyInto(*this, other.mText, other.mLength);
  return *this;
}

UString::~UString() { FreeText(*this); }

// "abc" becomes the bytes 3, a, b, c. The destination may need 256 bytes; null text writes only a
// zero count.
void UString::c2pcpy(unsigned char* destination, const char* text) {
  const size_t n = std::min<size_t>(text ? strlen(text) : 0, 255);
  destination[0] = static_cast<unsigned char>(n);
  if (n) memcpy(destination + 1, text, n);
}

UResourceId::UResourceId(const char* name, int32_t number) : mName(name), mNumber(number) {}

// Comparing the lengths first keeps memcmp inside both names. Names match byte for byte, case
// included.
bool UResourceId::operator==(const UResourceId& other) const {
  return mNumber == other.mNumber && mName.mLength == other.mName.mLength &&
         memcmp(mName.mText, other.mName.mText, mName.mLength) == 0;
}

URectangle::URectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : mLeft(std::min(left, right)), mTop(std::min(top, bottom)), mRight(std::max(left, right)),
      mBottom(std::max(top, bottom)) {}

URectangleMac::URectangleMac(int32_t left, int32_t top, int32_t right, int32_t bottom)
    : URectangle(left, top, right, bottom) {}

URectangleMac::URectangleMac(const Rect& r) : URectangle(r.left, r.top, r.right, r.bottom) {}

void URectangleMac::ToGlobal(GrafPort*) {
  int x, y;
  kvl::host_hooks::WindowOrigin(x, y);
  mLeft += x;
  mRight += x;
  mTop += y;
  mBottom += y;
}

void URectangleMac::ToLocal(GrafPort*) {
  int x, y;
  kvl::host_hooks::WindowOrigin(x, y);
  mLeft -= x;
  mRight -= x;
  mTop -= y;
  mBottom -= y;
}

URectangleMac::operator Rect*() const {
  // Callers keep the answer only briefly, so a ring of results stands in for a return by value.
  static Rect ring[128];
  static uint32_t next = 0;
  // The counter may wrap freely: 2^32 is a multiple of 128, so the slots still follow in order.
  Rect* r = &ring[next++ % 128];
  r->top = static_cast<int16_t>(mTop);
  r->left = static_cast<int16_t>(mLeft);
  r->bottom = static_cast<int16_t>(mBottom);
  r->right = static_cast<int16_t>(mRight);
  return r;
}

void UPointMac::ToLocal(GrafPort*) {
  int x, y;
  kvl::host_hooks::WindowOrigin(x, y);
  h -= x;
  v -= y;
}

void UAllocator::Clear(void* block, size_t n) {
  if (n) memset(block, 0, n);
}

void* UAllocatorTemporary::Allocate(size_t n) { return new (std::nothrow) uint8_t[n]; }

// The block must come from Allocate, to match its array new. Nulling the caller's pointer makes a
// second call do nothing.
void UAllocatorTemporary::Free(void*& block) {
  if (!block) return;
  delete[] static_cast<uint8_t*>(block);
  block = nullptr;
}

UMemoryAlignedBase::UMemoryAlignedBase(uint32_t count, uint32_t alignment, uint32_t elementSize, UAllocator*)
    : mCount(count), mBlock(nullptr), mAlignment(alignment), mElementSize(elementSize) {
  // Widened before multiplying, so the product cannot wrap at 32 bits. An empty array still gets
  // one byte.
  size_t bytes = static_cast<size_t>(count) * elementSize;
  if (bytes == 0) bytes = 1;
  // posix_memalign demands a power of two that is a multiple of the pointer size, hence the floor
  // of 8. On failure the block is null and the count keeps the requested value.
  if (posix_memalign(&mBlock, std::max<uint32_t>(alignment, 8), bytes) != 0)
    mBlock = nullptr;
  else
    memset(mBlock, 0, bytes);
}

UMemoryAlignedBase::~UMemoryAlignedBase() { free(mBlock); }

void _USwapBlock32(uint32_t*, uint32_t) {}
void _USwapBlock16(uint16_t*, uint32_t) {}

uint32_t* _USwapCopy32(const uint32_t* words, uint32_t n) {
  uint32_t* copy = new uint32_t[std::max<uint32_t>(n, 1)];
  if (n) memcpy(copy, words, n * sizeof(uint32_t));
  return copy;
}

// Rounds down to whole words and adds one: 5 bytes give 8, and 8 give 12.
uint8_t* _USwapAllocate(uint32_t bytes) { return new uint8_t[(bytes / 4) * 4 + 4]; }

void _USwapDelete(void* array) {
  if (array) ::operator delete[](array);
}

namespace {

std::chrono::steady_clock::time_point StartTime() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

uint64_t FixedClockStep() {
  static const uint64_t step = [] {
    StartTime();
    const uint64_t s = kvl::ParseFixedClockStep(getenv("KVL_FIXED_CLOCK"));
    if (s) kvl::Log("fixed clock: %lld microseconds a pass (KVL_FIXED_CLOCK, a test run)", static_cast<long long>(s));
    return s;
  }();
  return step;
}

std::atomic<uint64_t> gFixedClockYields{0};

uint64_t FixedNow() {
  return kvl::FixedClockMicros(FixedClockStep(), kvl::host_hooks::CurrentPass(), gFixedClockYields.load());
}

uint64_t SteadyNanos() {
  // Fixes the origin before the subtraction below, whose operands may be evaluated in either
  // order. A reading taken before the origin would go negative and turn huge as unsigned.
  StartTime();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - StartTime()).count());
}

bool gSoundSafeMode = false;

}  // namespace

uint64_t UTimer::GetAbsolute() { return FixedClockStep() ? FixedNow() : SteadyNanos() / 1000; }

// Counts nanoseconds, which agrees with the 1000000000 Gestalt reports as the processor clock: one
// cycle is one nanosecond.
uint64_t UTimer::GetAbsoluteCycles() { return FixedClockStep() ? FixedNow() * 1000 : SteadyNanos(); }

int64_t UTimer::GetWallSeconds() {
  // The fixed wall clock starts at 2001-01-01 00:00:00 UTC.
  if (FixedClockStep()) return static_cast<int64_t>(FixedNow() / 1000000) + 978307200;
  return static_cast<int64_t>(time(nullptr));
}

void UTimer::SetRate(uint64_t period, uint8_t flag) {
  mPeriod = period;
  mFlag = flag;
  mNextDeadline = GetAbsolute() + period;
}

void UThread::Yield() {
  kvl::host_hooks::PassPump();
  sched_yield();
}

void UThread::Nap(uint64_t micros) {
  kvl::host_hooks::PassPump();
  // The nanosecond field must stay below a billion, hence the split: 2500000 microseconds become 2
  // seconds and 500000000 nanoseconds.
  const struct timespec span = {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  nanosleep(&span, nullptr);
}

void USoundChannel::SetSafeMode(bool on) {
  gSoundSafeMode = on;
  kvl::Log("sound: safe mode %s (no effect on the host)", on ? "on" : "off");
}

}  // namespace KellsUtilities

namespace kvl {

bool FixedClock() { return KellsUtilities::FixedClockStep() != 0; }

void FixedClockYield() {
  if (FixedClock()) KellsUtilities::gFixedClockYields.fetch_add(1);
}

// A step of 16000 at pass 3 after 5 yields gives 48000 + 5000 = 53000 microseconds. Without the
// yield term, time would stand still within a pass.
uint64_t FixedClockMicros(uint64_t step, int pass, uint64_t yields) {
  return step * static_cast<uint64_t>(pass) + yields * 1000;
}

// Leading digits count and the rest is ignored: "16000x" gives 16000, while "abc" and "-5" give 0.
uint64_t ParseFixedClockStep(const char* text) {
  if (!text) return 0;
  const long long v = strtoll(text, nullptr, 10);
  return v > 0 ? static_cast<uint64_t>(v) : 0;
}

bool SoundSafeMode() { return KellsUtilities::gSoundSafeMode; }

}  // namespace kvl

void BlockMoveData(const void* source, void* destination, int32_t n) {
  // A negative count would become an enormous size, so it moves nothing. The two ranges may
  // overlap.
  if (n > 0) memmove(destination, source, static_cast<size_t>(n));
}

void SetRect(Rect* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  rect->top = top;
  rect->left = left;
  rect->bottom = bottom;
  rect->right = right;
}

unsigned char* c2pstr(char* text) {
  const size_t n = std::min<size_t>(strlen(text), 255);
  // Shifts the text before the count overwrites its first byte. The count takes the room of the
  // terminator, so the buffer need not grow, and the result is no longer zero-terminated.
  memmove(text + 1, text, n);
  text[0] = static_cast<char>(n);
  return reinterpret_cast<unsigned char*>(text);
}

// Compares length-prefixed strings. Only ASCII letters fold, and the last argument is ignored, so
// accented bytes must match exactly.
uint8_t EqualString(const unsigned char* a, const unsigned char* b, uint8_t caseSensitive, uint8_t) {
  if (a[0] != b[0]) return 0;
  for (int i = 1; i <= a[0]; ++i) {
    unsigned char x = a[i], y = b[i];
    if (!caseSensitive) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    }
    if (x != y) return 0;
  }
  return 1;
}

int16_t Gestalt(uint32_t selector, int32_t* out) {
  struct Answer {
    uint32_t selector;
    int32_t value;
  };
  static constexpr Answer kAnswers[] = {
      {0x70636C6B, 1000000000},  // 'pclk': processor clock
      {0x72616D20, 0x40000000},  // 'ram ': 1 GiB
  };
  for (const Answer& a : kAnswers) {
    if (a.selector != selector) continue;
    *out = a.value;
    return 0;
  }
  // An unknown selector leaves the caller's output untouched, so the nonzero result must be
  // checked before reading it.
  kvl::Log("Gestalt: unknown selector 0x%08x", selector);
  return -5551;
}

uint32_t PlatformFPUFlags() { return 0; }
