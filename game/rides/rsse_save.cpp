// The ride-script save module 'RSSE': the engine state, then every script with its record, its
// blocks and its effect objects. Loading checks every size and every field that indexes a block, so a
// damaged module fails cleanly. Arena offsets mean nothing in another run: their places in the
// records are written as 0, and loading keeps the saved order of scripts and objects, so a park saved,
// loaded and saved again writes the same bytes and runs its scripts in the same order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "game/media/sound_layer.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "studio/QdFile.h"

namespace {

// A load that cannot go on says why in the log, as the other save modules do.
void Report(const char* text) { KellsUtilities::UDebug("%s\n", text); }
constexpr uint32_t kPad = 0x5f444150, kObjectTag = 0x204a424f;

struct Writer {
  void* file;
  bool ok = true;
  void Bytes(const void* data, uint32_t n) {
    if (!ok || n == 0) return;
    int32_t done = 0;
    if (QdFile_Write(file, data, n, &done) < 0 || done != static_cast<int32_t>(n)) ok = false;
  }
  void Word(uint32_t w) { Bytes(&w, 4); }
  void Block(uint32_t offset, uint32_t bytes) {
    Word(bytes);
    if (bytes) Bytes(RsseAt<void>(offset), bytes);
  }
};

struct Reader {
  void* file;
  bool Bytes(void* data, uint32_t n) {
    if (n == 0) return true;
    int32_t done = 0;
    return QdFile_Read(file, data, n, &done) >= 0 && done == static_cast<int32_t>(n);
  }
  bool Word(uint32_t& w) { return Bytes(&w, 4); }
  // A stored record of another size: the extra tail is dropped, a missing tail stays as it was.
  bool Into(void* target, uint32_t current, uint32_t stored) {
    if (stored <= current) return Bytes(target, stored);
    std::vector<uint8_t> scratch(stored);
    if (!Bytes(scratch.data(), stored)) return false;
    std::memcpy(target, scratch.data(), current);
    return true;
  }
  // A block of at most cap bytes into new arena storage (none for 0 bytes).
  bool Block(uint32_t& offset, uint32_t& bytes, uint32_t cap) {
    offset = 0;
    if (!Word(bytes) || bytes > cap) return false;
    if (!bytes) return true;
    void* block = kvl::ArenaAlloc(bytes);
    if (!block) return false;
    offset = kvl::ArenaOffset(block);
    return Bytes(block, bytes);
  }
};

void FreeBlock(uint32_t& offset) {
  if (offset) kvl::ArenaFree(RsseAt<void>(offset));
  offset = 0;
}

bool CheckString(const RSSE_SCRIPT* s, int32_t offset) {
  if (offset < 0 || static_cast<uint32_t>(offset) >= s->dataSize) return false;
  const auto* data = RsseAt<uint8_t>(s->dataBlock);
  return std::memchr(data + offset, 0, s->dataSize - static_cast<uint32_t>(offset)) != nullptr;
}

// Fields that index the script's own blocks and tables must stay inside them.
bool Sound(const RSSE_SCRIPT* s) {
  if (s->pc > static_cast<int32_t>(s->codeLength)) return false;
  if (s->stackTop < -1 || s->stackTop >= static_cast<int32_t>(s->stackDepth)) return false;
  if (s->heapTop < 0 || s->heapTop > static_cast<int32_t>(s->stackDepth)) return false;
  if (s->limboCount > s->limboCapacity || s->bouncingCount > s->bounceCapacity) return false;
  if (s->nameOffset != -1 && !CheckString(s, s->nameOffset)) return false;
  if (s->animSetIndex >= static_cast<uint32_t>(kRideSetSlots)) return false;
  return RsseVerifyCode(RsseAt<uint32_t>(s->code), s->codeLength, s->variableCount, RsseAt<uint8_t>(s->dataBlock),
                        s->dataSize) != 0;
}

}  // namespace

namespace {

// A script's record as saved: every link to other storage left out.
RSSE_SCRIPT SavedRecord(const RSSE_SCRIPT* s) {
  RSSE_SCRIPT r = *s;
  r.next = r.prev = 0;
  r.code = r.variables = r.stack = r.limboTable = r.bounceTable = r.walkTable = r.headSlots = 0;
  r.dataBlock = r.folder = r.objectList = 0;
  return r;
}

}  // namespace

int RSSE_Save(void* file) {
  Writer w{file};
  w.Word(kRSSEMagic);
  w.Word(20);
  RSSEState state = gRSSEState;
  state.head = 0;  // read by no loader
  w.Bytes(&state, 20);
  if (!gRSSEState.initialised) return w.ok ? 0 : 1;
  for (int i = 0; i < 5; ++i) w.Word(kPad);
  uint32_t n = 0;
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) ++n;
  w.Word(n);
  w.Word(sizeof(RSSE_SCRIPT));
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) {
    const RSSE_SCRIPT record = SavedRecord(s);
    w.Bytes(&record, sizeof record);
    w.Block(s->code, s->codeLength * 4);
    w.Block(s->stack, s->stackDepth * 4);
    w.Block(s->variables, s->variableCount * 4);
    w.Block(s->dataBlock, s->dataSize);
    w.Block(s->limboTable, s->limboCapacity * 8);
    w.Block(s->bounceTable, s->bounceCapacity * 16);
    w.Word(s->walkCapacity);
    if (s->walkCapacity) w.Bytes(RsseAt<void>(s->walkTable), s->walkCapacity * 32);
    w.Block(s->headSlots, s->headCount * 4);
    const char* folder = RsseAt<char>(s->folder);
    const uint32_t length = folder ? static_cast<uint32_t>(std::strlen(folder)) + 1 : 1;
    w.Word(length);
    w.Bytes(folder ? folder : "", length);
    uint32_t m = 0;
    for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) ++m;
    w.Word(kObjectTag);
    w.Word(m);
    w.Word(sizeof(RSSE_OBJECT));
    for (auto* o = RsseAt<RSSE_OBJECT>(s->objectList); o; o = RsseAt<RSSE_OBJECT>(o->next)) {
      RSSE_OBJECT object = *o;
      object.next = object.prev = 0;
      w.Bytes(&object, sizeof object);
    }
  }
  return w.ok ? 0 : 1;
}

namespace {

// Reads one script into a record already linked; false when the module is damaged.
bool LoadScript(Reader& r, RSSE_SCRIPT* s, uint32_t recordSize) {
  const uint32_t next = s->next, prev = s->prev;
  const bool read = r.Into(s, sizeof(RSSE_SCRIPT), recordSize);
  s->next = next, s->prev = prev;
  // Offsets in the record mean nothing in this run: none until their blocks are read.
  s->code = s->stack = s->variables = s->dataBlock = s->limboTable = s->bounceTable = s->walkTable = 0;
  s->headSlots = s->folder = s->objectList = 0;
  s->codeLength = s->stackDepth = s->variableCount = s->dataSize = 0;
  s->limboCapacity = s->bounceCapacity = s->walkCapacity = s->headCount = 0;
  if (!read) return false;
  uint32_t bytes = 0;
  if (!r.Block(s->code, bytes, kRSSEMaxCode * 4) || bytes % 4) return false;
  s->codeLength = bytes / 4;
  if (!r.Block(s->stack, bytes, kRSSEMaxStack * 4) || bytes % 4) return false;
  s->stackDepth = bytes / 4;
  if (!r.Block(s->variables, bytes, kRSSEMaxVariables * 4) || bytes % 4) return false;
  s->variableCount = bytes / 4;
  if (!r.Block(s->dataBlock, bytes, kRSSEMaxData)) return false;
  s->dataSize = bytes;
  if (!r.Block(s->limboTable, bytes, kRSSEMaxTable * 8) || bytes % 8) return false;
  s->limboCapacity = bytes / 8;
  if (!r.Block(s->bounceTable, bytes, kRSSEMaxTable * 16) || bytes % 16) return false;
  s->bounceCapacity = bytes / 16;
  uint32_t walks = 0;
  if (!r.Word(walks) || walks > kRSSEMaxTable) return false;
  if (walks) {
    void* block = kvl::ArenaAlloc(walks * 32);
    if (!block) return false;
    s->walkTable = kvl::ArenaOffset(block);
    if (!r.Bytes(block, walks * 32)) return false;
  }
  s->walkCapacity = walks;
  if (!r.Block(s->headSlots, bytes, 0x10000 * 4) || bytes % 4) return false;
  s->headCount = bytes / 4;
  if (!r.Block(s->folder, bytes, 1024) || bytes == 0) return false;
  RsseAt<char>(s->folder)[bytes - 1] = 0;
  // A script file asking more is refused; a saved one keeps running, held to the cap.
  s->sliceBudget = std::min(s->sliceBudget, kRSSEMaxSliceBudget);
  s->budgetLeft = std::min(s->budgetLeft, s->sliceBudget);
  return Sound(s);
}

void Discard(RSSE_SCRIPT* s) {
  for (uint32_t* t : {&s->code, &s->stack, &s->variables, &s->dataBlock, &s->limboTable, &s->bounceTable,
                      &s->walkTable, &s->headSlots, &s->folder})
    FreeBlock(*t);
  // Nothing of a damaged record is acted on: only its list place is kept for the release.
  const uint32_t next = s->next, prev = s->prev;
  std::memset(s, 0, sizeof *s);
  s->next = next, s->prev = prev;
  RsseRelease(s, 0);
}

}  // namespace

int RSSE_Load(void* file) {
  if (gRSSEState.initialised) {
    while (RSSE_SCRIPT* s = RsseFirst()) RsseRelease(s, 0);
    gRSSEState = {};
  }
  gRSSEF7BE0 = 0;
  RSSE_Init();
  Reader r{file};
  uint32_t magic = 0, stateSize = 0;
  if (!r.Word(magic) || magic != kRSSEMagic) {
    Report("RSSE: Load Fail - Missing header");
    return 1;
  }
  uint32_t state[5] = {};
  if (!r.Word(stateSize) || stateSize > 4096 || !r.Into(state, 20, stateSize)) return 1;
  gRSSEState = {state[0], state[1], state[2], 0, 0};
  RsseForgetLookups();
  // A module saved while the engine was down ends after its state.
  if (!gRSSEState.initialised) return 0;
  uint32_t pads[5], n = 0, recordSize = 0;
  if (!r.Bytes(pads, 20) || !r.Word(n) || !r.Word(recordSize)) return 1;
  if (n < 1) return 0;
  if (n > kRSSEMaxScripts || recordSize > 4096) return 1;
  // Each record joins the end of the list, so the scripts run in the order they ran when saved.
  RSSE_SCRIPT* last = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    auto* s = static_cast<RSSE_SCRIPT*>(kvl::ArenaAllocZeroed(sizeof(RSSE_SCRIPT)));
    if (!s) return 1;
    if (last) {
      s->prev = kvl::ArenaOffset(last);
      last->next = kvl::ArenaOffset(s);
    } else {
      gRSSEState.head = kvl::ArenaOffset(s);
    }
    last = s;
    ++gRSSEState.count;
    const bool loaded = LoadScript(r, s, recordSize);
    RsseForgetLookups();
    if (!loaded) {
      Discard(s);
      return 1;
    }
    if (s->ambientSound) {
      float c[3];
      RsseRideCentre(s, c);
      s->ambientSound = static_cast<uint32_t>(SOUND_AddObject(c[0], c[1], c[2], 0.0f, 0.0f));
    }
    s->trackAnimState = -1;
    uint32_t tag = 0, m = 0, objectSize = 0;
    if (!r.Word(tag) || tag != kObjectTag) {
      Report("RSSE: Load Fail - Object list missing");
      return 1;
    }
    if (!r.Word(m) || !r.Word(objectSize) || m > 0x10000 || objectSize > 4096) return 1;
    RSSE_OBJECT* lastObject = nullptr;
    for (uint32_t j = 0; j < m; ++j) {
      auto* o = static_cast<RSSE_OBJECT*>(kvl::ArenaAllocZeroed(sizeof(RSSE_OBJECT)));
      if (!o) return 1;
      const uint32_t prev = lastObject ? kvl::ArenaOffset(lastObject) : 0;
      if (lastObject)
        lastObject->next = kvl::ArenaOffset(o);
      else
        s->objectList = kvl::ArenaOffset(o);
      lastObject = o;
      ++gRSSEF7BE0;
      const bool read = r.Into(o, sizeof(RSSE_OBJECT), objectSize);
      o->next = 0, o->prev = prev;  // the stored links are another run's
      if (!read) return 1;
    }
  }
  return 0;
}
