// The particle library file, the engine's drawing lists and the "PTCL" module of saved games.
// Library files and saves are outside input: every count, size and link is checked before use.
#include <algorithm>
#include <cstring>
#include <memory>

#include "game/save/save_vars.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "studio/QdFile.h"

// Kept between 10 and 500 by PAR_LoadLibraryResult, whatever the file holds.
int32_t gParLibraryWordA = 10;
int32_t gParLibraryWordB = 0;

namespace {

constexpr uint32_t kPtclTag = 0x5054434C;
constexpr uint32_t kImageSize = 40552;
constexpr uint32_t kHeaderSize = 44;
// The state is stored from byte 64 on; the part of its start that is kept travels in the header.
constexpr uint32_t kImageTail = sizeof(ParState) - 64;  // emitters, effecters, list heads

// Having nothing to skip is a success, so ReadRecords can call it when all records fitted. The
// target is compared with the file size before the seek.
bool Skip(void* file, int64_t bytes) {
  if (bytes <= 0) return true;
  const int64_t at = QdFile_GetPosition(file);
  const int64_t size = QdFile_GetSize(file);
  if (at < 0 || at + bytes > size) return false;
  return QdFile_Seek(file, static_cast<int32_t>(at + bytes), 0) >= 0;
}

// Reads min(n, cap) records of `size` bytes, the record size being fixed by the format.
bool ReadRecords(void* file, void* dst, int32_t n, int32_t size, int32_t cap, int32_t expected) {
  if (n < 0 || size != expected) return false;
  // With 70 records and a cap of 64, 64 are read and the bytes of the other 6 are passed over, so
  // the next field is read from its right place.
  const int32_t take = n < cap ? n : cap;
  if (LoadBytes(file, dst, static_cast<uint32_t>(take) * static_cast<uint32_t>(size))) return false;
  return Skip(file, int64_t{n - take} * size);
}

// Of the negative values only -1, the end of a list, is accepted.
bool LinkOk(int16_t v, int32_t n) { return v == -1 || (v >= 0 && v < n); }

// Walks a list, proving each link in range and the list free of cycles.
template <typename Next>
bool Walk(int16_t head, int32_t n, Next next) {
  // More than n steps over n slots means one slot came up twice, so a cycle ends in false. A
  // negative next merely ends the walk, which is why ParLinksValid puts the links through LinkOk
  // first.
  int32_t steps = 0;
  for (int16_t i = head; i >= 0; i = next(i)) {
    if (i >= n || ++steps > n) return false;
  }
  return head == -1 || (head >= 0 && head < n);
}

}  // namespace

// Answers 0 when the library was replaced and 1 when it was not. All reading goes into a copy, so
// a short or malformed file leaves the running types and emitters alone.
int PAR_LoadLibraryResult(const char* path) {
  if (!path || !gParRunning) return 1;
  void* file = nullptr;
  if (QdFile_Open(file, path, 0x80000000) < 0 || !file) return 1;
  auto lib = std::make_unique<ParLibrary>();
  // The copy starts from the current types, so slots beyond the file's record count keep what they
  // had.
  std::memcpy(lib.get(), &gParLibrary, sizeof gParLibrary);
  int32_t n = 0, s = 0, m = 0, t = 0, a = 0, b = 0;
  // The order of the operands is the order of the file: count, record size and records of the
  // emitters, the same for the effecters, then two words. LoadBytes gives non-zero on failure,
  // which ends the chain.
  const bool ok = !LoadBytes(file, &n, 4) && !LoadBytes(file, &s, 4) &&
                  ReadRecords(file, lib->emitters, n, s, kParEmitterTypes, sizeof(ParEmitter)) &&
                  !LoadBytes(file, &m, 4) && !LoadBytes(file, &t, 4) &&
                  ReadRecords(file, lib->effecters, m, t, kParEffecterTypes, sizeof(ParEffecter)) &&
                  !LoadBytes(file, &a, 4) && !LoadBytes(file, &b, 4);
  QdFile_Close(file);
  if (!ok) return 1;  // the old types stay
  for (ParEmitter& e : lib->emitters) {
    e.live = 0;
    // Scale is in thousandths; 0 would draw all particles on the emitter's own position.
    if (e.scale == 0) e.scale = 1000;
  }
  for (ParEffecter& e : lib->effecters) e.live = 0;
  std::memcpy(&gParLibrary, lib.get(), sizeof gParLibrary);
  gParLibraryWordA = a < 10 ? 10 : a > 500 ? 500 : a;
  gParLibraryWordB = b;
  // Running emitters hold indexes into the old types, such as chain and deathChain, so they are
  // dropped together with them.
  PAR_ResetParticleSystem();
  return 0;
}
int PAR_LoadLibrary(const char* path) { return PAR_LoadLibraryResult(path); }

// Puts one record into the first slot that is not taken and answers its index. The record is read
// into a local first, so a failed read leaves the slot as it was. With all slots taken it answers
// -1 without reading anything.
int32_t PAR_LoadLibEmitter(void* file) {
  for (int32_t i = 0; i < kParEmitterTypes; ++i) {
    if (gParLibrary.emitters[i].taken) continue;
    ParEmitter record;
    if (LoadBytes(file, &record, sizeof record)) return -1;
    record.live = 0;
    if (record.scale == 0) record.scale = 1000;
    record.taken = 1;
    gParLibrary.emitters[i] = record;
    return i;
  }
  return -1;
}

// Only marks the slot as free for PAR_LoadLibEmitter. Emitters already started go on, because
// StartEmitter gave them a copy of the type.
void PAR_KillLibEmitter(int32_t slot) {
  if (slot >= 0 && slot < kParEmitterTypes) gParLibrary.emitters[slot].taken = 0;
}

// Takes a bare slot (the low 16 bits of a handle), so there is no generation check: it answers for
// whichever emitter holds the slot now.
int32_t PAR_GetEmitterParticleCount(int32_t slot) {
  if (!gParRunning || slot < 0 || slot >= kParEmitters || !gParState.emitters[slot].live) return 0;
  return gParState.emitters[slot].count;
}

// Positions are kept at a sixteenth of the callers' units, hence the 16; the unsigned product
// wraps instead of overflowing. A 3D emitter without particles still has its start limits, INT_MAX
// and INT_MIN, which come out as -16 and 0.
void PAR_GetEmitterBoundingBox(int32_t slot, int32_t* min, int32_t* max) {
  if (slot < 0 || slot >= kParEmitters) return;
  const ParEmitter& e = gParState.emitters[slot];
  for (int i = 0; i < 3; ++i) {
    if (min) min[i] = static_cast<int32_t>(static_cast<uint32_t>(e.boxMin[i]) * 16u);
    if (max) max[i] = static_cast<int32_t>(static_cast<uint32_t>(e.boxMax[i]) * 16u);
  }
}

// The list has as many entries as the emitter has particles and must go back through
// PAR_FreeDrawingList. The shared buffer serves one list of up to 100 entries at a time; a longer
// list, or a second one meanwhile, is allocated. nullptr means there is nothing to draw.
ParDrawEntry* PAR_BuildDrawingList(int32_t slot) {
  if (!gParRunning || slot < 0 || slot >= kParEmitters) return nullptr;
  const ParEmitter& e = gParState.emitters[slot];
  if (!e.live || e.count == 0 || e.mask) return nullptr;
  ParDrawEntry* list;
  if (e.count <= 100 && !gParDrawBufferBusy) {
    list = gParDrawBuffer;
    gParDrawBufferBusy = 1;
  } else {
    list = new ParDrawEntry[e.count];
  }
  // Scaling is about the emitter's position: at 500, a particle 80 away is drawn 500 * 80 / 1000 =
  // 40 away. The simulated position does not change.
  const int32_t k = e.scale;
  int32_t n = 0;
  for (int16_t pi = e.firstParticle; pi >= 0 && n < e.count; ++n) {
    const ParParticle& p = gParPool[pi];
    pi = p.next;
    int32_t q[3];
    for (int i = 0; i < 3; ++i)
      q[i] = k == 1000 ? p.pos[i]
                       : static_cast<int32_t>(e.pos[i] + int64_t{k} * (int64_t{p.pos[i]} - e.pos[i]) / 1000);
    ParDrawEntry& d = list[n];
    if (!e.is2D) {
      d.x = q[0] * 16, d.y = q[1] * 16, d.z = q[2] * 16;
      d.size = static_cast<uint16_t>(p.size * 2);
      d.flags = static_cast<uint32_t>(e.drawFlags) | 0x4000;
    } else {
      // A 2D emitter uses its first and third axes as the screen's x and y. With q[0] = 4000, x is
      // (64000 - 50000) / 49 = 285.
      d.x = static_cast<int32_t>((int64_t{q[0]} * 16 - 50000) / 49);
      d.y = static_cast<int32_t>((int64_t{q[2]} * 16 - 37500) / 37);
      d.z = e.depth;
      d.size = static_cast<uint16_t>(p.size / 64);
      d.flags = static_cast<uint32_t>(e.drawFlags) | 0x54000;
    }
    // Moves the top byte to the bottom: 0x40112233 becomes 0x11223340.
    d.colour = p.colour << 8 | p.colour >> 24;
    if (e.frames) {
      d.frame = ESP_GetParticleSprite(e.picture, p.frame, 0);
      d.turn = static_cast<uint16_t>(p.rotation);
    } else {
      d.frame = UntexturedParticle();
      d.turn = 0;
    }
  }
  for (; n < e.count; ++n) list[n] = ParDrawEntry{0, 0, 0, 0, UntexturedParticle(), 0, 0, 0};  // a short list is padded
  return list;
}

void PAR_FreeDrawingList(ParDrawEntry* list) {
  if (!list) return;
  // The address alone tells the shared buffer from an allocated list.
  if (list == gParDrawBuffer) gParDrawBufferBusy = 0;
  else delete[] list;
}

void PAR_KillAndHideAll2DObjects(const int32_t* keep, int32_t keepCount) {
  if (!gParRunning) return;
  for (int32_t slot = 0; slot < kParEmitters; ++slot) {
    ParEmitter& e = gParState.emitters[slot];
    if (!e.live || !e.is2D) continue;
    const int32_t handle = ParHandle(e.generation, slot);
    bool kept = false;
    for (int32_t i = 0; i < keepCount && keep; ++i) kept |= keep[i] == handle;
    // DoEmitters starts a chain only on a life of exactly -1, so -2 ends the emitter without a
    // successor. The mask hides the particles that are still running out.
    if (!kept) e.life = -2, e.mask = 1;
  }
  for (ParEffecter& f : gParState.effecters)
    if (f.live && f.is2D) f.life = -1;
}

// Collects only emitters whose height is exactly 0. When more than max match, the answer is -1 and
// the handles written so far are unsorted.
int32_t PAR_LiveEmittersOfType(int32_t type, int32_t* handles, int32_t max) {
  if (!gParRunning || max < 0) return 0;
  const ParState& st = gParState;
  int32_t n = 0;
  for (int32_t slot = 0; slot < kParEmitters; ++slot) {
    const ParEmitter& e = st.emitters[slot];
    if (!e.live || e.libIndex != type || e.pos[1] != 0) continue;
    if (n == max) return -1;
    handles[n++] = ParHandle(e.generation, slot);
  }
  // Oldest first: the generations count up from the next one to be given, wrapping at 16 bits.
  const auto age = [&](int32_t h) {
    // With 3 as the next generation, generation 65534 has age 5 and generation 1 has age 2, so the
    // former comes first despite its larger number.
    return static_cast<uint16_t>(st.emitterGeneration - static_cast<uint16_t>(static_cast<uint32_t>(h) >> 16));
  };
  std::sort(handles, handles + n, [&](int32_t a, int32_t b) { return age(a) > age(b); });
  return n;
}

int PAR_SaveStatus(void* stream, int withParticles) {
  if (!gParRunning) return 0;
  // Saved without its pool, the system is written as a load will restore it: no live particles,
  // the free list whole from the first slot and every emitter's list empty. Otherwise the links of
  // particles that are not kept would be saved, and a loaded park saved again would not match.
  std::unique_ptr<ParState> bare;
  if (!withParticles) {
    bare = std::make_unique<ParState>(gParState);
    bare->count = 0;
    bare->heads[PAR_FREE_PARTICLES] = static_cast<int16_t>(bare->poolSize > 0 ? 0 : -1);
    for (ParEmitter& e : bare->emitters)
      if (e.live) e.firstParticle = -1, e.count = 0;
  }
  const ParState& st = bare ? *bare : gParState;
  // Bytes 28 to 31 and 36 to 43 stay zero and are not read back. The order of the writes below
  // must match the reads in PAR_LoadStatus.
  uint8_t header[kHeaderSize] = {};
  std::memcpy(header, &st, 24);
  std::memcpy(header + 24, &st.emitterGeneration, 4);
  std::memcpy(header + 32, &gParDensity, 4);
  const uint32_t head[3] = {kPtclTag, 1, kImageSize};
  const uint32_t libSize = sizeof(ParLibrary);
  // A size of 0 is what tells PAR_LoadStatus that the particles were left out.
  const uint32_t poolBytes = withParticles ? static_cast<uint32_t>(st.poolSize) * sizeof(ParParticle) : 0;
  if (SaveBytes(stream, head, sizeof head) || SaveBytes(stream, header, sizeof header) ||
      SaveBytes(stream, reinterpret_cast<const uint8_t*>(&st) + 64, kImageTail) || SaveBytes(stream, &libSize, 4) ||
      SaveBytes(stream, &gParLibrary, libSize) || SaveBytes(stream, &poolBytes, 4))
    return 1;
  if (poolBytes && SaveBytes(stream, gParPool, poolBytes)) return 1;
  return 0;
}

// Bounds come first, since the walks index arrays through these links. Without particles the pool
// is not looked at, and PAR_LoadStatus rebuilds its free list instead.
bool ParLinksValid(const ParState& st, const ParParticle* pool, int32_t poolSize, bool withParticles) {
  if (st.poolSize < 100 || st.poolSize > 32767 || st.poolSize != poolSize) return false;
  for (int16_t h : st.heads)
    if (!LinkOk(h, 32767)) return false;
  for (const ParEmitter& e : st.emitters) {
    if (!LinkOk(e.next, kParEmitters) || !LinkOk(e.prev, kParEmitters)) return false;
    if (e.live && !LinkOk(e.firstParticle, poolSize)) return false;
  }
  for (const ParEffecter& f : st.effecters)
    if (!LinkOk(f.next, kParEffecters) || !LinkOk(f.prev, kParEffecters)) return false;
  auto emitterNext = [&](int16_t i) { return st.emitters[i].next; };
  auto effecterNext = [&](int16_t i) { return st.effecters[i].next; };
  if (!Walk(st.heads[PAR_USED_EMITTERS], kParEmitters, emitterNext) ||
      !Walk(st.heads[PAR_FREE_EMITTERS], kParEmitters, emitterNext) ||
      !Walk(st.heads[PAR_USED_EFFECTERS], kParEffecters, effecterNext) ||
      !Walk(st.heads[PAR_FREE_EFFECTERS], kParEffecters, effecterNext))
    return false;
  if (!withParticles) return true;
  for (int32_t i = 0; i < poolSize; ++i) {
    const ParParticle& p = pool[i];
    if (!LinkOk(p.next, poolSize) || !LinkOk(p.prev, poolSize)) return false;
    // Only a particle in use has to name a real emitter slot.
    if (p.state != 0 && (p.emitter < 0 || p.emitter >= kParEmitters)) return false;
  }
  auto particleNext = [&](int16_t i) { return pool[i].next; };
  if (!Walk(st.heads[PAR_FREE_PARTICLES], poolSize, particleNext)) return false;
  // The used list was walked above and has no cycle, so it can be followed here to check each
  // emitter's own particles.
  for (int16_t i = st.heads[PAR_USED_EMITTERS], n = 0; i >= 0 && n < kParEmitters; i = st.emitters[i].next, ++n)
    if (!Walk(st.emitters[i].firstParticle, poolSize, particleNext)) return false;
  return true;
}

// Answers 1 for a module that starts properly but is damaged. A different tag or a running word of
// 0 gives 0 and leaves the current system as it is.
int PAR_LoadStatus(void* stream) {
  if (!gParRunning) return 0;
  uint32_t tag = 0, running = 0, imageSize = 0, libSize = 0, poolBytes = 0;
  if (LoadBytes(stream, &tag, 4) || tag != kPtclTag) return 0;
  if (LoadBytes(stream, &running, 4) || running == 0) return 0;
  // Everything is read into temporaries and checked; only a sound module replaces the running state.
  auto st = std::make_unique<ParState>();
  auto lib = std::make_unique<ParLibrary>();
  uint8_t header[kHeaderSize];
  if (LoadBytes(stream, &imageSize, 4) || imageSize != kImageSize) return 1;
  if (LoadBytes(stream, header, sizeof header) ||
      LoadBytes(stream, reinterpret_cast<uint8_t*>(st.get()) + 64, kImageTail))
    return 1;
  std::memcpy(st.get(), header, 24);
  std::memcpy(&st->emitterGeneration, header + 24, 4);
  int32_t density;
  std::memcpy(&density, header + 32, 4);
  if (LoadBytes(stream, &libSize, 4) || libSize != sizeof(ParLibrary) || LoadBytes(stream, lib.get(), libSize)) return 1;
  if (LoadBytes(stream, &poolBytes, 4)) return 1;
  // Checked before the size is used for the product and the allocation. 32767 is the most slots
  // that 16-bit links can serve.
  if (st->poolSize < 100 || st->poolSize > 32767) return 1;
  const uint32_t expected = static_cast<uint32_t>(st->poolSize) * sizeof(ParParticle);
  if (poolBytes != 0 && poolBytes != expected) return 1;
  std::unique_ptr<ParParticle[]> pool(new ParParticle[st->poolSize]());
  if (poolBytes && LoadBytes(stream, pool.get(), poolBytes)) return 1;
  if (!ParLinksValid(*st, pool.get(), st->poolSize, poolBytes != 0)) return 1;

  // Nothing from here on can fail, so the old pool can go and state, library and pool change
  // together.
  delete[] gParPool;
  gParPool = pool.release();
  gParState = *st;
  gParLibrary = *lib;
  gParDensity = density ? density : 1;
  gParDrawBufferBusy = 0;
  if (poolBytes == 0) {
    // Saved without particles: every emitter goes on with an empty list.
    gParState.count = 0;
    // The new pool is all zeros, so each next would lead to slot 0; this links the slots into a
    // proper free list.
    ParRebuildFreeParticles();
    for (ParEmitter& e : gParState.emitters)
      if (e.live) e.firstParticle = -1, e.count = 0;
  }
  return 0;
}
