// The particle system: handles, emission, density, determinism, the library file and the "PTCL" module.
#include "game/sprites/particles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "studio/QdFile.h"
#include "tests/game/scratch_files.h"
#include "tests/kit/particle_files.h"

namespace {

using kvl::test::GetScratch;
using kvl::test::PutScratch;
std::string Temp(const char* name) { kvl::test::ScratchGameFolder(); return name; }
void Put(const std::string& path, const std::string& bytes) { PutScratch(path, bytes); }
std::string Get(const std::string& path) { return GetScratch(path); }

// A quiet emitter type: no links or chains, long-lived, emission as given.
ParEmitter Type(int8_t emission, int32_t burst = 0) {
  ParEmitter e{};
  e.chain = -1;
  e.link = -1;
  e.deathChain = 105;
  e.life = 1000;
  e.lifetime = 500;
  e.maxParticles = 200;
  e.burst = burst;
  for (int8_t& v : e.emission) v = emission;
  e.densityExempt = 1;
  e.scale = 1000;
  e.launch[1] = 5;
  e.launchScale = 1024;
  for (int i = 0; i < 16; ++i) e.colours[i] = 0x11223344u + i;
  return e;
}

class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    PAR_InitParticleSystem(nullptr, 1024, 2048);
    std::memset(&gParLibrary, 0, sizeof gParLibrary);
    for (ParEmitter& e : gParLibrary.emitters) e = Type(0);
    for (ParEffecter& f : gParLibrary.effecters) f.chain = -1, f.life = 100;
  }
  void TearDown() override {
    PAR_CloseParticleSystem();
    gParLibrary = ParEmptyLibrary();
  }
  int32_t Slot(int32_t handle) { return handle & 0xFFFF; }
  ParEmitter& E(int32_t handle) { return gParState.emitters[Slot(handle)]; }

  std::string Save(int withParticles) {
    const std::string path = Temp("kvl_ptcl_test.bin");
    void* file = nullptr;
    EXPECT_GE(QdFile_Open(file, path.c_str(), 0xC0000010), 0);
    EXPECT_EQ(PAR_SaveStatus(file, withParticles), 0);
    QdFile_Close(file);
    return Get(path);
  }
  int Load(const std::string& bytes) {
    const std::string path = Temp("kvl_ptcl_test.bin");
    Put(path, bytes);
    void* file = nullptr;
    EXPECT_GE(QdFile_Open(file, path.c_str(), 0x80000000), 0);
    const int result = PAR_LoadStatus(file);
    QdFile_Close(file);
    return result;
  }
};

TEST_F(Particles, HandlesRunOutAndStaleOnesAreRefused) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 120; ++i) handles.push_back(PAR_InitEmitter(1, 0, 0, 0));
  for (int32_t h : handles) ASSERT_GT(h, 0);
  EXPECT_EQ(PAR_InitEmitter(1, 0, 0, 0), -1);
  EXPECT_EQ(PAR_InitEmitter(105, 0, 0, 0), -1);
  EXPECT_EQ(PAR_InitEmitter(-1, 0, 0, 0), -1);

  const int32_t old = handles[7];
  PAR_KillEmitter(old);
  PAR_Tick();
  PAR_Tick();  // the killed emitter has no particles: freed
  EXPECT_EQ(PAR_GetEmitterStatus(old), 0);
  const int32_t fresh = PAR_InitEmitter(2, 0, 0, 0);
  EXPECT_EQ(Slot(fresh), Slot(old));
  EXPECT_NE(fresh, old);
  PAR_SetEmitterPos(old, 160, 0, 320);  // stale: ignored
  EXPECT_EQ(E(fresh).pos[0], 0);
  PAR_SetEmitterPos(fresh, 160, 0, 320);
  EXPECT_EQ(E(fresh).pos[0], 10);
  EXPECT_EQ(E(fresh).pos[2], 20);
  PAR_SetEmitterPos(0, 16, 16, 16);  // handle 0: nothing
}

TEST_F(Particles, SlowEmissionAndTheQuietFirstTick) {
  gParLibrary.emitters[3] = Type(-3);
  const int32_t h = PAR_InitEmitter(3, 0, 0, 0);
  std::vector<int> counts;
  for (int t = 0; t < 8; ++t) {
    PAR_Tick();
    counts.push_back(E(h).count);
  }
  // Nothing on the first tick after the reset, then one particle every third tick.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1, 2, 2, 2, 3}));

  PAR_ResetParticleSystem();
  gParLibrary.emitters[4] = Type(0, 1);
  const int32_t b = PAR_InitEmitter(4, 32, 48, 64);
  ASSERT_EQ(E(b).count, 1);
  const ParParticle& p = gParPool[E(b).firstParticle];
  PAR_Tick();
  EXPECT_EQ(p.pos[1], 3);  // not moved
  EXPECT_EQ(p.state, 2);
  PAR_Tick();
  EXPECT_EQ(p.state, 1);  // born: becomes live without moving
  EXPECT_EQ(p.pos[1], 3);
  PAR_Tick();
  EXPECT_EQ(p.pos[1], 3 + 5);
}

TEST_F(Particles, DensityScalesEmission) {
  PAR_CloseParticleSystem();
  PAR_InitParticleSystem(nullptr, 512, 2048);
  ParEmitter t = Type(4);
  t.densityExempt = 0;
  t.emission[1] = 1;
  gParLibrary.emitters[5] = t;
  const int32_t h = PAR_InitEmitter(5, 0, 0, 0);
  EXPECT_EQ(E(h).emission[0], 2);
  EXPECT_EQ(E(h).emission[1], 1);
  EXPECT_EQ(E(h).maxParticles, 100);
}

void Scene() {
  PAR_ResetParticleSystem();
  ParEmitter t = Type(3, 5);
  t.randomSpeed = 40;
  t.jitter[0] = 3;
  t.spread[0] = t.spread[2] = 30;
  t.colourMode = 1;
  t.pgravity = 1;
  gParLibrary.emitters[6] = t;
  PAR_InitEmitter(6, 1600, 0, 1600);
  PAR_InitEmitterLaunch(6, 0, 0, 0, 10, 20, 30);
  for (int i = 0; i < 40; ++i) PAR_Tick();
}

TEST_F(Particles, TwoRunsFromOneSeedSaveEqualImages) {
  Scene();
  const std::string first = Save(1);
  Scene();
  const std::string second = Save(1);
  EXPECT_GT(gParState.count, 0);
  EXPECT_EQ(first, second);
  ASSERT_EQ(first.size(), 12u + 40552 + 4 + 35680 + 4 + 2048 * 52);
  EXPECT_EQ(first.substr(0, 4), "LCTP");
}

TEST_F(Particles, SaveRoundTripsAndASaveWithoutParticlesEmptiesTheLists) {
  Scene();
  const std::string image = Save(1);
  const int32_t count = gParState.count;
  PAR_ResetParticleSystem();
  ASSERT_EQ(Load(image), 0);
  EXPECT_EQ(gParState.count, count);
  EXPECT_EQ(Save(1), image);

  const std::string bare = Save(0);
  ASSERT_EQ(Load(bare), 0);
  EXPECT_EQ(gParState.count, 0);
  // What the bare save left out is written as the load restores it: saved again, the same bytes.
  EXPECT_EQ(Save(0), bare);
  int live = 0;
  for (const ParEmitter& e : gParState.emitters) {
    if (!e.live) continue;
    ++live;
    EXPECT_EQ(e.firstParticle, -1);
    EXPECT_EQ(e.count, 0);
  }
  EXPECT_EQ(live, 2);
  PAR_Tick();  // the emitters go on making particles
  EXPECT_GT(gParState.count, 0);
}

TEST_F(Particles, ABrokenSaveKeepsTheRunningState) {
  Scene();
  const std::string image = Save(1);
  const int32_t count = gParState.count;
  std::string wrong = image;
  wrong[8] = 0x11;  // image size
  EXPECT_EQ(Load(wrong), 1);
  std::string link = image;
  const size_t heads = 12 + 44 + sizeof(ParEmitter) * kParEmitters + sizeof(ParEffecter) * kParEffecters;
  link[heads] = 0x7F;  // used emitter head far outside the table
  link[heads + 1] = 0x00;
  EXPECT_EQ(Load(link), 1);
  std::string pool = image;
  pool[12 + 12] = 5;  // pool size 5
  pool[12 + 13] = 0;
  EXPECT_EQ(Load(pool), 1);
  EXPECT_EQ(gParState.count, count);
  EXPECT_EQ(Save(1), image);
  std::string other = image;
  other[0] = 'X';  // another module: nothing restored, no failure
  EXPECT_EQ(Load(other), 0);
}

TEST_F(Particles, LibraryKeepsTheFirst105TypesAndRefusesOtherRecordSizes) {
  kvl::kit::PlbLibrary lib;
  for (int i = 0; i < 110; ++i) {
    ParEmitter e = Type(static_cast<int8_t>(i % 100));
    e.scale = 0;
    e.life = i;
    lib.emitters.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
  }
  for (int i = 0; i < 20; ++i) {
    ParEffecter f{};
    f.strength = 100 + i;
    lib.effecters.emplace_back(reinterpret_cast<const char*>(&f), sizeof f);
  }
  lib.wordA = 9000;
  const std::string path = Temp("kvl_plb_test.plb");
  Put(path, kvl::kit::PlbFile(lib));
  ASSERT_EQ(PAR_LoadLibrary(path.c_str()), 0);
  EXPECT_EQ(gParLibrary.emitters[104].life, 104);
  EXPECT_EQ(gParLibrary.emitters[104].scale, 1000);
  EXPECT_EQ(gParLibrary.effecters[0].strength, 100);
  EXPECT_EQ(gParLibrary.effecters[19].strength, 119);
  EXPECT_EQ(gParLibraryWordA, 500);

  lib.emitterRecordSize = 300;
  Put(path, kvl::kit::PlbFile(lib));
  EXPECT_EQ(PAR_LoadLibrary(path.c_str()), 1);
  EXPECT_EQ(gParLibrary.emitters[104].life, 104);  // the old types stay
  EXPECT_EQ(PAR_LoadLibrary(Temp("kvl_no_such.plb").c_str()), 1);
  EXPECT_EQ(PAR_LoadLibrary(nullptr), 1);
}

TEST_F(Particles, DrawingListsUseTheSharedBufferOnlyWhenItFits) {
  gParLibrary.emitters[8] = Type(0, 150);
  gParLibrary.emitters[9] = Type(0, 40);
  const int32_t big = PAR_InitEmitter(8, 0, 0, 0);
  const int32_t small = PAR_InitEmitter(9, 0, 0, 0);
  ParDrawEntry* a = PAR_BuildDrawingList(Slot(small));
  EXPECT_EQ(a, gParDrawBuffer);
  ParDrawEntry* b = PAR_BuildDrawingList(Slot(small));
  EXPECT_NE(b, gParDrawBuffer);  // the buffer is out
  ParDrawEntry* c = PAR_BuildDrawingList(Slot(big));
  EXPECT_NE(c, gParDrawBuffer);
  EXPECT_EQ(a[0].colour, 0x22335311u);  // colour 0x11223353 rotated left by 8
  EXPECT_EQ(a[0].flags, 0x4000u);
  EXPECT_EQ(a[0].frame, UntexturedParticle());
  PAR_FreeDrawingList(c);
  PAR_FreeDrawingList(b);
  PAR_FreeDrawingList(a);
  EXPECT_EQ(PAR_BuildDrawingList(Slot(small)), gParDrawBuffer);
  EXPECT_EQ(PAR_GetEmitterParticleCount(Slot(big)), 150);
  PAR_SetEmitterMask(big, 1);
  EXPECT_EQ(PAR_BuildDrawingList(Slot(big)), nullptr);
}

// What an expiring emitter or effecter, or a dying particle, starts after it: a type index starts
// that type (0 included), -1 (105 for a particle's death chain) starts nothing, and a killed emitter
// starts nothing. Type 3 is the successor; the fixture's types are quiet and long-lived.
TEST_F(Particles, ChainsStartTheirTypeAndNoneStartsNothing) {
  enum Source { kEmitter, kKilledEmitter, kEffecter, kParticles };
  struct Case {
    const char* what;
    Source source;
    int32_t chain;
    int32_t successor;  // the type whose live emitters are counted
    int32_t expected;
  };
  const Case cases[] = {
      {"emitter chain to type 3", kEmitter, 3, 3, 1},
      {"emitter chain to type 0", kEmitter, 0, 0, 1},
      {"emitter chain none", kEmitter, -1, 3, 0},
      {"killed emitter", kKilledEmitter, 3, 3, 0},
      {"effecter chain to type 3", kEffecter, 3, 3, 1},
      {"effecter chain to type 0", kEffecter, 0, 0, 1},
      {"effecter chain none", kEffecter, -1, 3, 0},
      {"death chain to type 3, two particles", kParticles, 3, 3, 2},
      {"death chain to type 0, two particles", kParticles, 0, 0, 2},
      {"death chain none", kParticles, kParEmitterTypes, 3, 0},
      {"death chain none (-1)", kParticles, -1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PAR_ResetParticleSystem();
    ParEmitter source = Type(0);
    ParEffecter& f = gParLibrary.effecters[0];
    f.chain = -1, f.chainIsEffecter = 0, f.life = 2;
    if (c.source == kParticles) {
      source.burst = 2;
      source.lifetime = 2;
      source.deathChain = c.chain;
    } else if (c.source == kEffecter) {
      f.chain = static_cast<int16_t>(c.chain);
    } else {
      source.life = 2;
      source.chain = static_cast<int16_t>(c.chain);
    }
    gParLibrary.emitters[1] = source;
    if (c.source == kEffecter) {
      ASSERT_GT(PAR_InitEffecter(0, 0, 0, 0), 0);
    } else {
      const int32_t h = PAR_InitEmitter(1, 0, 0, 0);
      ASSERT_GT(h, 0);
      if (c.source == kKilledEmitter) PAR_KillEmitter(h);
    }
    for (int t = 0; t < 8; ++t) PAR_Tick();
    int live = 0;
    for (const ParEmitter& e : gParState.emitters) live += e.live && e.libIndex == c.successor;
    EXPECT_EQ(live, c.expected);
  }
  gParLibrary.effecters[0] = ParEmptyLibrary().effecters[0];
}

// A library no file has filled (the game's data without its library file): every type may be
// started, ends at once and starts nothing after it, so the 120 slots stay free for new effects.
// Zeros in those records would read as "chain to type 0", and an all-zero type 0 chained to itself
// would take a slot for ever on every start.
TEST_F(Particles, AnUnfilledLibraryStartsNothingAfterItsTypes) {
  const auto startEverything = [] {
    for (int32_t t = 0; t < kParEmitterTypes; ++t) EXPECT_GT(PAR_InitEmitter(t, 0, 0, 0), 0) << t;
    for (int32_t t = 0; t < kParEffecterTypes; ++t) EXPECT_GT(PAR_InitEffecter(t, 0, 0, 0), 0) << t;
  };
  gParLibrary = ParEmptyLibrary();
  for (int round = 0; round < 3; ++round) {
    startEverything();
    for (int t = 0; t < 3; ++t) PAR_Tick();
    EXPECT_EQ(ParLiveEmitterCount(), 0);
    EXPECT_EQ(gParState.heads[PAR_USED_EFFECTERS], -1);
  }
  EXPECT_EQ(gParRefusedStarts, 0);

  // The same starts over zeroed records: type 0 renews itself through its chain and the other
  // types' links start more of it, until no slot is left.
  PAR_ResetParticleSystem();
  std::memset(&gParLibrary, 0, sizeof gParLibrary);
  for (int round = 0; round < 3; ++round) {
    for (int32_t t = 0; t < kParEmitterTypes; ++t) PAR_InitEmitter(t, 0, 0, 0);
    for (int t = 0; t < 3; ++t) PAR_Tick();
  }
  EXPECT_GE(ParLiveEmitterCount(), kParEmitters - 1);
  EXPECT_GT(gParRefusedStarts, 0);
}

}  // namespace
