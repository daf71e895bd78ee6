// The particle system's simulation: starting emitters and effecters, and the three passes of a tick.
// All arithmetic is 32-bit fixed point; products are taken in 64 bits and wrapped back so that a
// replay gives the same bits on every machine.
#include "game/sprites/particles.h"

#include <climits>
#include <cmath>
#include <cstring>

// Makes types that lead nowhere. A zeroed type would name type 0 as its successor, so chain and
// link become -1, and deathChain gets the first number past the table, which DoAParticle refuses.
ParLibrary ParEmptyLibrary() {
  ParLibrary lib{};
  for (ParEmitter& t : lib.emitters) {
    t.chain = -1;
    t.link = -1;
    t.deathChain = kParEmitterTypes;
    t.scale = 1000;
  }
  for (ParEffecter& t : lib.effecters) t.chain = -1;
  return lib;
}

ParState gParState;
ParLibrary gParLibrary = ParEmptyLibrary();
ParParticle* gParPool = nullptr;
// 1024 is full density: StartEmitter multiplies by it and shifts right by 10, so 512 halves the
// numbers.
int32_t gParDensity = 1024;
int32_t gParRunning = 0;
int32_t gParSinTable[512];
ParDrawEntry* gParDrawBuffer = nullptr;
int32_t gParDrawBufferBusy = 0;
// Counts emitter starts that found no free slot; refused effecters are not counted.
int32_t gParRefusedStarts = 0;

namespace {

ParHeightFn gParHeight = nullptr;
int32_t ZeroHeight(int32_t, int32_t) { return 0; }

// Keeps the low 32 bits: 2147483647 + 1 becomes -2147483648.
int32_t W(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int32_t Mul(int32_t a, int32_t b) { return W(int64_t{a} * b); }
// Dividing by 0 gives 0. Otherwise the result is cut towards zero, so Div(-7, 2) is -3.
int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : W(a / b); }
// A circle has 512 steps, and the mask wraps negative and large indexes. Cos reads a quarter
// circle, 128 steps, further on.
int32_t Sin(int32_t index) { return gParSinTable[index & 511]; }
int32_t Cos(int32_t index) { return gParSinTable[(index + 128) & 511]; }

// Everything random draws from this one seed, so the number and order of draws are part of a
// replay. Adding, dropping or moving a draw changes all that follow.
int32_t NextSeed() {
  gParState.seed = W(int64_t{static_cast<uint32_t>(gParState.seed)} * 214013 + 2531011);
  return gParState.seed;
}
// Gives -(n - 1) to n - 1 for a positive n: a draw of -7 with n = 5 gives -2. The seed moves on
// even when n is 0. UMod clears the sign bit and gives 0 to n - 1.
int32_t SMod(int32_t n) { const int32_t r = NextSeed() >> 16; return n == 0 ? 0 : static_cast<int32_t>(int64_t{r} % n); }
int32_t UMod(int32_t n) {
  const int32_t r = (NextSeed() >> 16) & 0x7FFF;
  return n == 0 ? 0 : static_cast<int32_t>(int64_t{r} % n);
}

// Lists are linked by index, with -1 at both ends. The references are the node's own fields, so
// the last step detaches it. The head must be that of the list the node is on, because removing a
// first node rewrites it.
void Unlink(int16_t* head, int16_t index, int16_t& next, int16_t& prev, auto&& nodeAt) {
  if (prev >= 0) nodeAt(prev).next = next;
  else *head = next;
  if (next >= 0) nodeAt(next).prev = prev;
  next = prev = -1;
  (void)index;
}
// Overwrites both links, so the node must have been taken off its old list before.
void PushFront(int16_t* head, int16_t index, int16_t& next, int16_t& prev, auto&& nodeAt) {
  next = *head;
  prev = -1;
  if (*head >= 0) nodeAt(*head).prev = index;
  *head = index;
}
auto EmitterAt = [](int16_t i) -> ParEmitter& { return gParState.emitters[i]; };
auto EffecterAt = [](int16_t i) -> ParEffecter& { return gParState.effecters[i]; };
auto ParticleAt = [](int16_t i) -> ParParticle& { return gParPool[i]; };

// A handle has the generation in its upper 16 bits and the slot in the lower: 0x00030005 is slot
// 5, generation 3. A slot given out again has another generation, so an old handle finds nothing.
// 0 and -1, the answers of a start that made nothing, are refused. Unlike EffecterOf it does not
// test live, so callers that need a live emitter test it themselves.
ParEmitter* EmitterOf(int32_t handle) {
  if (!gParRunning || handle == 0 || handle == -1) return nullptr;
  const int32_t slot = handle & 0xFFFF;
  if (slot >= kParEmitters) return nullptr;
  ParEmitter& e = gParState.emitters[slot];
  if (e.generation != static_cast<uint16_t>(static_cast<uint32_t>(handle) >> 16)) return nullptr;
  return &e;
}
ParEffecter* EffecterOf(int32_t handle) {
  if (!gParRunning || handle == 0 || handle == -1) return nullptr;
  const int32_t slot = handle & 0xFFFF;
  if (slot >= kParEffecters) return nullptr;
  ParEffecter& e = gParState.effecters[slot];
  if (!e.live || e.generation != static_cast<uint16_t>(static_cast<uint32_t>(handle) >> 16)) return nullptr;
  return &e;
}

// Angles have 4096 steps to the turn, and an eighth of that indexes the sine table. A quarter
// turn, 1024, gives c = 0 and s = 255 * 4 = 1020, so the point (100, 0) becomes (0, 99).
void Rotate(int32_t angle, int32_t& x, int32_t& z) {
  if (angle == 0) return;
  const int32_t c = Cos(angle / 8) * 4, s = Sin(angle / 8) * 4;
  const int32_t nx = Div(int64_t{c} * x - int64_t{s} * z, 1024);
  const int32_t nz = Div(int64_t{s} * x + int64_t{c} * z, 1024);
  x = nx;
  z = nz;
}

// Moves the first free particle to the front of the emitter's list and fills it in. nullptr means
// the pool is used up, and callers then stop making more.
ParParticle* MakeParticle(ParEmitter& e) {
  ParState& st = gParState;
  const int16_t pi = st.heads[PAR_FREE_PARTICLES];
  if (pi < 0 || !gParPool) return nullptr;
  ParParticle& p = gParPool[pi];
  Unlink(&st.heads[PAR_FREE_PARTICLES], pi, p.next, p.prev, ParticleAt);
  PushFront(&e.firstParticle, pi, p.next, p.prev, ParticleAt);
  ++e.count;
  ++st.count;
  // State 2 marks a new particle; DoAParticle leaves it in place for its first pass and then sets
  // 1.
  p.state = 2;
  p.emitter = static_cast<int16_t>(&e - st.emitters);
  p.size = e.sizeBirth;
  p.kind = e.kind;
  int32_t l = e.lifetime;
  // A lifetime of 40 becomes 31 to 49; lifetimes up to 3 are not varied.
  if (l > 3) l = W(int64_t{l} + SMod(l / 4));
  p.life = l;
  // The fades in DoAParticle divide by this, so a life of 0 is stored as 1.
  p.lifetimeBirth = l == 0 ? 1 : l;
  p.frame = 0;
  p.rotation = static_cast<int16_t>(e.randomRotation ? UMod(32768) : 0);
  // Entry 15 is the birth end of the colours; with mode 0, DoAParticle moves on from there towards
  // entry 0.
  p.colour = e.colourMode != 0 ? e.colours[UMod(16)] : e.colours[15];
  int32_t x = 0, y = 0, z = 0;
  const bool spread = e.spread[0] || e.spread[1] || e.spread[2];
  if (spread) {
    if (e.boxSpread) {
      x = SMod(e.spread[0]);
      y = e.oneSided ? UMod(e.spread[1]) : SMod(e.spread[1]);
      z = SMod(e.spread[2]);
    } else {
      const int32_t theta = (NextSeed() >> 16) & 511;
      // With discFull set the whole radius is used, which puts the particles on the rim; otherwise
      // they fall anywhere within it. The 256 below takes out the scale of the sine table.
      const int32_t rx = e.discFull ? e.spread[0] : UMod(e.spread[0]);
      const int32_t rz = e.discFull ? e.spread[2] : UMod(e.spread[2]);
      x = Div(int64_t{rx} * Cos(theta), 256);
      y = e.oneSided ? UMod(e.spread[1]) : SMod(e.spread[1]);
      z = Div(-int64_t{rz} * Sin(theta), 256);
    }
    Rotate(e.spreadRotation, x, z);
  }
  x = W(int64_t{x} + e.pos[0]);
  y = W(int64_t{y} + e.pos[1]);
  z = W(int64_t{z} + e.pos[2]);
  if (e.offsetRadius != 0) {
    x = W(x + Div(int64_t{e.offsetRadius} * Sin(e.spin / 8), 256));
    z = W(z + Div(int64_t{e.offsetRadius} * Cos(e.spin / 8), 256));
  }
  p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
  // A random speed replaces the launch vector altogether: a random direction on the ground plane
  // and a separate draw for the height.
  if (e.randomSpeed != 0) {
    const int32_t theta = UMod(512);
    const int32_t s = UMod(e.randomSpeed) * 4;
    p.vel[0] = Div(int64_t{Cos(theta)} * s, 1024);
    p.vel[2] = Div(int64_t{Sin(theta)} * s, 1024);
    p.vel[1] = SMod(e.randomSpeed);
  } else {
    for (int i = 0; i < 3; ++i) p.vel[i] = W(int64_t{e.launch[i]} + (e.launchSpread ? SMod(e.launchSpread) : 0));
  }
  if (e.inherit)
    for (int i = 0; i < 3; ++i) p.vel[i] = W(int64_t{p.vel[i]} + e.vel[i]);
  return &p;
}

// Answers a handle, 0 when low spec leaves the type out, or -1 when it cannot start. Positions
// come in callers' units and are kept at a sixteenth.
int32_t StartEffecter(int32_t type, int32_t x, int32_t y, int32_t z) {
  if (!gParRunning || type < 0 || type >= kParEffecterTypes) return -1;
  const ParEffecter& t = gParLibrary.effecters[type];
  if (gParState.lowSpec && t.lowSpecSkip) return 0;
  ParState& st = gParState;
  const int16_t slot = st.heads[PAR_FREE_EFFECTERS];
  if (slot < 0) return -1;
  ParEffecter& e = st.effecters[slot];
  Unlink(&st.heads[PAR_FREE_EFFECTERS], slot, e.next, e.prev, EffecterAt);
  const int16_t next = e.next, prev = e.prev;
  std::memcpy(&e, &t, sizeof e);
  e.next = next, e.prev = prev;
  PushFront(&st.heads[PAR_USED_EFFECTERS], slot, e.next, e.prev, EffecterAt);
  e.live = 1;
  e.pos[0] = x >> 4, e.pos[1] = y >> 4, e.pos[2] = z >> 4;
  e.generation = st.effecterGeneration++;
  e.pinned = 0;
  return ParHandle(e.generation, slot);
}

// Copies a library type into a free slot, thins it by the density, makes its first burst and
// starts whatever it links to. The answers are those of StartEffecter. A launch vector replaces
// the type's own launch, and the random drift is then not applied.
int32_t StartEmitter(int32_t type, int32_t x, int32_t y, int32_t z, const int32_t* launch) {
  if (!gParRunning || type < 0 || type >= kParEmitterTypes) return -1;
  ParState& st = gParState;
  const ParEmitter& t = gParLibrary.emitters[type];
  if (st.lowSpec && t.lowSpecSkip) return 0;
  const int16_t slot = st.heads[PAR_FREE_EMITTERS];
  if (slot < 0) {
    ++gParRefusedStarts;
    return -1;
  }
  ParEmitter& e = st.emitters[slot];
  Unlink(&st.heads[PAR_FREE_EMITTERS], slot, e.next, e.prev, EmitterAt);
  // The copy also overwrites the slot's links, so it has to come after Unlink and before
  // PushFront.
  std::memcpy(&e, &t, sizeof e);
  PushFront(&st.heads[PAR_USED_EMITTERS], slot, e.next, e.prev, EmitterAt);
  if (!e.densityExempt) {
    const int32_t d = gParDensity;
    // At density 512 an emission of 10 becomes 5120 >> 10 = 5, and 1 gives 512, which is under
    // 1024 and so stays 1. The cap of 127 keeps the result inside an int8_t.
    for (int8_t& v : e.emission) {
      if (v == 0) continue;
      const int32_t p = v * d;
      v = static_cast<int8_t>(p > 131071 ? 127 : static_cast<uint32_t>(p) > 1023 ? (p >> 10) : 1);
    }
    if (e.maxParticles > 0) {
      const int32_t m = (e.maxParticles * d) >> 10;
      e.maxParticles = static_cast<int16_t>(m < 1 ? 1 : m);
    }
    if (e.burst > 0) e.burst = Mul(e.burst, d) > 1023 ? (Mul(e.burst, d) >> 10) : 1;
  }
  // DoEmitters measures the quarters of the emitter's life against this.
  e.lifeAtStart = e.life;
  e.pos[0] = x >> 4, e.pos[1] = y >> 4, e.pos[2] = z >> 4;
  for (int i = 0; i < 3; ++i) {
    // The limits start the wrong way round, so the first particle sets both. DoAParticle does not
    // update the box of a 2D emitter, which stays at 0.
    e.boxMin[i] = e.is2D ? 0 : INT_MAX;
    e.boxMax[i] = e.is2D ? 0 : INT_MIN;
  }
  e.live = 1;
  e.count = 0;
  e.libIndex = static_cast<int16_t>(type);
  e.firstParticle = -1;
  e.pinned = 0;
  if (!launch) {
    if (e.drift != 0)
      for (int i = 0; i < 3; ++i) e.vel[i] = W(int64_t{e.vel[i]} + SMod(e.drift));
    e.generation = st.emitterGeneration++;
  } else {
    e.generation = st.emitterGeneration++;
    for (int i = 0; i < 3; ++i) e.launch[i] = Div(int64_t{launch[i]} * e.launchScale, 1024);
  }
  e.jitterOn = e.jitter[0] || e.jitter[1] || e.jitter[2];
  if (e.type == 0) {
    for (int32_t i = 0; i < e.burst; ++i)
      if (!MakeParticle(e)) break;
  } else if (e.type == 1) {
    e.ringRadius = 0;
  }
  const int32_t handle = ParHandle(e.generation, slot);
  if (e.link >= 0) {
    int32_t sx = x, sy = y, sz = z;
    if (!e.linkIsEffecter) {
      // A type linked to itself would start itself again and again until the slots ran out.
      if (e.link == type || e.link >= kParEmitterTypes) {
        e.link = -1;
      } else {
        const ParEmitter& lt = gParLibrary.emitters[e.link];
        if (e.linkFollows) sx = W(sx + int64_t{lt.vel[0]} * 16), sy = W(sy + int64_t{lt.vel[1]} * 16), sz = W(sz + int64_t{lt.vel[2]} * 16);
        const int32_t linked = StartEmitter(e.link, sx, sy, sz, nullptr);
        // The field held a type number until now; from here on it is a handle, or 0 or -1 if
        // nothing started, and DoEmitters looks it up as such.
        e.link = linked;
        // A pinned follower does not move by itself; DoEmitters copies this emitter's position
        // into it.
        if (e.linkFollows)
          if (ParEmitter* l = EmitterOf(linked)) l->pinned = 1;
      }
    } else if (e.link < kParEffecterTypes) {
      const ParEffecter& lt = gParLibrary.effecters[e.link];
      if (e.linkFollows) sx = W(sx + int64_t{lt.vel[0]} * 16), sy = W(sy + int64_t{lt.vel[1]} * 16), sz = W(sz + int64_t{lt.vel[2]} * 16);
      const int32_t linked = StartEffecter(e.link, sx, sy, sz);
      e.link = linked;
      if (e.linkFollows)
        if (ParEffecter* l = EffecterOf(linked)) l->pinned = 1;
    } else {
      e.link = -1;
    }
  }
  return handle;
}

// One tick of motion for an emitter or effecter. Drag is in 1024ths: a velocity of 100 with drag
// 512 loses 50.
template <typename T>
void Move(T& o, int32_t drag, int32_t gravity, int32_t wallDivisor) {
  int32_t old[3] = {o.pos[0], o.pos[1], o.pos[2]};
  for (int i = 0; i < 3; ++i) o.vel[i] = W(int64_t{o.vel[i]} - Div(int64_t{o.vel[i]} * drag, 1024));
  o.vel[1] = W(int64_t{o.vel[1]} - gravity);
  for (int i = 0; i < 3; ++i) o.pos[i] = W(int64_t{o.pos[i]} + o.vel[i]);
  if (!o.bounce) return;
  // The height function works in callers' units, so the position is multiplied by 16 and the
  // answer divided by it.
  const int32_t h = gParHeight(W(int64_t{o.pos[0]} * 16), W(int64_t{o.pos[2]} * 16)) / 16;
  if (o.pos[1] >= h) return;
  // Tells ground from wall by where the object was before. At 20 below the ground with a velocity
  // of -30 it came from 10 above, so it lands and bounces at half speed. With -5 it was already 15
  // below this height and ran into a slope from the side, so it turns back.
  if (o.vel[1] <= W(int64_t{o.pos[1]} - h)) {
    o.pos[1] = h;
    o.vel[1] = -o.vel[1] / 2;
    o.vel[0] /= 2;
    o.vel[2] /= 2;
  } else {
    o.pos[0] = old[0];
    o.pos[1] = old[1];
    o.vel[0] = -o.vel[0] / wallDivisor;
    o.vel[1] = o.vel[1] / wallDivisor;
    o.vel[2] = -o.vel[2] / wallDivisor;
  }
}

// Leaves the counts alone: the caller lowers both the emitter's and the system's.
void FreeParticle(ParEmitter& e, int16_t pi) {
  ParParticle& p = gParPool[pi];
  Unlink(&e.firstParticle, pi, p.next, p.prev, ParticleAt);
  PushFront(&gParState.heads[PAR_FREE_PARTICLES], pi, p.next, p.prev, ParticleAt);
  p.state = 0;
}

// Ages, moves and feeds the used emitters. One whose life is over makes no more particles but
// keeps its slot until its last particle is gone.
void DoEmitters() {
  ParState& st = gParState;
  for (int16_t i = st.heads[PAR_USED_EMITTERS], guard = 0; i >= 0 && guard < kParEmitters; ++guard) {
    ParEmitter& e = st.emitters[i];
    // Read now because the emitter may move to the free list below, and its next would then lead
    // there. Emitters started meanwhile go to the front, where this pass no longer comes.
    const int16_t next = e.next;
    if (e.paused) {
      i = next;
      continue;
    }
    if (!e.immortal) e.life = W(int64_t{e.life} - 1);
    // The box is built anew each tick: emptied here and filled by DoParticles.
    if (!e.is2D)
      for (int k = 0; k < 3; ++k) e.boxMin[k] = INT_MAX, e.boxMax[k] = INT_MIN;
    if (e.life < 0) {
      // A life that runs out by itself is -1 here exactly once. Clearing the chain keeps an
      // immortal emitter, whose life stays at -1, from starting it every tick.
      if (e.life == -1 && e.chain >= 0) {
        const int32_t cx = W(int64_t{e.pos[0]} * 16), cy = W(int64_t{e.pos[1]} * 16), cz = W(int64_t{e.pos[2]} * 16);
        if (e.chainIsEffecter) StartEffecter(e.chain, cx, cy, cz);
        else StartEmitter(e.chain, cx, cy, cz, nullptr);
        e.chain = -1;
      }
      if (e.linkEnds && e.link >= 0) {
        if (e.linkIsEffecter) {
          if (ParEffecter* l = EffecterOf(e.link)) l->life = -1;
        } else if (ParEmitter* l = EmitterOf(e.link); l && l->live) {
          l->life = -1;
        }
      }
      // Freed only when empty, since its particles can be reached only through its list.
      // Generation 0 makes the handles given out earlier stop matching.
      if (e.count == 0) {
        Unlink(&st.heads[PAR_USED_EMITTERS], i, e.next, e.prev, EmitterAt);
        PushFront(&st.heads[PAR_FREE_EMITTERS], i, e.next, e.prev, EmitterAt);
        e.live = 0;
        e.generation = 0;
      }
      i = next;
      continue;
    }
    if (e.linkFollows && e.link >= 0) {
      if (e.linkIsEffecter) {
        if (ParEffecter* l = EffecterOf(e.link)) std::memcpy(l->pos, e.pos, sizeof e.pos);
      } else if (ParEmitter* l = EmitterOf(e.link); l && l->live) {
        std::memcpy(l->pos, e.pos, sizeof e.pos);
      }
    }
    if (e.spinSpeed != 0) e.spin = W(int64_t{e.spin} + e.spinSpeed) & 4095;
    if (!e.pinned && (e.vel[0] || e.vel[1] || e.vel[2] || e.gravity)) Move(e, e.drag, e.gravity, 2);
    int32_t n;
    if (e.lifeAtStart == 0) {
      n = e.emission[0];
    } else {
      // Picks the rate by the quarter of life left: with 100 at the start, a life of 80 gives 320
      // / 100 = 3 and the first rate, and a life of 10 gives 0 and the last.
      const int32_t q = Div(int64_t{e.life} * 4, e.lifeAtStart);
      n = e.emission[q >= 3 ? 0 : q == 2 ? 1 : q == 1 ? 2 : 3];
    }
    if (e.type == 0) {
      if (e.count < e.maxParticles) {
        // A negative rate means one particle every so many ticks: -5 sets the countdown to 5.
        if (n < 0) {
          if (--e.slowCountdown <= 0) {
            MakeParticle(e);
            e.slowCountdown = static_cast<int16_t>(-n);
          }
        } else {
          // The maximum is tested once before the batch, so a batch can go past it by up to n - 1.
          for (int32_t k = 0; k < n; ++k)
            if (!MakeParticle(e)) break;
        }
      }
    } else if (e.type == 1) {
      // The ring widens by launchSpread each tick, and the number made grows with it: at radius
      // 1280 it is n * (10 + 32).
      const int32_t radius = W(int64_t{e.ringRadius} + e.launchSpread);
      const int32_t make = n * (radius / 128 + 32);
      for (int32_t k = 0; k < make; ++k) {
        ParParticle* p = MakeParticle(e);
        if (!p) break;
        const int32_t half = e.lifetime / 2;
        // Replaces the life MakeParticle drew with a wider spread: a lifetime of 40 gives 21 to
        // 59.
        p->life = half ? W(int64_t{e.lifetime} + SMod(half)) : e.lifetime;
        p->lifetimeBirth = p->life <= 0 ? 1 : p->life;
        const int32_t theta = UMod(512);
        p->pos[0] = W(e.pos[0] + Div(int64_t{Cos(theta)} * radius * 4, 1024));
        p->pos[1] = e.pos[1];
        p->pos[2] = W(e.pos[2] - Div(int64_t{Sin(theta)} * radius * 4, 1024));
        p->vel[0] = Div(int64_t{e.launchSpread} * Cos(theta) * 4, 1024);
        p->vel[1] = W(int64_t{e.launch[1]} + 20);
        p->vel[2] = Div(-int64_t{e.launchSpread} * Sin(theta) * 4, 1024);
        p->colour = e.colours[15];
      }
      e.ringRadius = radius;
    }
    i = next;
  }
}

// Ages and moves the used effecters, then changes the velocities of the particles they reach. An
// effecter owns no particles, so its slot is freed on the tick it ends.
void DoEffecters() {
  ParState& st = gParState;
  for (int16_t i = st.heads[PAR_USED_EFFECTERS], guard = 0; i >= 0 && guard < kParEffecters; ++guard) {
    ParEffecter& f = st.effecters[i];
    const int16_t next = f.next;
    if (!f.immortal) f.life = W(int64_t{f.life} - 1);
    if (f.radius == 0) f.radius = 1;
    if (!f.pinned && (f.vel[0] || f.vel[1] || f.vel[2] || f.gravity)) Move(f, f.drag, f.gravity, 4);
    if (f.life < 0) {
      const int32_t cx = W(int64_t{f.pos[0]} * 16), cy = W(int64_t{f.pos[1]} * 16), cz = W(int64_t{f.pos[2]} * 16);
      if (f.chain >= 0) {  // -1: the effecter ends without a successor
        if (f.chainIsEffecter) StartEffecter(f.chain, cx, cy, cz);
        else StartEmitter(f.chain, cx, cy, cz, nullptr);
      }
      f.chainIsEffecter = 255;
      Unlink(&st.heads[PAR_USED_EFFECTERS], i, f.next, f.prev, EffecterAt);
      PushFront(&st.heads[PAR_FREE_EFFECTERS], i, f.next, f.prev, EffecterAt);
      f.live = 0;
      i = next;
      continue;
    }
    // Jitter shifts only the point of pull for this tick, not the effecter itself.
    int32_t at[3];
    for (int k = 0; k < 3; ++k) at[k] = W(int64_t{f.pos[k]} + (f.jitter[k] ? SMod(f.jitter[k]) : 0));
    // Compared with q, which is built from quartered distances. For radius 64 this is 16; a
    // particle 128 away on one axis has d = 32 and q = 1024 / 256 + 10 = 14, so mode 2 ends it.
    const int64_t kill = int64_t{f.radius} * f.radius / 256;
    for (int16_t ei = st.heads[PAR_USED_EMITTERS], eg = 0; ei >= 0 && eg < kParEmitters; ++eg) {
      ParEmitter& e = st.emitters[ei];
      ei = e.next;
      if (e.paused) continue;
      // A group of 0 or more picks emitters of that kind; a negative one reaches all that are not
      // exempt.
      if (f.group >= 0 ? e.kind != f.group : e.exempt != 0) continue;
      for (int16_t pi = e.firstParticle, pg = 0; pi >= 0 && pg < gParState.poolSize; ++pg) {
        ParParticle& p = gParPool[pi];
        pi = p.next;
        if (f.group >= 0 && p.kind != f.group) continue;
        int64_t d[3];
        for (int k = 0; k < 3; ++k) d[k] = (int64_t{at[k]} - p.pos[k]) / 4;
        // The 10 keeps the divisor from being 0 and limits the pull close to the centre.
        const int64_t q = (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 256 + 10;
        for (int k = 0; k < 3; ++k) p.vel[k] = W(p.vel[k] + d[k] * f.strength / q);
        // The particle is not freed here: DoAParticle, later in the same tick, takes the life to
        // -1 and handles counts, death chain and freeing together.
        if (f.mode == 2 && q < kill) p.life = 0;
      }
    }
    i = next;
  }
}

void DoAParticle(ParEmitter& e, int16_t pi) {
  ParState& st = gParState;
  ParParticle& p = gParPool[pi];
  p.life = W(int64_t{p.life} - 1);
  if (p.life < 0) {
    --st.count;
    --e.count;
    // Started before the particle is freed, so the new emitter's burst cannot take this very slot.
    if (e.deathChain >= 0 && e.deathChain < kParEmitterTypes)
      StartEmitter(e.deathChain, W(int64_t{p.pos[0]} * 16), W(int64_t{p.pos[1]} * 16), W(int64_t{p.pos[2]} * 16), nullptr);
    FreeParticle(e, pi);
    return;
  }
  // It is updated once more below, in its last frame, and goes on the next tick.
  if (e.life < 0 && e.dieWithEmitter) p.life = -1;
  const int32_t birth = p.lifetimeBirth;
  if (e.colourMode == 0) {
    // Half way through its life, 50 of 100, a particle uses entry 750 / 100 = 7.
    int32_t entry = birth > 0 ? Div(int64_t{p.life} * 15, birth) : 0;
    if (entry < 0) entry = 0;
    if (entry > 15) entry = 15;
    p.colour = e.colours[entry];
  } else if (e.colourMode & 1) {
    p.colour = e.colours[UMod(16)];
  }
  if (e.frames) {
    const int32_t f1 = e.frames - 1;
    // Frames run forward as life runs down: with 8 frames and life 50 of 100 this is 7 - 350 / 100
    // = 4.
    int32_t f = p.life == -1 ? f1 : f1 - (birth > 0 ? Div(int64_t{f1} * p.life, birth) : 0);
    if (f >= e.frames || f < 0) f = 0;
    p.frame = static_cast<uint16_t>(f);
  }
  // Goes in a straight line from the birth size to the death size: 200 to 100 gives 150 at half
  // life.
  p.size = static_cast<int16_t>(birth > 0 ? e.sizeDeath + Div(int64_t{e.sizeBirth - e.sizeDeath} * p.life, birth) : e.sizeBirth);
  p.rotation = static_cast<int16_t>(p.rotation + e.spinMin + (e.spinMax != e.spinMin ? UMod(e.spinMax - e.spinMin) : 0));
  if (e.jitterOn)
    for (int k = 0; k < 3; ++k)
      if (e.jitter[k]) p.vel[k] = W(int64_t{p.vel[k]} + SMod(e.jitter[k]));
  if (e.pdrag)
    for (int k = 0; k < 3; ++k) p.vel[k] = W(int64_t{p.vel[k]} - Div(int64_t{p.vel[k]} * e.pdrag, 1024));
  p.vel[1] = W(int64_t{p.vel[1]} - e.pgravity);
  if (p.state == 2) {
    p.state = 1;
  } else {
    for (int k = 0; k < 3; ++k) p.pos[k] = W(int64_t{p.pos[k]} + p.vel[k]);
  }
  if (!e.is2D) {
    const int32_t r = p.size / 1024;
    for (int k = 0; k < 3; ++k) {
      if (p.pos[k] - r < e.boxMin[k]) e.boxMin[k] = p.pos[k] - r;
      if (p.pos[k] + r > e.boxMax[k]) e.boxMax[k] = p.pos[k] + r;
    }
  }
}

void DoParticles() {
  ParState& st = gParState;
  for (int16_t ei = st.heads[PAR_USED_EMITTERS], eg = 0; ei >= 0 && eg < kParEmitters; ++eg) {
    ParEmitter& e = st.emitters[ei];
    ei = e.next;
    if (e.paused) continue;
    for (int16_t pi = e.firstParticle, pg = 0; pi >= 0 && pg < st.poolSize; ++pg) {
      // Read first, because a dying particle is relinked into the free list.
      const int16_t next = gParPool[pi].next;
      DoAParticle(e, pi);
      pi = next;
    }
  }
}

// Chains all n slots in index order: three slots get next 1, 2, -1 and prev -1, 0, 1.
template <typename T>
void BuildList(T* items, int32_t n, int16_t& head) {
  for (int32_t i = 0; i < n; ++i) {
    items[i].next = static_cast<int16_t>(i + 1 < n ? i + 1 : -1);
    items[i].prev = static_cast<int16_t>(i - 1);
  }
  head = n > 0 ? 0 : -1;
}

}  // namespace

// Frees every slot at once without looking at the emitters, so callers must also empty the
// emitters' own particle lists.
void ParRebuildFreeParticles() {
  std::memset(gParPool, 0, sizeof(ParParticle) * static_cast<size_t>(gParState.poolSize));
  BuildList(gParPool, gParState.poolSize, gParState.heads[PAR_FREE_PARTICLES]);
}

void PAR_SetupSin() {
  // The cast drops the fraction and 3.14159 falls just short of pi, so the peak at index 128 is
  // 255, not 256. A more exact constant would change the table, and replays with it.
  for (int i = 0; i < 512; ++i) gParSinTable[i] = static_cast<int32_t>(std::sin(i * 2 * 3.14159 / 512) * 256);
  gParSinTable[0] = 0;
}

// Does nothing while the system runs. The clearing covers lowSpec too, so PAR_SetLowSpec belongs
// after this call; the library is left as it is.
void PAR_InitParticleSystem(ParHeightFn height, int32_t density, int32_t poolSize) {
  if (gParRunning) return;
  std::memset(&gParState, 0, sizeof gParState);
  PAR_SetupSin();
  gParDensity = density ? density : 1;
  gParState.poolSize = poolSize < 100 ? 100 : poolSize > 32767 ? 32767 : poolSize;
  gParHeight = height ? height : ZeroHeight;
  gParPool = new ParParticle[gParState.poolSize];
  gParDrawBuffer = new ParDrawEntry[100];
  gParDrawBufferBusy = 0;
  gParRefusedStarts = 0;
  // Set before the reset, which returns at once when the system is not running.
  gParRunning = 1;
  PAR_ResetParticleSystem();
}

// Give drawing lists back before this call: PAR_FreeDrawingList knows the shared buffer only by
// its address, which is gone afterwards.
void PAR_CloseParticleSystem() {
  if (!gParRunning) return;
  gParState.count = 0;
  delete[] gParPool;
  gParPool = nullptr;
  delete[] gParDrawBuffer;
  gParDrawBuffer = nullptr;
  gParRunning = 0;
}

// Drops all emitters, effecters and particles without starting their chains. Seed and generations
// start again at 1, so the same calls give the same run; a handle from before may match a new
// emitter and must not be used any more. Density, lowSpec and pool size stay.
void PAR_ResetParticleSystem() {
  if (!gParRunning) return;
  ParState& st = gParState;
  st.count = st.ticks = 0;
  st.seed = 1;
  st.resetFlag = 1;
  st.emitterGeneration = st.effecterGeneration = 1;
  std::memset(st.emitters, 0, sizeof st.emitters);
  std::memset(st.effecters, 0, sizeof st.effecters);
  ParRebuildFreeParticles();
  BuildList(st.emitters, kParEmitters, st.heads[PAR_FREE_EMITTERS]);
  BuildList(st.effecters, kParEffecters, st.heads[PAR_FREE_EFFECTERS]);
  st.heads[PAR_USED_EMITTERS] = st.heads[PAR_USED_EFFECTERS] = -1;
  gParDrawBufferBusy = 0;
}

void PAR_SetLowSpec(int32_t on) { gParState.lowSpec = on; }

int32_t PAR_InitEmitter(int32_t type, int32_t x, int32_t y, int32_t z) { return StartEmitter(type, x, y, z, nullptr); }
int32_t PAR_InitEmitterLaunch(int32_t type, int32_t x, int32_t y, int32_t z, int32_t vx, int32_t vy, int32_t vz) {
  const int32_t launch[3] = {vx, vy, vz};
  return StartEmitter(type, x, y, z, launch);
}
int32_t PAR_InitEffecter(int32_t type, int32_t x, int32_t y, int32_t z) { return StartEffecter(type, x, y, z); }

// Ends the emitter without its chain; its particles live out their time unless dieWithEmitter is
// set.
void PAR_KillEmitter(int32_t handle) {
  if (ParEmitter* e = EmitterOf(handle)) e->life = -2;
}
// lifeAtStart stays as it was, so a life longer than that keeps the first emission rate until it
// has run down.
void PAR_SetEmitterLife(int32_t handle, int32_t ticks) {
  if (ParEmitter* e = EmitterOf(handle)) e->life = ticks;
}
void PAR_SetEmitterMask(int32_t handle, int32_t mask) {
  if (ParEmitter* e = EmitterOf(handle)) e->mask = static_cast<uint16_t>(mask);
}
void PAR_SetEmitterScale(int32_t handle, int32_t scale) {
  if (ParEmitter* e = EmitterOf(handle)) e->scale = static_cast<uint16_t>(scale);
}
void PAR_SetEmitterPos(int32_t handle, int32_t x, int32_t y, int32_t z) {
  if (ParEmitter* e = EmitterOf(handle)) e->pos[0] = x >> 4, e->pos[1] = y >> 4, e->pos[2] = z >> 4;
}
void PAR_SetEmitterRandomPos(int32_t handle, int32_t x, int32_t y, int32_t z) {
  if (ParEmitter* e = EmitterOf(handle)) e->spread[0] = x >> 4, e->spread[1] = y >> 4, e->spread[2] = z >> 4;
}
void PAR_SetEmitterLaunchVector(int32_t handle, int32_t x, int32_t y, int32_t z) {
  if (ParEmitter* e = EmitterOf(handle)) {
    const int32_t v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) e->launch[i] = Div(int64_t{v[i]} * e->launchScale, 1024);
  }
}
// Stays 1 after the life is over, until the last particle has gone and the slot is freed.
int32_t PAR_GetEmitterStatus(int32_t handle) {
  const ParEmitter* e = EmitterOf(handle);
  return e && e->live ? 1 : 0;
}
bool PAR_GetEmitterPos(int32_t handle, int32_t* x, int32_t* y, int32_t* z) {
  const ParEmitter* e = EmitterOf(handle);
  if (!e || !e->live) return false;
  *x = W(int64_t{e->pos[0]} * 16), *y = W(int64_t{e->pos[1]} * 16), *z = W(int64_t{e->pos[2]} * 16);
  return true;
}
int32_t PAR_GetEffecterStatus(int32_t handle) { return EffecterOf(handle) ? 1 : 0; }

int32_t ParLiveEmitterCount() {
  if (!gParRunning) return 0;
  int32_t n = 0;
  for (const ParEmitter& e : gParState.emitters) n += e.live != 0;
  return n;
}

void PAR_Tick() {
  if (!gParRunning) return;
  if (++gParState.ticks < 2) return;  // the first tick after a reset moves nothing
  // The order matters: particles made by the emitters are already in reach of the effecters, and
  // DoParticles then moves them with the changed velocities and removes those that were ended.
  DoEmitters();
  DoEffecters();
  DoParticles();
}
int32_t PAR_TickResult() {
  PAR_Tick();
  return 0;
}
