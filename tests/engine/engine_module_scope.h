// Closes, when it ends, every engine module that was started while it lived (by the fixture, the
// test or a helper such as PlaceCamera), so no test leaves a module behind for a later one: the
// engine's own start fails on a module that is already there.
#pragma once

#include <iterator>

#include "engine/capture.h"
#include "engine/clipping.h"
#include "engine/draw_primitive_opengl.h"
#include "engine/gamut.h"
#include "engine/hfield.h"
#include "engine/light_manager.h"
#include "engine/map_who.h"
#include "engine/matrix.h"
#include "engine/particle.h"
#include "engine/rain.h"
#include "engine/render_list.h"
#include "engine/render_memory.h"
#include "engine/sprite_manager.h"
#include "engine/texture_cache.h"
#include "engine/texture_load.h"
#include "engine/wavelet.h"

class EngineModuleScope {
 public:
  EngineModuleScope() {
    for (size_t i = 0; i < std::size(kModules); ++i) there_[i] = kModules[i].present();
  }
  ~EngineModuleScope() {
    for (size_t i = std::size(kModules); i-- > 0;)
      if (!there_[i] && kModules[i].present()) kModules[i].close();
  }
  EngineModuleScope(const EngineModuleScope&) = delete;
  EngineModuleScope& operator=(const EngineModuleScope&) = delete;

 private:
  struct Module {
    bool (*present)();
    void (*close)();
  };
  // In the engine's starting order; closed the other way round.
  static constexpr Module kModules[] = {
      {[] { return gei_Gamut != nullptr; }, [] { Gamut_Close(); }},
      {[] { return gei_MathUnit != nullptr; }, [] { Matrix_Close(); }},
      {[] { return gOpenGLDrawPrimitive != nullptr; }, [] { DrawPrimitiveOpenGL_Close(); }},
      {[] { return gei_RenderMemory != nullptr; }, [] { RenderMemory_Close(); }},
      {[] { return gei_LightManager != nullptr; }, [] { LightManager_Close(); }},
      {[] { return gei_RenderList != nullptr; }, [] { RenderList_Close(); }},
      {[] { return gei_HField != nullptr; }, [] { HField_Close(); }},
      {[] { return gei_MapWho != nullptr; }, [] { MapWho_Close(); }},
      {[] { return gei_Switch != nullptr; }, [] { Switch_Close(); }},
      {[] { return gei_Clipping != nullptr; }, [] { Clipping_Close(); }},
      {[] { return gei_SpriteManager != nullptr; }, [] { SpriteManager_Close(); }},
      {[] { return gei_Particle != nullptr; }, [] { Particle_Close(); }},
      {[] { return gei_TCache != nullptr; }, [] { TCache_Close(); }},
      {[] { return gei_TLoadManager != nullptr; }, [] { TextureLoadManager_Close(); }},
      {[] { return gei_Rain != nullptr; }, [] { Rain_Close(); }},
      {[] { return gWaveLoadWavelet != nullptr; }, [] { CloseWaveLoad(); }},
  };
  bool there_[std::size(kModules)] = {};
};
