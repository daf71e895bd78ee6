// Closes, when it ends, every engine module that was started while it lived (by the fixture, the
// test or a helper such as PlaceCamera), so no test leaves a module behind for a later one: the
// engine's own start fails on a module that is already there.
#pragma once

#include <iterator>

#include "engine/core/clipping.h"
#include "engine/core/matrix.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/render_memory.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/draw/wavelet.h"
#include "engine/scene/capture.h"
#include "engine/scene/particle.h"
#include "engine/scene/render_list.h"
#include "engine/scene/sprite_manager.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/rain.h"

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
