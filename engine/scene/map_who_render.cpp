// The frame's 3D render: for each window the visible cells are found, their objects and the front
// lists prepared, and sky, terrain, particles, sprites, weather and the render list drawn, in mono
// or in one of the two stereo modes; a lost device is rebuilt at the start of the next frame.
#include <cmath>
#include <cstring>

#include "base/game_switches.h"
#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/light.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/opengl.h"
#include "engine/draw/texture_cache.h"
#include "engine/scene/capture.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/map_zoom.h"
#include "engine/scene/mesh.h"
#include "engine/scene/particle.h"
#include "engine/scene/render_list.h"
#include "engine/scene/splash.h"
#include "engine/scene/sprite_manager.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/proc_texture.h"
#include "engine/terrain/rain.h"
#include "engine/terrain/sky.h"
#include "host/msl.h"
#include "platform/window.h"

// Last frame's mode: 1 mono, 2 two pictures side by side, 3 two pictures through colour masks. The
// start value -1 matches none, so the first mono frame takes the mode-change branch in Render and
// updates the lights.
int32_t gRenderFrameMode = -1;
// The camera of the last mono frame with a single window. Render compares the new view with it
// byte for byte, and any difference counts as a changed scene.
CMatrix gRenderLastView;
bool gRenderLastViewMade = false;
RideAnimSetPylonCells gRideAnimSetPylonCells = nullptr;

namespace {

void MarkSceneChanged() { gei_System.ms_Flags |= SYSTEM_SCENECHANGED; }
// True when bit 30 or bit 31 is set, since 0x3FFFFFFF is the largest value with both clear.
// CMesh::Preprocess makes the same test as >= 0x40000000, so the two must stay in step.
bool SceneChangedNow() { return gei_System.ms_Flags > 0x3FFFFFFFu; }
bool Hardware() { return gei_System.ms_RenderSystemKind == 1 || gei_System.ms_RenderSystemKind == 3; }

// A pylon drawn from the world list is lit as if it stood in the first visible cell it covers.
void PylonCellList(CMapWho& who, CMesh* mesh) {
  uint16_t r[4];  // first row, first column, last row, last column
  if (!gRideAnimSetPylonCells || !mesh->mps_RideAnimSet || !who.mps_Cells ||
      !gRideAnimSetPylonCells(mesh->mps_RideAnimSet, r))
    return;
  const int32_t row0 = r[0], column0 = r[1], row1 = r[2], column1 = r[3];
  if (row0 >= who.md_Height || column0 >= who.md_Width || row1 < row0 || column1 < column0) return;
  // The footprint's first cell is the fallback: it stays the current list when no covered cell
  // turns out to be visible.
  who.mps_CurrentList = who.CellList(column0, row0);
  const SSpans* s = who.mps_VisibleSpans;
  if (!s) return;
  for (int32_t y = row0; y <= row1 && y < who.md_Height; ++y) {
    if (y < s->firstRow || y >= s->lastRow || y >= kSpanRows) continue;
    // Spans are half open, so the larger of the two first columns is the only candidate in a row.
    // With visible columns 10 up to but not including 20 and a footprint of 8 to 12, x is 10 and
    // the cell is taken; with a footprint of 4 to 8, x is 10 again, past column 8, and the next
    // row is tried.
    const int32_t x = std::max<int32_t>(s->first[y], column0);
    if (x < who.md_Width && x <= column1 && x < s->last[y]) {
      who.mps_CurrentList = who.CellList(x, y);
      return;
    }
  }
}

// Prepares each object of one cell list or front list and gives 0 at the first failure. The list
// is published in mps_CurrentList because CMesh::StaticCalculateLights takes its local lights from
// there.
int PrepareList(SMapLinkType* list) {
  CMapWho& who = *gei_MapWho;
  who.mps_CurrentList = list;
  // The destructor ends the walk on the early return as well as on the normal one, so BeginWalk
  // and EndWalk stay paired.
  struct Walk {
    CMapWho& who;
    ~Walk() { who.EndWalk(); }
  } walk{who};
  who.BeginWalk();
  for (SMapLinkType* node = list; node; node = node->mps_Next) {
    CMapLinkBase* object = node->mp_Object;
    if (!object) continue;  // taken off by an object prepared before it
    CMesh* mesh = (gRenderEntryFlags & RENDERENTRY_WORLD) && object->GetLinkType() == MAPLINK_MESH
                      ? dynamic_cast<CMesh*>(object)
                      : nullptr;
    int result;
    if (mesh && mesh->mps_RideAnimSet) {
      PylonCellList(who, mesh);
      // The whole flag word is saved, not just the world bit, because CMesh::Prepare also sets or
      // clears RENDERENTRY_INTERFACE in it. The current list is put back afterwards too, so the
      // next object is not lit from the pylon's cell.
      const uint32_t saved = gRenderEntryFlags;
      gRenderEntryFlags &= ~RENDERENTRY_WORLD;
      result = mesh->Prepare();
      gRenderEntryFlags = saved;
      who.mps_CurrentList = list;
    } else {
      result = object->Prepare();
    }
    if (!result) return 0;
  }
  return 1;
}

// The park's extent for the whole-park draw distance, in world units, at least 700.
double ParkExtent() {
  // Takes the diagonal of the terrain's bounding box plus one cell and rounds it up to the next
  // 100. For 128 x 128 cells of size 8 and a height range of 100, the diagonal is about 1451.6,
  // plus 8 is 1459.6, which gives 1500. No terrain, a result that is not finite or one not above
  // 700 gives 700, and the upper limit is 1000000.
  const CHField* field = gei_HField;
  const sHField* f = field ? field->mRecord : nullptr;
  if (!f) return 700;
  const double x = static_cast<double>(f->across) * f->cellX, z = static_cast<double>(f->down) * f->cellZ,
               y = static_cast<double>(f->highest) - f->lowest;
  const double e = std::max(f->cellX, f->cellZ) + std::sqrt(x * x + z * z + y * y);
  if (!std::isfinite(e) || !(e > 700)) return 700;
  return std::min(std::ceil(e / 100) * 100, 1000000.0);
}

}  // namespace

double RenderParkExtent() { return ParkExtent(); }

// Front list 6 and the terrain are prepared with the world flag up; the flag is dropped before the
// cells, so their objects skip the pylon handling in PrepareList. With no spans or no cells only
// the first part is done, and that counts as success.
int CMapWho::PrepareWorldspace() {
  gRenderEntryFlags = RENDERENTRY_WORLD;
  if (!PrepareList(mps_FrontLists[6])) return 0;
  if (gei_HField && !gei_HField->Prepare()) return 0;
  gRenderEntryFlags = 0;
  const SSpans* s = mps_VisibleSpans;
  if (!s || !mps_Cells) return 1;
  // The last row and the last column of a span are exclusive, and both are cut to the map; rows
  // are also cut to the span table's kSpanRows.
  for (int32_t y = std::max(s->firstRow, 0); y < s->lastRow && y < md_Height && y < kSpanRows; ++y)
    for (int32_t x = std::max<int32_t>(s->first[y], 0); x < s->last[y] && x < md_Width; ++x)
      if (!PrepareList(CellList(x, y))) return 0;
  return 1;
}

// Draws one window in a fixed order: view and visible spans, resets, all prepare steps, texture
// work, then the drawing. Stereo calls it several times per frame with altered copies of a window,
// so it must leave the view matrix as it found it, on success and on failure.
int CMapWho::RenderWindow(SWindow* window) {
  const CMatrix savedView = gei_InternalViewMatrix[0];
  CDrawPrimitive* dp = gei_DrawPrimitive;
  // Common exit for failures: closes the draw, puts the caller's view back and recomputes what
  // PreprocessMatrices derives from it, so the next window does not start from this one's camera.
  auto fail = [&] {
    if (dp) dp->EndDraw();
    gei_InternalViewMatrix[0] = savedView;
    PreprocessMatrices();
    return 0;
  };
  const uint32_t flags = window->md_Flags;
  if (window->mps_Matrix) gei_InternalViewMatrix[0] = *window->mps_Matrix;
  PreprocessMatrices();
  gei_Display.SetWindow(window->mf_X, window->mf_Y, window->mf_Width, window->mf_Height);
  CRenderSystem* system = gei_System.ms_RenderSystem;
  if ((flags & WINDOW__CLEAR) && system && !system->ClearViewport()) return fail();
  gei_Display.md_GroundLift =
      ((gei_Display.md_Flags & DISPLAY__ENABLEFOG) || gei_System.ms_RenderSystemKind == 4) ? 0.25f : 0.6f;
  const bool firstPerson = gIsFirstPerson && gIsFirstPerson();
  // The low views take their visible cells from the terrain's own subdivision, the others from the
  // gamut. Once bit 0x100 is set, the later windows of the frame follow this path too; Render
  // writes back the flags it copied at the start, so a bit set here does not outlast the frame.
  if ((firstPerson || gPortFreeLowView || (gei_System.ms_Flags & 0x100)) && gei_HField) {
    if (firstPerson || gPortFreeLowView) gei_System.ms_Flags |= 0x100;
    gei_HField->DivideAndConquer();
    mps_VisibleSpans = &gei_HField->mCellSpans;
  } else if (gei_Gamut) {
    gei_Gamut->CalculateGamut();
    mps_VisibleSpans = gei_Gamut->GetQuads();
  } else {
    mps_VisibleSpans = nullptr;
  }
  if (gei_TCache) gei_TCache->Refresh();
  // These lists are filled anew for each window; anything left from the window or eye before would
  // be drawn again with the wrong view.
  if (gei_RenderList) gei_RenderList->Reset();
  if (gei_SpriteManager) gei_SpriteManager->Reset();
  if (gei_RenderMemory) {
    const bool prepared = SceneChangedNow();
    gei_RenderMemory->Reset(prepared ? 3 : 2);
    // The static primitives are made again: the cloud-shadow layer kept from the last prepared frame
    // goes with them, even when this frame does not draw the layer.
    if (prepared && gei_HField) gei_HField->mShadowBatch = nullptr;
  }
  mps_CurrentList = nullptr;
  gMeshDelay.Reset();
  if (!dp) return fail();
  dp->SetFogParameters(gei_Display.md_FogStart, gei_Display.md_FogEnd, gei_Display.md_FogColour);
  if (!dp->BeginDraw()) return fail();
  // Lights join the chain as their lists are prepared: a chain kept from the last frame would take
  // the same light again and close on itself.
  gev_LightChain = nullptr;
  if ((flags & WINDOW__WORLD) && !PrepareWorldspace()) return fail();
  // Lists 0 to 5 are prepared here. List 6 belongs to PrepareWorldspace, and list 7 is only asked
  // for lights, by the mesh code.
  if (flags & WINDOW__FRONTLISTS)
    for (int32_t list = 0; list < 6; ++list)
      if (!PrepareList(mps_FrontLists[list])) return fail();
  if ((flags & WINDOW__PARTICLES) && gei_Particle) gei_Particle->Prepare();
  if ((flags & WINDOW__RAIN) && gei_Rain) gei_Rain->Prepare();
  if ((flags & WINDOW__SKY) && gei_Sky) gei_Sky->Prepare();
  if (flags & WINDOW__MAPZOOM) gei_MapZoom.Prepare();
  if (flags & WINDOW__STARFIELD) gStarfield.Prepare();
  // The callback runs once per displayed frame, however many windows or eyes are drawn, because
  // the frame counter is remembered after the call.
  if (mp_FinalCallback && md_CallbackFrame != static_cast<int32_t>(gei_Display.md_FrameCounter)) {
    mp_FinalCallback();
    md_CallbackFrame = static_cast<int32_t>(gei_Display.md_FrameCounter);
  }
  if (gei_SpriteManager) gei_SpriteManager->Prepare();
  // Meshes flagged to be drawn late were only queued while the lists were walked; they are
  // prepared here, after everything else has been.
  gMeshDelay.Prepare();
  // Texture work comes after the prepare steps, in which meshes and the map zoom hand their images
  // to the cache, and before the first draw, which reads the pages those images were given.
  if (gei_TCache && !gei_TCache->Execute()) return fail();
  if (flags & WINDOW__WORLD) {
    // Sky and particles are drawn under the world flag, while their prepare steps above have flags
    // of their own.
    if (gei_Sky && !gei_Sky->Render()) return fail();
    if (gei_HField && !gei_HField->Execute()) return fail();
    if ((gei_Display.md_Flags & 0x10000) && gei_HField && !gei_HField->DrawSkyShadow()) return fail();
    if (gei_Particle && !gei_Particle->PlotParticles()) return fail();
  }
  if ((flags & WINDOW__MAPZOOM) && !gei_MapZoom.Execute()) return fail();
  if ((flags & WINDOW__STARFIELD) && !gStarfield.Execute()) return fail();
  if (flags & WINDOW__SHADOWS) {
    // Shadow sources are collected again for each window from the lights in front list 6, using
    // the first three floats of each light's data. Display flag 0x20000 leaves the set empty.
    gShadow.ResetLightSources();
    if (!(gei_Display.md_Flags & 0x20000) && mps_FrontLists[6]) {
      mps_CurrentList = mps_FrontLists[6];
      for (SMapLinkType* node = mps_FrontLists[6]; node; node = node->mps_Next) {
        if (!node->mp_Object || node->mp_Object->GetLinkType() != MAPLINK_LIGHT) continue;
        if (const auto* d = static_cast<const float*>(node->mp_Object->GetData())) gShadow.AddLightSource(d[0], d[1], d[2]);
      }
    }
  }
  if (gei_SpriteManager && !gei_SpriteManager->Render()) return fail();
  if ((flags & WINDOW__RAIN) && gei_Rain && !gei_Rain->Render()) return fail();
  if (gei_RenderList && !gei_RenderList->Render()) return fail();
  if (Hardware() && !(gei_Display.md_Flags & (0x2 | 0x8000000 | 0x10000000))) dp->DrawEdgeBox();
  if (!dp->EndDraw()) return fail();
  // The tint is a filled box over the whole screen in a Begin/End pair of its own, so it lies on
  // top of everything this window has drawn.
  if ((gei_Display.md_Flags & 0x80000) && Hardware()) {
    if (!dp->BeginDraw()) return fail();
    if (!dp->DrawFilledBox(0, 0, static_cast<float>(gei_Display.md_ScreenWidth),
                           static_cast<float>(gei_Display.md_ScreenHeight),
                           static_cast<int>(gei_Display.md_TintColour), nullptr))
      return fail();
    if (!dp->EndDraw()) return fail();
  }
  // CMesh::Prepare stamps a mesh with the frame counter and this one. Without the step, a mesh
  // prepared for the first window or eye would count as done and be missing from the next.
  ++gei_Display.md_PerFrameCounter;
  gei_InternalViewMatrix[0] = savedView;
  PreprocessMatrices();
  return 1;
}

// Draws all windows for one frame and gives 0 when it succeeds, but also when the game's window is
// not in front and nothing is drawn. Display flags, fog and far plane may be changed for the frame
// and are put back at both ends of the drawing part.
int CMapWho::Render() {
  if (gei_System.ms_Flags & 0x40) MarkSceneChanged();
  // Detail settings can ask for fog and specular light together: fog wins.
  if ((gei_Display.md_Flags & DISPLAY__ENABLEFOG) && (gei_Display.md_Flags & DISPLAY__SPECULARENABLE)) {
    static bool logged = false;
    if (!logged) kvl::LogRawF("engine: fog and specular light both asked for; specular light is dropped\n");
    logged = true;
    gei_Display.md_Flags &= ~DISPLAY__SPECULARENABLE;
  }
  // Copied after specular light has been dropped, so restoring the flags at the end of the frame
  // does not bring it back.
  const uint32_t savedDisplay = gei_Display.md_Flags;
  if (((gei_Display.md_Flags & DISPLAY__ENABLEFOG) && (gei_Display.md_Flags & DISPLAY__SPECULARENABLE)))
    msl_assertion_failed("!((gei_Display.md_Flags&DISPLAY__ENABLEFOG) && (gei_Display.md_Flags&DISPLAY__SPECULARENABLE))",
                         "xn_map", 1106);
  // This test comes before the lost-surface check, so a rebuild waits until the window is in front
  // again.
  if (gei_System.ms_Window && FrontWindow() != gei_System.ms_Window) return 0;
  // This copy is written back to ms_Flags when the frame ends. Any flag cleared for good below has
  // to be cleared in the copy as well, or the write would raise it again.
  uint32_t frameStart = gei_System.ms_Flags;
  if (frameStart & SYSTEM_SPLASH) {
    gei_System.ms_Flags &= ~SYSTEM_SPLASH;
    frameStart &= ~SYSTEM_SPLASH;
    if (gei_Splash) gei_Splash->Close();
  }
  if (gei_System.ms_Flags & SYSTEM_SURFACESLOST) {
    // On failure the lost flag stays set, so the next call comes through here again before it
    // draws anything.
    if (!ALTTAB_RestoreState()) return gei_ErrorHandler.Push(3, kErrRestoreScene);
    gei_System.ms_Flags &= ~SYSTEM_SURFACESLOST;
    frameStart &= ~SYSTEM_SURFACESLOST;
  }
  if (gPortGroundPending) MarkSceneChanged();

  const float fogStart = gei_Display.md_FogStart, fogEnd = gei_Display.md_FogEnd, farPlane = gProjectionFar;
  bool fogChanged = false, farChanged = false;
  // Fog is switched on but its range is pushed out to 1000000 and beyond, so code that tests the
  // flag, such as the ground lift in RenderWindow, behaves as in a foggy view.
  if (gPortFreeLowView) {
    gei_Display.md_Flags |= DISPLAY__ENABLEFOG;
    gei_Display.SetFogSpace(1000000, 2000000);
    fogChanged = true;
  } else if (gPortDrawDistance != 0 && (gei_Display.md_Flags & DISPLAY__ENABLEFOG) && gIsFirstPerson &&
             gIsFirstPerson()) {
    // The fog only closes in on a first-person view; the launcher's draw distance pushes it back there.
    float start = fogStart, end = fogEnd, far = farPlane;
    if (gPortDrawDistance == 1) {
      start *= 1.5f, end *= 1.5f, far *= 1.5f;
    } else if (gPortDrawDistance == 2) {
      // Stretches the fog to the park's extent and keeps the ratio of start to end. Fog from 400
      // to 800 with an extent of 1500 becomes 750 to 1500, and the far plane is raised to at least
      // 3000. Fog that already reaches the extent is left as it is.
      const float e = static_cast<float>(ParkExtent());
      if (end > 0 && e > end) {
        far = std::max(far, 2 * e);
        start = start / end * e;
        end = e;
      }
    }
    gProjectionFar = far;
    gei_Display.SetFogSpace(start, end);
    fogChanged = farChanged = true;
  }
  auto restore = [&] {
    gei_Display.md_Flags = savedDisplay;
    if (fogChanged) gei_Display.SetFogSpace(fogStart, fogEnd);
    if (farChanged) gProjectionFar = farPlane;
  };
  gei_Display.ResetWindow();


  bool ok = true;
  if (!(gei_Display.md_Flags & 0x4)) {
    if (gRenderFrameMode != 1) {
      gRenderFrameMode = 1;
      gei_System.UpdateLights();
    } else if (md_NumWindows == 1) {
      if (!gRenderLastViewMade) {
        for (int i = 0; i < 16; ++i) gRenderLastView.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
        gRenderLastViewMade = true;
      }
      if (!SceneChangedNow() && std::memcmp(gei_ViewMatrix->m, gRenderLastView.m, sizeof gRenderLastView.m) != 0)
        MarkSceneChanged();
      gRenderLastView = *gei_ViewMatrix;
    } else {
      MarkSceneChanged();
    }
    // A null window fails the frame here, whereas the stereo loop below passes over it.
    for (int32_t i = 0; ok && i < md_NumWindows; ++i) ok = mps_Windows[i] && RenderWindow(mps_Windows[i]);
  } else {
    const bool filter = gei_Display.md_Flags & 0x8;
    const int32_t mode = filter ? 3 : 2;
    if (mode == 2 && gRenderFrameMode != 2) RenderSystem_Flush();
    gRenderFrameMode = mode;
    gei_System.UpdateLights();
    // Each eye is moved by half the separation along the view matrix's first row, one to each
    // side. With a separation of 0.2 and an identity view, m[12] becomes -0.1 for the first eye
    // and 0.1 for the second.
    const float h = gei_Display.md_EyeSeparation / 2;
    for (int32_t i = 0; ok && i < md_NumWindows; ++i) {
      const SWindow* window = mps_Windows[i];
      if (!window) continue;
      CMatrix eyes[2] = {*gei_ViewMatrix, *gei_ViewMatrix};
      for (int k = 0; k < 4; ++k) {
        eyes[0].m[12 + k] = gei_ViewMatrix->m[12 + k] - h * gei_ViewMatrix->m[k];
        eyes[1].m[12 + k] = gei_ViewMatrix->m[12 + k] + h * gei_ViewMatrix->m[k];
      }
      // Saved for each window because the passes below alter the display flags. Clearing 0x10000
      // leaves out the terrain's DrawSkyShadow in both stereo modes.
      const uint32_t displayFlags = gei_Display.md_Flags;
      gei_Display.md_Flags &= ~0x10000u;
      SWindow copy = *window;
      if (filter) {
        // The two masks 0x1B11 and 0x420 share no bit: what the first selects is drawn once per
        // eye through that eye's colour mask, what the second selects is drawn once afterwards
        // with the full mask.
        copy.md_Flags = window->md_Flags & 0x1B11;
        copy.mps_Matrix = &eyes[0];
        if (gei_LightManager) gei_LightManager->md_ColourMask = 0xFF0000FF;
        ok = RenderWindow(&copy);
        if (ok) {
          gei_Display.md_Flags |= 0x80000000u;
          copy.mps_Matrix = &eyes[1];
          if (gei_LightManager) gei_LightManager->md_ColourMask = 0x00FFFFFF;
          ok = RenderWindow(&copy);
        }
        // Outside the success test on purpose of order: the second-eye bit and the colour mask
        // must be reset even when a pass has failed.
        gei_Display.md_Flags &= ~0x80000000u;
        if (gei_LightManager) gei_LightManager->md_ColourMask = 0xFFFFFFFF;
        if (ok) {
          copy.md_Flags = window->md_Flags & 0x420;
          ok = RenderWindow(&copy);
        }
      } else {
        copy.mps_Matrix = &eyes[0];
        // Shrinks the window to 0.48 of its size and puts the first eye on the right, the second
        // on the left. A window at x -1 with width 2 becomes 0.02 to 0.98 for the first eye and
        // -0.98 to -0.02 for the second; y -1 with height 2 becomes -0.52 to 0.44 for both.
        copy.mf_X = 0.48f * (window->mf_X + 1) + 0.02f;
        copy.mf_Y = 0.48f * (window->mf_Y + 1) - 0.52f;
        copy.mf_Width = 0.48f * window->mf_Width;
        copy.mf_Height = 0.48f * window->mf_Height;
        ok = RenderWindow(&copy);
        if (ok) {
          copy.mps_Matrix = &eyes[1];
          copy.mf_X = 0.48f * (window->mf_X + 1) - 0.98f;
          ok = RenderWindow(&copy);
        }
      }
      gei_Display.md_Flags = displayFlags;
    }
  }
  if (!ok) {
    restore();
    // The flags go back to their state at the start, so a scene or light change already noted then
    // is still pending for the next frame.
    gei_System.ms_Flags = frameStart;
    return gei_ErrorHandler.GetAltTabStatus();
  }
  // The capture is taken while the frame's own fog and display flags are still in force.
  gei_Capture.Capture();
  restore();
  // A completed frame leaves the scene unchanged, so the caches keep their work until something moves.
  gei_System.ms_Flags = frameStart & ~(SYSTEM_LIGHTSCHANGED | SYSTEM_SCENECHANGED);
  return 0;
}

// Takes the hardware path down from the texture cache to DirectDraw and builds it up in the
// reverse order, since each layer rests on the one below. The chain stops at the first step that
// fails, and then everything is closed and an error pushed. Other render kinds have nothing to
// rebuild and only refresh the mouse.
int CMapWho::ALTTAB_RestoreState() {
  if (!Hardware()) {
    if (gUpdateMouse) gUpdateMouse();
    return 1;
  }
  CRenderSystem* system = gei_System.ms_RenderSystem;
  const bool ok = gei_TCache && gei_TCache->Close() && system && system->TempShutdown() && gei_DDraw &&
                  gei_DDraw->TempShutdown() && gei_DDraw->ReInitialize() && system->ReInitialize() &&
                  gei_TCache->ReInitialize(-1) && gei_DrawPrimitive && gei_DrawPrimitive->Init();
  if (!ok) {
    if (gei_TCache) gei_TCache->Close();
    RenderSystem_Close();
    if (gei_DDraw) gei_DDraw->Close();
    gei_ErrorHandler.Push(3, kErrRestoreMapWho);
    return 0;
  }
  if (gUpdateMouse) gUpdateMouse();
  return 1;
}
