/*
 * Starts and stops the engine's modules and passes render calls on to the render system or the
 * map. EngineAdd_Init starts the modules in a fixed order and closes them all again if one fails.
 * The link, unlink and reset functions forward to gei_MapWho and return 0 while there is none.
 * Presenting a frame depends on the engine's window being in front.
 */
#include "engine/scene/engine_add.h"

#include "base/log.h"
#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/opengl.h"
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
#include "engine/terrain/sky.h"
#include "host/msl.h"
#include "platform/window.h"

namespace {

void LogEngine(const char* format, uint32_t value = 0) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "engine_add.cpp", 0, 0);
  logger.Log(format, value);
}

bool EngineWindowInFront() { return FrontWindow() == gei_System.ms_Window; }

// Stops at the first module that fails and leaves the cleanup to EngineAdd_Init. The order matters
// where a module is used right after its start, as with gei_HField and gei_Rain. The last stage
// logged shows how far the start came.
bool StartModules(int32_t textureArgument, const char* path) {
  LogEngine("Initializing engine internals");
  gei_Display.md_Flags &= ~2u;
  CreateSineTable();

  if (!Gamut_Init() || !Matrix_Init()) return false;
  if (gei_System.ms_RenderSystemKind == 3) {
    if (!DrawPrimitiveOpenGL_Init()) return false;
    gei_DrawPrimitive = gOpenGLDrawPrimitive;
  }
  LogEngine(" (gamut,matrix,drawprimitive ok)");

  if (!RenderMemory_Init() || !LightManager_Init() || !RenderList_Init()) return false;
  LogEngine(" (rmem/lights/render)");

  if (!HField_Init()) return false;
  // No result is tested here, so this load cannot make the start fail.
  if (path) gei_HField->LoadProcTextures(path, 0);
  if (!MapWho_Init() || !Switch_Init()) return false;
  LogEngine(" (hfield,mapwho,switch)");

  if (!Clipping_Init() || !SpriteManager_Init() || !Particle_Init()) return false;
  LogEngine(" (clipping/sprite/particle ok)");

  if (!TCache_Init(textureArgument)) return false;
  LogEngine(" (tcache ok)");

  if (!TextureLoadManager_Init() || !Rain_Init() || !gei_Sky->Init()) return false;
  LogEngine(" (tload/rain/sky ok)");

  if (!InitWaveLoad()) return false;
  gei_Rain->SetWindParameters(0, 0.3f);
  LogEngine(" (wavelet/printf ok)");

  gei_TextureSettings.CalculateUVFixup();
  LogEngine(" (uv correction ok)");

  if (gei_System.ms_Flags & SYSTEM_DEBUGINFO) {
    gei_System.OutputDebugInfo();
    gei_Display.OutputDebugInfo();
    gei_TextureSettings.OutputDebugInfo();
  }
  return true;
}

void BadRenderSystem() { msl_assertion_failed("0", "render_system.cpp", __LINE__); }

// Clears, advances the frame counters and presents; a failed present only checks for lost surfaces.
int Present() {
  // Behind another window nothing is presented and the frame counters stand still, yet the caller
  // is told of success.
  if (!EngineWindowInFront()) return 1;
  ++gei_Display.md_FrameCounter;
  gei_Display.md_PerFrameCounter = 0;
  CRenderSystem* system = gei_System.ms_RenderSystem;
  // Without a render system, or when the flip fails, the Alt-Tab status decides the result.
  if (system && system->FlipScreen()) return 1;
  return gei_ErrorHandler.GetAltTabStatus();
}

}  // namespace

int EngineAdd_Init(int32_t textureArgument, int32_t, const char* procTexturePath) {
  if (StartModules(textureArgument, procTexturePath)) {
    LogEngine("Engine internals initialized successfully");
    return 1;
  }
  LogEngine(" --- FAILED, exiting (error code %x)", static_cast<uint32_t>(gDDResult));
  EngineAdd_Close();
  return 0;
}

// Also runs after a start that broke off halfway, so each close function called here must cope
// with a module that was never started. Their results are ignored and the answer is 1 in every
// case.
int EngineAdd_Close() {
  CloseWaveLoad();
  Particle_Close();
  Rain_Close();
  SpriteManager_Close();
  Clipping_Close();
  Switch_Close();
  TextureLoadManager_Close();
  MapWho_Close();
  HField_Close();
  TCache_Close();
  RenderList_Close();
  LightManager_Close();
  RenderMemory_Close();
  if (gei_System.ms_RenderSystemKind == 3) DrawPrimitiveOpenGL_Close();
  Matrix_Close();
  Gamut_Close();
  return 1;
}

// Called by CSwitch::Do once the render system is back. It fails if no draw primitive has been
// set, which StartModules does only for render system kind 3.
int EngineAdd_Reinit() { return gei_DrawPrimitive && gei_DrawPrimitive->Init() ? 1 : 0; }

int RenderSystem_Init(int32_t depthBuffer) {
  // Another kind is reported as a failed assertion; if that call returns, OpenGL is still started.
  if (gei_System.ms_RenderSystemKind != 3) BadRenderSystem();
  return OpenGL_Init(depthBuffer);
}

int RenderSystem_Close() {
  if (gei_System.ms_RenderSystemKind != 3) BadRenderSystem();
  return OpenGL_Close();
}

int RenderSystem_ClearViewport() {
  CRenderSystem* system = gei_System.ms_RenderSystem;
  return system ? system->ClearViewport() : 0;
}

int RenderSystem_FlipScreen() {
  if (!EngineWindowInFront()) return 1;
  return Present();
}

int RenderSystem_Render() { return gei_MapWho ? gei_MapWho->Render() : 0; }

// Clears and presents three times, so that old pictures are wiped from up to three buffers in the
// flip chain. If the window is not in front, Present does not flip and only the clearing is done.
// Failures are not reported.
int RenderSystem_Flush() {
  // The splash flag is lifted during the clears and put back afterwards only if it was set before.
  const uint32_t splash = gei_System.ms_Flags & SYSTEM_SPLASH;
  gei_System.ms_Flags &= ~SYSTEM_SPLASH;
  for (int i = 0; i < 3; ++i) {
    RenderSystem_ClearViewport();
    Present();
  }
  gei_System.ms_Flags |= splash;
  return 1;
}

// Links an object by flags alone, without a place on the map; RenderSystem_MapLink below takes a
// rectangle as well. A return of 0 can mean that there is no map yet.
int RenderSystem_FrontLink(CMapLinkBase* object, int32_t flags) {
  return gei_MapWho ? gei_MapWho->Link(object, flags) : 0;
}
int RenderSystem_FrontUnlink(CMapLinkBase* object, int32_t flags) {
  return gei_MapWho ? gei_MapWho->Unlink(object, flags) : 0;
}
int RenderSystem_FrontReset(int32_t list) { return gei_MapWho ? gei_MapWho->Reset(list) : 0; }
int RenderSystem_MapLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CMapLinkBase* object, int32_t flags) {
  return gei_MapWho ? gei_MapWho->Link(x1, y1, x2, y2, object, flags) : 0;
}
int RenderSystem_MapUnLink(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CMapLinkBase* object) {
  return gei_MapWho ? gei_MapWho->Unlink(x1, y1, x2, y2, object) : 0;
}
int RenderSystem_Reset(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return gei_MapWho ? gei_MapWho->Reset(x1, y1, x2, y2) : 0;
}
int RenderSystem_ResetAll() { return gei_MapWho ? gei_MapWho->ResetAll() : 0; }
