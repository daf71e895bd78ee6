/*
 * Turns the text values of launcher.ini, read through ui::ImporterBackend, into the game's global
 * switches and hooks. ApplyGameSettings handles display, keys, camera, sound and graphics;
 * SetUpRidesAndMods decides which mods may run and overlays their rides and worlds. Both write to
 * globals the game reads, so they belong before its start. ReadModRows describes the same mods for
 * the settings panel, and shares ModContentReady with the launch, so that a mod shown as locked is
 * also left off. A value that is not understood generally leaves a default in place.
 */
#include "launcher/launcher_settings.h"

#include <SDL3/SDL_keyboard.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assets/bkw_worlds/bkw_convert.h"
#include "base/game_switches.h"
#include "base/log.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "game/view/camera.h"
#include "launcher/converted_refresh.h"
#include "launcher/crash_report.h"
#include "launcher/game_size.h"
#include "launcher/hooks.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/import_backend.h"
#include "platform/gamework.h"
#include "platform/gfx.h"
#include "platform/key_repeat.h"
#include "platform/keys.h"
#include "platform/renderer_choice.h"
#include "platform/scripted_input.h"

// Defined at global scope in launcher_main.cpp, so this declaration has to stay outside the
// namespace. ApplyGameSettings fills the strings, and PlayRoad reads them later.
extern std::string gOnlineServerSetting, gOnlineServerFound, gGroundPadIni, gGlErrorsIni;

namespace kvl::launcher {

namespace {

using assets::Edition;

// The bits of Mod::editions. A running game is a set of them too: one for the edition, and the
// third when the Saffron rides are on.
constexpr uint8_t kUsBit = 1, kEurBit = 2, kSaffronBit = 4;
// Only named in the log line about a refused limit. ui::FrameRateSetting does the check, so the
// two have to agree.
constexpr int kFrameRateFloor = 30;

// Ties a launcher.ini key to the global it sets and to the line logged when it is on.
struct SwitchRow {
  const char* key;
  uint8_t* target;
  const char* line;
};
// The plain on/off settings, in the order they are applied.
const SwitchRow kZoomSwitches[] = {
    {"smooth_wheel_zoom", &gUISmoothWheelZoom, "smooth wheel zoom (the launcher's Settings)"},
    {"far_zoom", &gPortFarZoom, "zoom out further (the launcher's Settings)"},
};
// Applied before the key hooks are chosen, since that choice reads gPortWasdCamera and
// gSeveralKeysSetting.
const SwitchRow kKeySwitches[] = {
    {"sound_panning", &kvl::gPortSoundPan, "stereo panning (the launcher's Settings)"},
    {"several_keys", &gSeveralKeysSetting, "several keys at once (the launcher's Settings)"},
    {"wasd_camera", &gPortWasdCamera, "W A S D move the camera (the launcher's Settings)"},
    {"hide_lightning_flash", &gPortNoLightningFlash, "hide lightning flash (the launcher's Settings)"},
};

// A switch of the launcher's Settings, by the one table of defaults the panel shows them with.
bool Switch(const ui::ImporterBackend& backend, const char* key) {
  return ui::SwitchOn(key, backend.Setting(key));
}

// Writes 0 as well as 1, so a switch that is off also clears what the global held before. Only
// those that are on are logged.
void ApplySwitches(const ui::ImporterBackend& backend, const SwitchRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    *rows[i].target = Switch(backend, rows[i].key) ? 1 : 0;
    if (*rows[i].target) Log("%s", rows[i].line);
  }
}

// Gives the modifier keys held at the moment of the call. Each kind fills a pair of bits: shift 1
// + 2, control or command 4 + 8, option 16 + 32. Shift with option is 3 + 48 = 51.
uint16_t FreeModifiers() {
  const uint16_t mac = kvl::MacModifiersFromSDL(static_cast<uint16_t>(SDL_GetModState() | kvl::ScriptedSDLModifiers()));
  // Mac bits: command 0x100, shift 0x200, option 0x800, control 0x1000.
  uint16_t mask = 0;
  if (mac & 0x200) mask += 3;
  // One test for both keys: control and command together still add 12 once, where two additions
  // would spill into option's bits.
  if (mac & (0x1000 | 0x100)) mask += 12;
  if (mac & 0x800) mask += 48;
  return mask;
}

// Sets the free camera's values and points the input hooks at it. It is called only when the
// camera is on, and after the ordinary key hooks are chosen, because it replaces two of them.
void ApplyFreeCamera(const ui::ImporterBackend& backend) {
  // Swiping zooms unless the setting is exactly "move", so an empty or unknown value zooms too.
  gPortFreeSwipeZooms = backend.Setting("free_camera_swipe") != "move";
  gPortFreeInvertLook = Switch(backend, "free_camera_invert_look");
  // The setting is counted in quarters: 6 gives a sensitivity of 1.5.
  gPortFreeLookSensitivity = ui::FreeQuarters(backend.Setting("free_camera_look_sensitivity")) * 0.25f;
  gPortFreeFlySpeed = ui::FreeQuarters(backend.Setting("free_camera_fly_speed")) * 0.25f;
  gPortFreeSmoothing = Switch(backend, "free_camera_smoothing");
  gPortFreeThroughGround = Switch(backend, "free_camera_through_ground");
  gPortFreeModifiers = FreeModifiers;
  gPortFreeTableKey = PortFreeHookTableKey;
  kvl::gPortWheel = PortFreeHookWheel;
  kvl::gPortDragStart = PortFreeHookDragStart;
  kvl::gPortDragMove = PortFreeHookDragMove;
  kvl::gPortDragGoing = PortFreeHookDragGoing;
  kvl::gPortDragEnd = PortFreeHookDragEnd;
  kvl::gPortPinch = PortFreeHookPinch;
  kvl::gPortReleaseKeyA = true;
  // Set whatever the WASD and several-keys switches say. ApplyGameSettings may have just set these
  // two hooks to null, and the free camera needs them.
  kvl::gPortKeyTogether = PortKeyTogetherHook;
  kvl::gPortStrayKeyUp = PortWasdStrayKeyUpHook;
  Log("free camera (the launcher's Settings): swipe %s, invert %d, sensitivity %.2f, fly speed %.2f, smoothing %d, "
      "through the ground %d",
      gPortFreeSwipeZooms ? "zooms" : "moves", gPortFreeInvertLook, gPortFreeLookSensitivity, gPortFreeFlySpeed,
      gPortFreeSmoothing, gPortFreeThroughGround);
  gPortFreePadOn = Switch(backend, "free_camera_gamepad");
  // The gamepad hooks are touched only when the gamepad is on; otherwise they stay as they were.
  if (gPortFreePadOn) {
    kvl::gPortPadAxis = PortFreeHookPadAxis;
    kvl::gPortPadButton = [](int button, bool down) { PortFreeHookPadButton(button, down); };
    kvl::gPortPadGone = PortFreeHookPadGone;
  }
  Log("free camera gamepad: %s", gPortFreePadOn ? "on" : "off");
}

// It is enough that one of the two names the other, so the order of the arguments does not matter
// and a mod need not be listed on both sides.
bool ConflictsWith(const mods::Mod& a, const mods::Mod& b) {
  for (const std::string& key : a.conflicts)
    if (key == b.key) return true;
  for (const std::string& key : b.conflicts)
    if (key == a.key) return true;
  return false;
}

}  // namespace

void KeepLauncherSettings(const ui::ImporterBackend& backend, const std::string& launchFolder) {
  std::vector<std::string> keys;
  // The mods' keys come from the catalogue, so a new mod's switch is included without a change
  // here. The two settings after them are added by hand.
  for (const mods::Mod& mod : mods::Catalog()) keys.push_back("mod." + mod.key);
  keys.push_back("ground_pad_nearer");
  keys.push_back("gl_error_drain");
  ui::KeepSettings(backend, launchFolder, keys);
}

// Empty for a mod without content, which callers use as the test for "no folder". Whether the
// folder exists is not looked at.
std::string ModContentFolder(const ui::ImporterBackend& backend, const mods::Mod& mod) {
  if (mod.content.empty()) return {};
  return backend.DataFolder() + "/assets/" + mod.content;
}

// Each kind of content has its own test: worlds are checked by BkwContentReady, PS2 models by
// their stamp, and anything else is ready once at least one ride is found. A mod without content
// is ready at once.
bool ModContentReady(const ui::ImporterBackend& backend, const mods::Mod& mod) {
  if (mod.content.empty()) return true;
  if (mod.content == "bkw") return BkwContentReady(ModContentFolder(backend, mod));
  // The stamp has to be equal, so models made by an earlier or a later converter version both
  // count as not ready.
  if (mod.content == "ps2") return assets::ReadPs2ConverterStamp(backend.DataFolder()) == assets::kPs2ConverterVersion;
  return !FindContentRides(ModContentFolder(backend, mod), {}, nullptr).empty();
}

// Returns the pack's name, or empty for the edition's own language, which is the first choice in
// the list. If the choices are English and German, "German" has index 1 and is returned, while
// "English" has index 0 and gives empty.
std::string SettingsLanguage(const ui::ImporterBackend& backend, Edition edition) {
  const char* key = UsEdition(edition) ? "language_us" : "language_eur";
  const std::string value = backend.Setting(key);
  const std::vector<ui::LanguageChoice> choices = ui::LanguageChoices(edition, backend.Languages());
  const size_t index = ui::LanguageChoiceIndex(choices, value);
  if (index > 0 && index < choices.size()) return choices[index].name;
  const std::string own = choices.empty() ? std::string() : choices[0].name;
  // Logged only when another language was asked for; no setting, or the own language by name, is
  // no cause for a message.
  if (!value.empty() && value != own)
    Log("language: launcher.ini's %s=%s is not in the data folder now (or not complete); the edition's own, %s, is "
        "used",
        key, value.c_str(), own.c_str());
  return {};
}

// Builds one row for each mod in the catalogue's order. It looks into the content folders on each
// call, so the rows show what is on the disk now.
std::vector<ui::ModRow> ReadModRows(const ui::ImporterBackend& backend) {
  std::vector<ui::ModRow> rows;
  for (const mods::Mod& mod : mods::Catalog()) {
    ui::ModRow row;
    row.key = mod.key;
    row.title = mod.title;
    row.version = mod.version;
    row.author = mod.author;
    row.description = mod.description;
    row.category = mod.category;
    row.summary = mod.summary;
    row.forUs = mod.editions & kUsBit;
    row.forEur = mod.editions & kEurBit;
    row.forSaffron = mod.editions & kSaffronBit;
    row.changesSaves = mod.changesSaves;
    row.conflicts = mod.conflicts;
    row.content = mod.content;
    const std::string folder = ModContentFolder(backend, mod);
    // Only worlds and rides are listed by name; PS2 content gets no list. A ride without a name is
    // shown by the name of its folder.
    if (mod.content == "bkw") {
      row.contents = FindBkwWorlds(folder);
    } else if (!mod.content.empty() && mod.content != "ps2") {
      for (const ContentRide& ride : FindContentRides(folder, {}, nullptr))
        row.contents.push_back(!ride.name.empty() ? ride.name : ride.folder.filename().string());
    }
    // An empty text means that the mod is not locked.
    if (!ModContentReady(backend, mod)) row.locked = ui::ContentModLockedText(mod.content);
    if (mod.content == "ps1") row.stale = Ps1RidesStale(folder, backend.DataFolder());
    if (mod.content == "bkw") row.stale = BkwWorldsStale(folder, backend.DataFolder(), assets::kConverterVersion);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The order matters in the key part: first the switches, then the hooks that depend on them, then
// the free camera. rendererGiven says that a renderer was already chosen, and launcher.ini's is
// then ignored.
void ApplyGameSettings(const ui::ImporterBackend& backend, Config& settings, bool rendererGiven) {
  // This setting can only turn full screen off. When it is on, debugOptions[1] keeps the value it
  // came with.
  if (!Switch(backend, "fullscreen")) {
    settings.debugOptions[1] = 0;
    Log("full screen off (the launcher's Settings): the game plays in a window");
  }
  const std::string renderer = backend.Setting("renderer");
  if (!rendererGiven && !renderer.empty()) {
    if (renderer == "vulkan" || renderer == "opengl") {
      gfx::Request(renderer == "vulkan" ? gfx::Api::Vulkan : gfx::Api::OpenGL);
      Log("renderer: %s (launcher.ini)", renderer.c_str());
    } else {
      Log("renderer: launcher.ini's renderer=%s is neither vulkan nor opengl; the default is kept", renderer.c_str());
    }
  }
  // These keys may still stand in a launcher.ini; they are read only to tell the player that they
  // do nothing.
  for (const char* key : {"visitor_arrivals", "visitor_limit"}) {
    const std::string value = backend.Setting(key);
    if (!value.empty())
      Log("park rules: launcher.ini's %s=%s is ignored (Park rules are no longer part of the port)", key,
          value.c_str());
  }
  ApplySwitches(backend, kZoomSwitches, std::size(kZoomSwitches));
  // Passed on as text and not checked here: PlayRoad parses it, and an environment variable can
  // still replace it.
  gGroundPadIni = backend.Setting("ground_pad_nearer");
  gGlErrorsIni = backend.Setting("gl_error_drain");

  const std::string distance = backend.Setting("draw_distance");
  // Index 1 is the default, and it stays when the text is empty or matches none of the values.
  gPortDrawDistance = 1;
  for (size_t i = 0; i < ui::kDrawDistanceValues.size(); ++i)
    if (distance == ui::kDrawDistanceValues[i]) gPortDrawDistance = static_cast<int32_t>(i);
  Log("draw distance: %s (the launcher's Settings)", ui::kDrawDistanceValues[gPortDrawDistance]);

  const std::string size = backend.Setting("interface_size");
  // Only the exact texts "85" and "70" make the interface smaller; anything else gives full size
  // without a message.
  gUIScale = size == "85" ? 0.85f : size == "70" ? 0.70f : 1.0f;
  if (gUIScale != 1.0f) Log("interface size: %s%%", size.c_str());

  gPortPcSoundPicks = Switch(backend, "pc_sound_picks");
  Log("sound picks: %s (the launcher's Settings)", gPortPcSoundPicks ? "varied, as on the PC" : "the Mac's");

  ApplySwitches(backend, kKeySwitches, std::size(kKeySwitches));
  kvl::gPortReleaseKeyA = true;
  // The WASD camera needs both hooks, even with several keys switched off. Without it the stray
  // key-up hook is cleared, and the other is kept only if several keys at once is on.
  if (gPortWasdCamera) {
    kvl::gPortStrayKeyUp = PortWasdStrayKeyUpHook;
    kvl::gPortKeyTogether = PortKeyTogetherHook;
  } else {
    kvl::gPortStrayKeyUp = nullptr;
    kvl::gPortKeyTogether = gSeveralKeysSetting ? PortKeyTogetherHook : nullptr;
  }
  gPortFreeCamera = Switch(backend, "free_camera");
  if (gPortFreeCamera) ApplyFreeCamera(backend);

  gOnlineServerSetting = backend.Setting("online_server");
  gOnlineServerFound = backend.Setting("online_server_found");

  for (const ui::SamOption& option : ui::SamOptions()) {
    const std::string value = backend.Setting(option.key);
    // A negative index means no match. The slot is then not written, so the detail level's own
    // value stands; only a text other than empty or "default" is logged.
    const int index = ui::SamChoice(option, value);
    if (index >= 0) {
      gPortSamOptions[option.slot] = option.choices[index].number;
      Log("graphics: %s %s (the launcher's Settings)", option.label, option.choices[index].name);
    } else if (!value.empty() && value != "default") {
      Log("graphics: launcher.ini's %s=%s is not one of its choices; the detail level's own is kept", option.key,
          value.c_str());
    }
  }

  const std::string limitText = backend.Setting("frame_rate_limit");
  // Zero or less means no limit of its own, and the monitor sets the pace. An empty text or "0"
  // asks for just that and is not logged as a mistake.
  gfx::gFrameLimit = ui::FrameRateSetting(limitText);
  if (gfx::gFrameLimit > 0)
    Log("frame rate limit: at most %d frames a second (the launcher's Settings)", gfx::gFrameLimit);
  else if (!limitText.empty() && limitText != "0")
    Log("frame rate limit: launcher.ini's %s=%s is not a limit of %d or more; Monitor is kept", "frame_rate_limit",
        limitText.c_str(), kFrameRateFloor);
}

// Works in stages that need each other's results: Saffron rides, the choice of mods, their hooks,
// the content rides and worlds, the ride lists of the PS1 mods, and the badges last.
void SetUpRidesAndMods(const ui::ImporterBackend& backend, const ui::LaunchChoice& choice,
                       const std::string& gameFolder) {
  // Only decides the wording when the rides are off; whether they are used is up to
  // choice.saffronRides.
  const bool saffronComplete = backend.Status(Edition::Saffron).unlocked;
  if (!choice.saffronRides) {
    Log("%s", saffronComplete ? "Saffron rides: off (data present, switched off)" : "Saffron rides: no data");
  } else {
    uint64_t missing = 0;
    // Without an importer the folder is empty, and the overlay is still asked for.
    const std::string saffronFolder = backend.importer ? backend.importer->GameFolder(Edition::Saffron) : "";
    const size_t overlaid = UseSaffronRides(saffronFolder, &missing);
    if (missing == 0)
      Log("Saffron rides: on, %zu rides overlaid from assets/saffron", overlaid);
    else
      Log("Saffron rides: on, %zu rides overlaid from assets/saffron (%zu of the listed rides are missing)", overlaid,
          static_cast<size_t>(missing));
  }

  const uint8_t gameBits =
      (UsEdition(choice.edition) ? kUsBit : kEurBit) | (choice.saffronRides ? kSaffronBit : uint8_t{0});
  mods::Hooks hooks;
  std::vector<ContentMod> known;
  // Goes through the whole catalogue, so content mods that are switched off are made known too.
  for (const mods::Mod& mod : mods::Catalog())
    if (!mod.content.empty() && mod.content != "ps2") known.push_back({mod.title, ModContentFolder(backend, mod)});
  KnowContentMods(known);

  // The order here is the index into ps1Folders: badge 0, save repair 1, pick rotation 2. Change
  // both together.
  static constexpr bool mods::Hooks::*kPs1Switches[] = {&mods::Hooks::ps1_badge, &mods::Hooks::ps1_save_repair,
                                                        &mods::Hooks::ps1_pick_rotation};
  std::array<std::vector<std::filesystem::path>, 3> ps1Folders;  // badge, save repair, pick rotation
  std::vector<std::filesystem::path> rideFolders;
  std::string bkwRoot, ps2Root, summary;
  // Mods are taken in the catalogue's order, so of two that conflict the earlier one wins. A mod
  // left off for whatever reason is not entered here and cannot block a later one.
  std::vector<const mods::Mod*> switchedOn;
  for (const mods::Mod& mod : mods::Catalog()) {
    if (backend.Setting("mod." + mod.key) != "1") continue;
    const char* key = mod.key.c_str();
    const char* version = mod.version.c_str();
    if (!ModContentReady(backend, mod)) {
      Log("mods: %s %s is on but locked (no content in assets/%s); left off", key, version, mod.content.c_str());
      continue;
    }
    // The mod must cover every bit of the running game. A European game with Saffron rides is 2 +
    // 4 = 6; a mod with bits 1 + 2 = 3 shares only 2 with it and is left off.
    if ((mod.editions & gameBits) != gameBits) {
      Log("mods: %s %s is on but not for this edition; left off", key, version);
      continue;
    }
    const mods::Mod* conflict = nullptr;
    for (const mods::Mod* other : switchedOn)
      if (ConflictsWith(mod, *other)) conflict = other;
    if (conflict) {
      Log("mods: %s %s is on but conflicts with %s; left off", key, version, conflict->key.c_str());
      continue;
    }
    // Kept for comparison: a PS1 switch that was off before and is on after this mod was turned on
    // by it, so its folder is listed under that switch. A mod that finds the switch already on is
    // not listed.
    const mods::Hooks before = hooks;
    // A mod may have no function here and bring only content; it still counts as on.
    if (mod.switchOn) mod.switchOn(hooks);
    const std::string folder = ModContentFolder(backend, mod);
    for (size_t i = 0; i < std::size(kPs1Switches); ++i)
      if (!(before.*kPs1Switches[i]) && hooks.*kPs1Switches[i] && !folder.empty())
        ps1Folders[i].push_back(folder);
    // Worlds and PS2 models have a single root, so a later mod with the same content would replace
    // it. Ride folders are collected.
    if (mod.content == "bkw")
      bkwRoot = folder;
    else if (mod.content == "ps2")
      ps2Root = folder;
    else if (!mod.content.empty())
      rideFolders.push_back(folder);
    Log("mods: %s %s on", key, version);
    if (!summary.empty()) summary += ", ";
    summary += mod.key + " " + mod.version;
    switchedOn.push_back(&mod);
  }
  // Applied once with the sum of all mods. The gMod flags are read only after this call.
  mods::Apply(hooks);
  Ps2InstallRuntime();
  // Reads the flags on each call, so the answer follows the camera during play.
  gPs2FirstPersonView = [] { return (gFirstPersonFlags & FP_ANY) != 0; };
  gPs2CharactersRoot = gModPs2Characters ? ps2Root : std::string();
  if (gModPs2Characters) Log("mods: ps2_characters on, models in %s", gPs2CharactersRoot.c_str());
  if (!rideFolders.empty()) {
    std::vector<std::string> leftOut;
    Log("mods: %zu content rides overlaid", UseContentRides(rideFolders, gameFolder, &leftOut));
    for (const std::string& ride : leftOut) Log("mods: content ride left out: %s", ride.c_str());
  }
  // Called even when no such mod is on; the root is empty then.
  const size_t worlds = UseBkwContent(bkwRoot);
  if (!bkwRoot.empty()) Log("mods: bkw-worlds on, %zu worlds", worlds);
  // Takes the rides now in use and keeps the keys of those from the listed folders, so the content
  // rides must have been overlaid before.
  gPs1SaveRepairRides = ContentRideKeys(ContentRides(), ps1Folders[1]);
  if (gModPs1SaveRepair) Log("mods: ps1_save_repair on for %zu rides", gPs1SaveRepairRides.size());
  gPs1PickRotationRides = ContentRideKeys(ContentRides(), ps1Folders[2]);
  if (gModPs1PickRotation) Log("mods: ps1_pick_rotation on for %zu rides", gPs1PickRotationRides.size());
  // A list too long for the buffer is cut off but still ends properly. With no mod on, the buffer
  // stays as it was.
  if (!summary.empty()) snprintf(gModsOnLine, sizeof gModsOnLine, "launcher: mods on: %s\n", summary.c_str());

  // gPortRideBadges and the two badge lists are read for the log only after this call.
  UseRideBadges(Switch(backend, "ride_badges"), gameFolder, ps1Folders[0]);
  if (gPortRideBadges)
    Log("ride badges: on, %zu Saffron rides, %zu PlayStation rides (the launcher's Settings)",
        gRideBadgeSaffron.size(), gRideBadgePs1.size());
  else
    Log("ride badges: off (the launcher's Settings)");
}

}  // namespace kvl::launcher
