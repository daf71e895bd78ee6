// Starting the 3D engine for the game, and closing it.
#include "game/view/engine_startup.h"

#include <cstdio>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/texture_cache.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/particle.h"
#include "engine/terrain/sky.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/particles.h"
#include "game/view/engine_files.h"
#include "host/mac_files.h"
#include "platform/gfx.h"
#include "platform/window.h"

// Turns the player's graphics choices into engine flag words, then opens the window and brings the
// engine up. EngineStartup takes either the dialog route or the settings route; both can load an
// options file and pass it to EngineStartup_SetOptions, which edits the words through a table.
// Debug settings come next, then the window, then EngineStartup_Final, which starts the display,
// render system and engine in that order. The routes and steps talk through shared globals, so
// their order decides which choice wins. EngineCloseDown undoes the final step.
uint32_t gKVDialogOptions = 0;
int32_t gKVDialogTextureMegabytes = 0;
int32_t gSmallTexturesOnly = 0;

namespace {

// Option slots of the "GraphicalOptions" group, in the options balance's order.
enum GraphicalOption {
  // The values count up from 1 to 18 and serve directly as slot numbers in gOptionsBalance, so a
  // name inserted in the middle would shift every later option to the wrong slot.
  TEXTUREQUALITY = 1, TEXTUREFILTERING, PROCEDURALTEXTURING, PROCEDURALTEXTURECACHE, ANIMATINGTEXTURES,
  SKYQUALITY, SKYDETAIL, SKYSHADOW, MESHSHADOW, SPRITESHADOW, TRIPLEBUFFER, FOG, MIPMAP, RENDER32, TEXTURE32,
  BUMPMAPPING, FIRSTPERSONVIEWDISTANCE, LIGHTING,
};

// Which word an option's value changes.
enum Word : uint8_t { DISPLAY, TEXTURES, GAME, DIALOG };

// One row of the options table: for the option's value, the bits that word loses and gains.
struct OptionEffect {
  int8_t option;
  int8_t value;  // -1: any value not listed before it in the table
  Word word;
  // The clearing comes first, so a bit named in both fields would end up set.
  uint32_t clear, set;
};

// An option value may have several rows when it touches several words, as PROCEDURALTEXTURING 1
// does for GAME and DIALOG. A value with no matching row leaves the words as they were. LIGHTING
// runs the other way round from its neighbours: 0 sets its bits and 1 clears them.
constexpr OptionEffect kOptionEffects[] = {
    {TEXTUREFILTERING, 0, TEXTURES, 0x18, 0},     {TEXTUREFILTERING, 1, TEXTURES, 0x18, 0},
    {TEXTUREFILTERING, 2, TEXTURES, 0, 0x18},     {TEXTUREFILTERING, 3, TEXTURES, 0, 0x18},
    {PROCEDURALTEXTURING, 0, GAME, 0x6000, 0},    {PROCEDURALTEXTURING, 1, GAME, 0, 0x6000},
    {PROCEDURALTEXTURING, 1, DIALOG, 0, 0x4},     {PROCEDURALTEXTURING, 2, GAME, 0, 0x6000},
    {PROCEDURALTEXTURING, 2, DIALOG, 0, 0x2},     {PROCEDURALTEXTURING, 3, GAME, 0, 0x6000},
    {PROCEDURALTEXTURING, 3, DIALOG, 0, 0x1},     {ANIMATINGTEXTURES, 0, TEXTURES, 0x40, 0},
    {ANIMATINGTEXTURES, 1, TEXTURES, 0, 0x40},    {SKYDETAIL, 0, DISPLAY, 0x400000, 0},
    {SKYDETAIL, 1, DISPLAY, 0, 0x400000},         {SKYSHADOW, 0, DISPLAY, 0x10000, 0},
    {SKYSHADOW, 1, DISPLAY, 0, 0x10000},          {MESHSHADOW, 0, DIALOG, 0x200, 0},
    {MESHSHADOW, 1, DIALOG, 0, 0x200},            {SPRITESHADOW, 0, DISPLAY, 0x140000, 0x20000},
    {SPRITESHADOW, -1, DISPLAY, 0x160000, 0},     {TRIPLEBUFFER, 0, DISPLAY, 0x1, 0},
    {TRIPLEBUFFER, 1, DISPLAY, 0, 0x1},           {FOG, 0, DISPLAY, 0x6000, 0},
    {FOG, 1, DISPLAY, 0x2000, 0x4000},            {MIPMAP, 0, TEXTURES, 0x2, 0},
    {MIPMAP, 1, TEXTURES, 0, 0x2},                {RENDER32, 0, GAME, 0x200000, 0},
    {RENDER32, 1, GAME, 0, 0x200000},             {TEXTURE32, 0, GAME, 0x400000, 0},
    {TEXTURE32, 1, GAME, 0, 0x400000},            {BUMPMAPPING, 0, TEXTURES, 0x20, 0},
    {BUMPMAPPING, 1, TEXTURES, 0, 0x20},          {LIGHTING, 0, DISPLAY, 0, 0x1800},
    {LIGHTING, 1, DISPLAY, 0x1800, 0},
};

// Procedural texture cache sizes by "PROCEDURALTEXTURECACHE".
constexpr int32_t kProcTextureCache[3] = {1500, 2000, 2500};
// View distance, fog start and fog end by "FIRSTPERSONVIEWDISTANCE".
constexpr float kViewDistances[4][3] = {{200, 50, 60}, {325, 100, 110}, {450, 135, 150}, {700, 230, 250}};

const char* const kDetailFiles[3] = {"low.sam", "med.sam", "high.sam"};

// Returns a reference, so the caller's assignment changes the global word itself.
uint32_t& WordOf(Word word) {
  switch (word) {
    case DISPLAY: return gei_Display.md_Flags;
    case TEXTURES: return gei_TextureSettings.mFlags;
    case GAME: return gGameOptions;
    default: return gKVDialogOptions;
  }
}

bool LoadOptions(const char* path) { return gOptionsBalance.Load(path, LOAD_REPLACE) != 0; }

// EngineStartup must set this before EngineStartup_Final, which hands it to DDraw_Init.
GrafPort* gWindow = nullptr;
// True only between a complete EngineStartup_Final and EngineCloseDown.
bool gEngineUp = false;

// The particle system as the engine starts and closes it.
int StartParticles() {
  // The density is read when this runs, not when the hook is installed, so the options must be
  // loaded by then.
  PAR_InitParticleSystem(nullptr, gOptionsBalance.Int(OPTIONS_PARTICLEDENSITY), 2048);
  return 1;
}
int CloseParticles() {
  PAR_CloseParticleSystem();
  return 1;
}

}  // namespace

void EngineStartup_SetOptions() {
  for (const OptionEffect& e : kOptionEffects) {
    const int32_t value = gOptionsBalance.Int(e.option);
    bool listed = false;
    // Notes whether another row names the option's current value, which matters only to a -1 row.
    // With SPRITESHADOW 0 the explicit row sets 0x20000 and the -1 row is skipped; with 2 the
    // explicit row fails and the -1 row clears 0x160000.
    for (const OptionEffect& f : kOptionEffects)
      if (&f != &e && f.option == e.option && f.value == value) listed = true;
    if (e.value == -1 ? listed : e.value != value) continue;
    uint32_t& word = WordOf(e.word);
    word = (word & ~e.clear) | e.set;
  }
  const int32_t cache = gOptionsBalance.Int(PROCEDURALTEXTURECACHE);
  // A value outside the table keeps the previous budget.
  if (cache >= 0 && cache <= 2) gei_TextureSettings.mProcTextureBudget = kProcTextureCache[cache];
  const int32_t sky = gOptionsBalance.Int(SKYQUALITY);
  // A value of 3 is not accepted and leaves the layers alone, as does a sky that does not exist
  // yet.
  if ((sky == 0 || sky == 1 || sky == 2 || sky == 4) && gei_Sky) gei_Sky->SetActiveLayers(sky);
  // Any shadow choice but none reads back as 3.
  if (gOptionsBalance.Int(SPRITESHADOW) != 0) gOptionsBalance.SetInt(SPRITESHADOW, 3);
  const int32_t view = gOptionsBalance.Int(FIRSTPERSONVIEWDISTANCE);
  if (view >= 0 && view <= 3) {
    // One row sets distance and fog together so that they match: value 2 gives a distance of 450
    // with fog from 135 to 150.
    gei_Display.md_ViewDistance = kViewDistances[view][0];
    gei_Display.SetFogSpace(kViewDistances[view][1], kViewDistances[view][2]);
  }
}

int EngineStartup_SettingsFile() {
  gei_TextureSettings.mMemoryWanted = 0;
  gKVDialogOptions &= ~0x400u;
  // Bit 0x200 is among these, so on this route EngineStartup does not set theme 0 unless the debug
  // settings clear the bit again.
  gGameOptions |= 0x40604;
  int32_t detail = gPlayerSettings.mGraphicsDetail;
  // Renderer type 0 is held to the middle detail, and the lowered value is written back to the
  // player's settings. Detail outside 0 to 2 loads no file, and the function still succeeds.
  if (detail == 2 && gPlayerSettings.mRendererType == 0) detail = gPlayerSettings.mGraphicsDetail = 1;
  if (detail >= 0 && detail <= 2) {
    char path[300];
    snprintf(path, sizeof path, "%s:%s", FS_DataPath(), kDetailFiles[detail]);
    if (!LoadOptions(path)) return 0;
    // Overrides go in after the file, which would replace them, and before
    // EngineStartup_SetOptions, which reads them. A negative entry keeps the file's value, and the
    // loop stops at the shorter of the two lists.
    for (size_t slot = 0; slot < gPortSamOptions.size() && slot < OPTIONS_SLOTS; ++slot)
      if (gPortSamOptions[slot] >= 0) gOptionsBalance.SetInt(static_cast<int>(slot), gPortSamOptions[slot]);
    EngineStartup_SetOptions();
  }
  gGameOptions = gPlayerSettings.mVideoCard == 1 ? gGameOptions | 0x1000 : gGameOptions & ~0x1000u;
  gei_System.ms_RenderSystemKind = 3;
  return 1;
}

int EngineStartup_OptionsFile(uint32_t flags) {
  // The lowest detail wins when several bits are set: flags 0x1800 choose low.sam.
  const char* name = (flags & 0x800) ? "low.sam" : (flags & 0x1000) ? "med.sam" : (flags & 0x2000) ? "high.sam" : "";
  char path[300];
  snprintf(path, sizeof path, "%s:%s", FS_DataPath(), name);
  if (!LoadOptions(path)) return 0;
  for (size_t slot = 0; slot < gPortSamOptions.size() && slot < OPTIONS_SLOTS; ++slot)
    if (gPortSamOptions[slot] >= 0) gOptionsBalance.SetInt(static_cast<int>(slot), gPortSamOptions[slot]);
  EngineStartup_SetOptions();
  return 1;
}

void EngineStartup_Dialog() {
  auto put = [](uint32_t& word, uint32_t bit, bool on) { word = on ? word | bit : word & ~bit; };
  // EngineStartup calls this after the options file is applied, so the dialog's sky shadow, triple
  // buffer and mipmap choices override those from the file. These lines must also stay ahead of
  // the renderer branch below, which clears the bits they read.
  put(gei_Display.md_Flags, 0x10000, (gKVDialogOptions & 0x100) != 0);
  put(gei_Display.md_Flags, 0x1, (gGameOptions & 0x8000) != 0);
  put(gei_TextureSettings.mFlags, 0x2, (gGameOptions & 0x80000) != 0);
  // Zero keeps the budget already set; 64 gives 67108864. The product is computed in 32 bits, so
  // the number of megabytes must stay below 2048.
  if (gKVDialogTextureMegabytes != 0) gei_TextureSettings.mMemoryWanted = gKVDialogTextureMegabytes * 1024 * 1024;
  // This one is inverted: the engine's bit is on when the game's bit 0x2 is off.
  put(gei_System.ms_Flags, 0x40, !(gGameOptions & 0x2));
  if (gKVDialogOptions & 0x40) {
    gPlayerSettings.mRendererType = 0;
    gKVDialogOptions &= ~0x700u;
    gGameOptions &= ~(0x1000u | 0x2000u | 0x4000u | 0x8000u | 0x20000u | 0x80000u | 0x100000u);
    gei_System.ms_RenderSystemKind = 4;
  } else {
    gPlayerSettings.mRendererType = 1;
    gei_System.ms_RenderSystemKind = 3;
  }
}

void MacLoadDebugSettings() {
  // Opening a resource file makes it the current one, so the earlier one is remembered and put
  // back at the end.
  const int16_t previous = CurResFile();
  FSSpec spec{};
  // A Pascal string, whose first byte is the length, 13. The literal is split because the hex
  // escape would otherwise swallow the letters "deb" as further digits.
  const unsigned char name[] = "\x0D" "debug options";
  if (FSMakeFSSpec(0, 0, name, &spec) != noErr) return;
  const int16_t file = FSpOpenResFile(&spec, 1);
  if (file == -1) return;
  if (char** resource = GetNamedResource(0x444F5054, name); resource && *resource) {
    static const uint32_t kBits[4] = {0x4, 0x1, 0x400, 0x200};
    for (int i = 0; i < 4; ++i) {
      // Each byte governs the bit at its place in kBits: 1 sets it, 255 leaves it alone and
      // anything else clears it. A second byte of 1, for example, sets 0x1, which EngineStartup
      // later reads as full screen.
      const uint8_t byte = static_cast<uint8_t>((*resource)[i]);
      if (byte == 1) gGameOptions |= kBits[i];
      else if (byte != 255) gGameOptions &= ~kBits[i];
    }
  }
  UseResFile(previous);
}

int EngineStartup_Final(int32_t colourBits, int32_t videoCard, int32_t fullScreen, int32_t textureCacheFlags) {
  // Goes first so that the engine parts started below find their file and memory callbacks in
  // place.
  InstallEngineFileCallbacks();
  if (!DDraw_Init(gWindow, gScreenWidth, gScreenHeight, colourBits, videoCard, fullScreen)) return 0;
  const KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance();
  // Applies only without saved settings and with a texture budget of at most 0x800000. It must
  // follow DDraw_Init and precede RenderSystem_Init. EngineStartup has applied the options by now,
  // so the lower detail changes the stored setting without reloading them.
  if (gNoSavedSettings && context && context->mTextureBudget <= 0x800000) {
    gPlayerSettings.mGraphicsDetail = 0;
    gSmallTexturesOnly = 1;
  }
  if (!RenderSystem_Init(1)) {
    DDraw_Close();
    return 0;
  }
  if (!EngineAdd_Init(textureCacheFlags, 0, nullptr)) {
    // Each failure closes what was started before it, newest first, so the caller has nothing to
    // undo.
    RenderSystem_Close();
    DDraw_Close();
    return 0;
  }
  // The hooks are filled in after EngineAdd_Init; without a particle object the start still
  // succeeds.
  if (gei_Particle) {
    gei_Particle->mStart = StartParticles;
    gei_Particle->mBoundingBox = PAR_GetEmitterBoundingBox;
    gei_Particle->mCount = PAR_GetEmitterParticleCount;
    gei_Particle->mLoadLibrary = PAR_LoadLibrary;
    gei_Particle->mClose = CloseParticles;
    gei_Particle->mBuildList = PAR_BuildDrawingList;
    gei_Particle->mFreeList = PAR_FreeDrawingList;
  }
  gEngineUp = true;
  return 1;
}

int EngineStartup() {
  if (gPlayerSettings.mStartupUse == 1) {
    // Bit 0x4000 skips the options file, but the dialog's own choices are applied either way.
    if (!(gKVDialogOptions & 0x4000) && !EngineStartup_OptionsFile(gKVDialogOptions)) return 0;
    EngineStartup_Dialog();
  } else {
    EngineStartup_SettingsFile();
  }
  // Runs after both routes so that its bits win, and before the theme and full screen bits are
  // read below.
  MacLoadDebugSettings();
  if (!(gGameOptions & 0x200)) gGame.SetCurrentTheme(0);

  const bool full = (gGameOptions & 0x1) != 0;
  const int16_t inset = full ? 0 : 64;
  // A Rect is ordered top, left, bottom, right. A 640 by 480 window gets {64, 64, 544, 704}; in
  // full screen it starts at 0, 0.
  Rect bounds{inset, inset, static_cast<int16_t>(gScreenHeight + inset), static_cast<int16_t>(gScreenWidth + inset)};
  const unsigned char title[] = "\x09Korvoland";
  // The launcher may have opened the one game window already. Nothing on this platform shows a
  // window later, so it is made visible: the engine presents only to the front window.
  gWindow = kvl::MainWindow();
  if (!gWindow) gWindow = NewCWindow(nullptr, &bounds, title, true, full ? 2 : 0, nullptr, false, 0);
  if (!gWindow) {
    gExitError.SetError(CExitError::kNoWindow, 0, nullptr);
    return 0;
  }
  if (!IdxMakeOpenGLImplementation(static_cast<DeviceKind>(1000), gWindow, nullptr)) return 0;
  if (KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance())
    for (int code : {8, 10, 9, 11}) context->AddAttribute(code, 4);

  // Both depth bits come from the options table, through its RENDER32 and TEXTURE32 rows, unless
  // other settings had already set them.
  const int32_t colour = (gGameOptions & 0x200000) ? 32 : 16;
  const int32_t cacheFlags = 4 | ((gGameOptions & 0x400000) ? 1 : 0);
  if (!EngineStartup_Final(colour, (gGameOptions & 0x1000) ? 1 : 0, full ? 1 : 0, cacheFlags)) {
    gExitError.SetError(CExitError::kEngine, 0, nullptr);
    return 0;
  }
  if (gei_ViewMatrix) SetMatrixIdentity(gei_ViewMatrix);
  gei_ProjectionMatrix.Projection(0.1f, 1000.0f, 90.0f);
  const int32_t quality = gOptionsBalance.Int(TEXTUREQUALITY);
  // The cache counts the other way: option 3 becomes 0 and option 0 becomes 3. Values outside that
  // range leave the cache's quality alone.
  if (quality >= 0 && quality <= 3 && gei_TCache) gei_TCache->mQuality = gei_TCache->mQualityOverride = 3 - quality;
  // True for kinds 1 and 3. The stored renderer type and dialog bits are brought in line with the
  // kind in use, leaving exactly one of 0x80 and 0x40 set. The other branch also drops the
  // procedural texturing bits, 0x6000.
  if ((gei_System.ms_RenderSystemKind & ~0x2) == 1) {
    gPlayerSettings.mRendererType = 1;
    gKVDialogOptions = (gKVDialogOptions | 0x80) & ~0x40u;
  } else {
    gPlayerSettings.mRendererType = 0;
    gGameOptions &= ~0x6000u;
    gKVDialogOptions = (gKVDialogOptions | 0x40) & ~0x80u;
  }
  // The display driver reports one device.
  if (gPlayerSettings.mVideoCard == 1) gPlayerSettings.mVideoCard = 0;
  return 1;
}

void EngineCloseDown() {
  // An engine that never started has nothing to close.
  if (!gEngineUp) return;
  // Cleared before the closing calls, so a repeated call returns at once. The parts then close in
  // the reverse of their starting order.
  gEngineUp = false;
  EngineAdd_Close();
  RenderSystem_Close();
  DDraw_Close();
}

uint32_t EngineLastErrorCode() {
  // The records come off newest first, so the one kept is the earliest fatal error: the cause, not
  // what failed after it. The stack is left empty for whatever reports next.
  uint32_t code = 0;
  // Each fatal entry overwrites the last: popping severities 3, 1, 3 returns the code of the
  // third. Without a fatal entry the result is 0.
  while (const SErrorEntry* entry = gei_ErrorHandler.Pop())
    if (entry->severity == 3) code = entry->code;
  return code;
}

void EngineDisplaySize(int32_t& width, int32_t& height) {
  // Width and height fall back separately to the game's screen size while the engine's own value
  // is zero.
  width = gei_Display.md_ScreenWidth ? gei_Display.md_ScreenWidth : gScreenWidth;
  height = gei_Display.md_ScreenHeight ? gei_Display.md_ScreenHeight : gScreenHeight;
}
