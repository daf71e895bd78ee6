// Sprite scripts and particles at their heaviest: 2,500 live scripts ticked and put into the sprite
// lists, and 120 busy emitters over pools of 2048 and 32767 particles. Times per step and frame.
#include <cstdio>

#include "bench/bench_timing.h"
#include "game/economy/clock.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"

// Times two systems in turn. First it starts 2,500 sprite scripts and measures their tick and the
// building of their sprite list, then it closes that system. After that it opens the particle
// system once for each pool size, fills it, and measures a tick and the drawing lists. The checks
// make sure that the scripts started and that particles were live.
int main() {
  // With the clock fixed, time moves on only where the timed tick below adds to it.
  gClock.mFixed = 1;
  gClock.mFixedTime = 1000;
  SCR_InitScriptSystem();
  int spawned = 0;
  for (int i = 0; i < 2500; ++i) {
    const int32_t slot = SCR_SpawnScript(ScriptCodeAddress(40), i, static_cast<float>(i % 1280), 0, static_cast<float>(i % 1280));
    spawned += slot >= 0;
    SCR_SetServiceInterval(slot, 0);
  }
  const double tick = BestOf(20, [] {
    gClock.mFixedTime += 100;  // every script due each tick
    SCR_ScriptTick();
  });
  const double lists = BestOf(20, [] { SCR_BuildScriptSpriteList(); });
  BenchCheck(spawned == 2500, "%d of 2500 sprite scripts started", spawned);
  std::printf("SCR_ScriptTick, 2500 scripts: %.3f ms\nSCR_BuildScriptSpriteList: %.3f ms\n", tick * 1e3, lists * 1e3);
  SCR_CloseScriptSystem();

  for (int32_t pool : {2048, 32767}) {
    PAR_InitParticleSystem(nullptr, 1024, pool);
    for (ParEmitter& e : gParLibrary.emitters) {
      e = ParEmitter{};
      // The particle limit equals the larger pool, so an emitter's own limit is not reached before
      // the pool's.
      e.chain = -1, e.link = -1, e.deathChain = 105, e.life = 100000, e.lifetime = 200, e.maxParticles = 32767;
      for (int8_t& v : e.emission) v = 20;
      e.densityExempt = 1, e.scale = 1000, e.randomSpeed = 40;
    }
    // 120 emitters share 105 library entries, so emitters 105 to 119 use entries 0 to 14 a second
    // time.
    for (int i = 0; i < 120; ++i) PAR_InitEmitter(i % 105, i * 160, 0, i * 160);
    // These ticks are not timed: they let the pool fill first, so that the measured steps work on
    // a busy system.
    for (int i = 0; i < 300; ++i) PAR_Tick();
    const double step = BestOf(20, [] { PAR_Tick(); });
    const double draw = BestOf(20, [] {
      // Each list is freed as soon as it is built, so the figure covers both and no list is left
      // over for the next pass.
      for (int32_t slot = 0; slot < kParEmitters; ++slot) PAR_FreeDrawingList(PAR_BuildDrawingList(slot));
    });
    BenchCheck(gParState.count > 0, "pool %d: no particle is live", pool);
    std::printf("pool %d (%d live): PAR_Tick %.3f ms, drawing lists %.3f ms\n", pool, gParState.count, step * 1e3,
                draw * 1e3);
    PAR_CloseParticleSystem();
  }
  return BenchStatus();
}
