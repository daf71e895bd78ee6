// One reserved window of address space for all game data, so that a 32-bit field can hold the
// offset of any game structure. Size classes with LIFO free lists, large blocks in 64 KiB spans.
#include "host/arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "base/log.h"

#if defined(__SANITIZE_ADDRESS__)
#define KVL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVL_LEAK_CHECKED 1
#endif
#endif
#ifdef KVL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace kvl {

char* gArenaBase = nullptr;

namespace {

constexpr uint64_t kReservation = kArenaWindowSize + (1ull << 32);
constexpr uint64_t kFirstTop = 4096;
constexpr uint32_t kLive = 0x4C495645;  // "LIVE"
constexpr uint32_t kFree = 0x46524545;  // "FREE"
constexpr int kClassCount = 43;
constexpr int kLargeClass = 43;
constexpr size_t kLargestClassSize = 1048576;
constexpr uint64_t kLargeGrain = 65536;

struct Header {
  uint64_t size;
  int32_t sizeClass;
  uint32_t mark;
};
static_assert(sizeof(Header) == 16);

struct Hole {
  uint64_t offset;
  uint64_t span;
};

// Never destroyed, so blocks can still be freed by static destructors at exit.
std::mutex& Lock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
uint64_t gTop = 0;
uint64_t gLiveBytes = 0;
void* gFreeHeads[kClassCount] = {};
std::vector<Hole>* gHoles = nullptr;

[[noreturn]] void Fatal(const char* message, const void* address) {
  LogRawF("arena: %s (%p)\n", message, address);
  abort();
}

int ClassOf(size_t n) {
  if (n <= 512) return n == 0 ? 0 : static_cast<int>((n + 15) / 16) - 1;
  int c = 32;
  while ((1024ull << (c - 32)) < n) ++c;
  return c;
}

uint64_t ClassSize(int c) { return c < 32 ? 16ull * (c + 1) : 1024ull << (c - 32); }

// Only called for sizes the window can hold, so the sum cannot wrap.
uint64_t LargeSpan(uint64_t n) { return (n + 16 + kLargeGrain - 1) & ~(kLargeGrain - 1); }

// A request the window could never hold; checked before any span is worked out, so sizes near
// SIZE_MAX cannot wrap to a small span.
bool LargerThanWindow(uint64_t n) { return n > kArenaWindowSize - sizeof(Header); }

void ReserveLocked() {
  if (gArenaBase) return;
  const int prot = PROT_READ | PROT_WRITE;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  char* base = nullptr;
  void* map = mmap(nullptr, kReservation, prot, flags, -1, 0);
  if (map != MAP_FAILED) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(map);
    const uintptr_t aligned = (start + 0xFFFFFFFFull) & ~uintptr_t{0xFFFFFFFF};
    const uintptr_t end = start + kReservation;
    if (aligned > start) munmap(map, aligned - start);
    if (end > aligned + kArenaWindowSize) munmap(reinterpret_cast<void*>(aligned + kArenaWindowSize), end - (aligned + kArenaWindowSize));
    base = reinterpret_cast<char*>(aligned);
  } else {
    map = mmap(nullptr, kArenaWindowSize, prot, flags, -1, 0);
    if (map == MAP_FAILED) Fatal("could not reserve the address range", nullptr);
    base = static_cast<char*>(map);
  }
  gTop = kFirstTop;
  gHoles = new std::vector<Hole>;
  // Published last: a thread that sees the base without the lock sees a reserved arena.
  __atomic_store_n(&gArenaBase, base, __ATOMIC_RELEASE);
}

// The base once published never changes, so readers need no lock.
char* PublishedBase() { return __atomic_load_n(&gArenaBase, __ATOMIC_ACQUIRE); }

Header* HeaderOf(const void* body) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(body)) - sizeof(Header));
}

#ifdef KVL_LEAK_CHECKED
// The arena is mapped outside the heap, so the leak checker would not see heap blocks that only
// arena records point at (a window's draw objects) and would report them as lost. The part of the
// window in use is shown to it as a root region, a chunk at a time as the top rises.
constexpr uint64_t kLeakChunk = 16ull << 20;
uint64_t gLeakShown = 0;
void ShowToLeakChecker() {
  while (gLeakShown < gTop) {
    __lsan_register_root_region(gArenaBase + gLeakShown, kLeakChunk);
    gLeakShown += kLeakChunk;
  }
}
#else
void ShowToLeakChecker() {}
#endif

// Null when the window has no room; nothing changes then.
char* CutAtTop(uint64_t bytes) {
  if (kArenaWindowSize - gTop < bytes) return nullptr;
  char* at = gArenaBase + gTop;
  gTop += bytes;
  ShowToLeakChecker();
  return at;
}

char* TakeHole(uint64_t span) {
  size_t best = gHoles->size();
  for (size_t i = 0; i < gHoles->size(); ++i) {
    const Hole& h = (*gHoles)[i];
    if (h.span < span || h.span - span > (h.span >> 2)) continue;
    if (best == gHoles->size() || h.span < (*gHoles)[best].span) best = i;
  }
  if (best == gHoles->size()) return nullptr;
  char* at = gArenaBase + (*gHoles)[best].offset;
  gHoles->erase(gHoles->begin() + static_cast<ptrdiff_t>(best));
  return at;
}

}  // namespace

char* ArenaBase() {
  if (char* base = PublishedBase()) return base;
  std::lock_guard<std::mutex> hold(Lock());
  ReserveLocked();
  return gArenaBase;
}

void* ArenaAlloc(size_t n) {
  std::lock_guard<std::mutex> hold(Lock());
  ReserveLocked();
  if (LargerThanWindow(n)) return nullptr;
  char* at = nullptr;
  int sizeClass;
  if (n <= kLargestClassSize) {
    sizeClass = ClassOf(n);
    if (void* head = gFreeHeads[sizeClass]) {
      memcpy(&gFreeHeads[sizeClass], head, sizeof(void*));
      at = static_cast<char*>(head) - sizeof(Header);
    } else {
      at = CutAtTop(ClassSize(sizeClass) + sizeof(Header));
    }
  } else {
    sizeClass = kLargeClass;
    const uint64_t span = LargeSpan(n);
    at = TakeHole(span);
    if (!at) at = CutAtTop(span);
  }
  if (!at) return nullptr;
  Header* h = reinterpret_cast<Header*>(at);
  h->size = n;
  h->sizeClass = sizeClass;
  h->mark = kLive;
  gLiveBytes += n;
  return at + sizeof(Header);
}

void* ArenaAllocZeroed(size_t n) {
  void* body = ArenaAlloc(n);
  if (body) memset(body, 0, n);
  return body;
}

void ArenaFree(void* body) {
  if (!body) return;
  std::lock_guard<std::mutex> hold(Lock());
  char* p = static_cast<char*>(body);
  if (!gArenaBase || p < gArenaBase + sizeof(Header) || p >= gArenaBase + gTop)
    Fatal("freeing a block that is not from the arena", body);
  Header* h = HeaderOf(body);
  if (h->mark != kLive) Fatal(h->mark == kFree ? "block freed twice" : "freeing what is not a block", body);
  h->mark = kFree;
  gLiveBytes -= h->size;
  if (h->sizeClass >= 0 && h->sizeClass < kClassCount) {
    memcpy(body, &gFreeHeads[h->sizeClass], sizeof(void*));
    gFreeHeads[h->sizeClass] = body;
  } else {
    gHoles->push_back({static_cast<uint64_t>(p - sizeof(Header) - gArenaBase), LargeSpan(h->size)});
  }
}

size_t ArenaSize(const void* body) {
  // The header must lie inside the window too before it is read.
  const char* p = static_cast<const char*>(body);
  if (!InArena(body) || p < gArenaBase + sizeof(Header) || HeaderOf(body)->mark != kLive)
    Fatal("size of what is not a live block", body);
  return HeaderOf(body)->size;
}

bool InArena(const void* address) {
  const char* base = PublishedBase();
  const char* p = static_cast<const char*>(address);
  return base && p >= base && p < base + kArenaWindowSize;
}

uint32_t ArenaOffset(const void* address) {
  if (!InArena(address)) Fatal("an address outside the arena cannot be kept in a 32-bit pointer field", address);
  return static_cast<uint32_t>(static_cast<const char*>(address) - PublishedBase());
}

uint64_t ArenaLiveBytes() {
  std::lock_guard<std::mutex> hold(Lock());
  return gLiveBytes;
}

uint64_t ArenaHighWater() {
  std::lock_guard<std::mutex> hold(Lock());
  return gTop;
}

void ArenaOrHeapFree(void* block) noexcept {
  if (!block) return;
  if (InArena(block))
    ArenaFree(block);
  else
    free(block);
}

}  // namespace kvl

// A pointer given to delete may come from the arena or from the C heap.
namespace {
inline void DeleteEither(void* p) noexcept { kvl::ArenaOrHeapFree(p); }
}  // namespace

void operator delete(void* p) noexcept { DeleteEither(p); }
void operator delete[](void* p) noexcept { DeleteEither(p); }
void operator delete(void* p, size_t) noexcept { DeleteEither(p); }
void operator delete[](void* p, size_t) noexcept { DeleteEither(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { DeleteEither(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { DeleteEither(p); }
