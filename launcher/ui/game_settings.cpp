#include "launcher/ui/game_settings.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "assets/files/import_paths.h"
#include "assets/import/launcher_ini.h"
#include "launcher/ui/import_backend.h"

namespace kvl::ui {

bool GameFileLock::Take(const std::string& userFolder, int32_t milliseconds) {
  if (held) return true;
  const std::string path = userFolder + "/game-running.lock";
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= until) {
      close(fd);
      fd = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  held = true;
  return true;
}

void GameFileLock::Release() {
  if (!held) return;
  flock(fd, LOCK_UN);
  close(fd);
  fd = -1;
  held = false;
}

const std::array<const char*, 30> kSettingsKeys = {
    "back_to_launcher",     "skip_intro",         "interface_size",      "smooth_wheel_zoom",
    "ride_badges",          "pc_sound_picks",     "several_keys",        "sound_panning",
    "far_zoom",             "wasd_camera",        "renderer",            "fullscreen",
    "frame_rate_limit",     "fill_notch",         "free_camera",         "free_camera_fly_speed",
    "free_camera_gamepad",  "free_camera_invert_look", "free_camera_look_sensitivity",
    "free_camera_smoothing", "free_camera_swipe", "free_camera_through_ground",
    "draw_distance",        "hide_lightning_flash",
    "language_us",          "language_eur",       "check_updates",       "online_server",
    "update_found",         "update_last_check"};

const std::array<SwitchSetting, 19> kSwitchSettings = {{
    {"skip_intro", false},
    {"back_to_launcher", false},
    {"fullscreen", true},
    {"smooth_wheel_zoom", false},
    {"far_zoom", false},
    {"wasd_camera", false},
    {"several_keys", false},
    {"free_camera", false},
    {"free_camera_invert_look", false},
    {"free_camera_smoothing", true},
    {"free_camera_through_ground", false},
    {"free_camera_gamepad", true},
    {"ride_badges", true},
    {"pc_sound_picks", true},
    {"sound_panning", false},
    {"hide_lightning_flash", false},
    {"check_updates", true},
    {"saffron_us", true},
    {"saffron_eur", true},
}};

bool SwitchDefault(std::string_view key) {
  for (const SwitchSetting& setting : kSwitchSettings) {
    if (key == setting.key) return setting.byDefault;
  }
  return false;
}

bool SwitchOn(std::string_view key, std::string_view value) {
  return SwitchDefault(key) ? value != "0" : value == "1";
}

const std::vector<SamOption>& SamOptions() {
  static const std::vector<SamChoiceRow> kLevels = {{"Low", 0}, {"Medium", 1}, {"High", 2}};
  static const std::vector<SamChoiceRow> kSwitch = {{"Off", 0}, {"On", 1}};
  // The game's lighting has two values: without and with the lights worked out every frame.
  static const std::vector<SamChoiceRow> kLighting = {{"Low", 0}, {"High", 1}};
  static const std::vector<SamOption> kOptions = {
      // Each slot is the option's value slot in the game's options balance (the detail files'
      // FIRSTPERSONVIEWDISTANCE, SKYQUALITY, SKYSHADOW, PROCEDURALTEXTURING, TEXTUREQUALITY,
      // LIGHTING, SPRITESHADOW and NUMKIDS), which the game writes each choice over.
      {"sam_view_distance", 17, "View distance", kLevels},
      {"sam_sky_quality", 6, "Sky", kLevels},
      {"sam_sky_shadow", 8, "Cloud shadows", kSwitch},
      {"sam_procedural_texturing", 3, "Ground detail", kLevels},
      {"sam_texture_quality", 1, "Textures", kLevels},
      {"sam_lighting", 18, "Lighting", kLighting},
      {"sam_sprite_shadow", 10, "Shadows under people", kSwitch},
      {"sam_num_kids", 24, "Visitors shown", {{"Few", 0}, {"Some", 1}, {"Many", 2}}},
  };
  return kOptions;
}

int SamChoice(const SamOption& option, std::string_view value) {
  for (size_t i = 0; i < option.choices.size(); ++i) {
    if (std::to_string(option.choices[i].number) == value) return static_cast<int>(i);
  }
  return -1;
}

int32_t FrameRateSetting(std::string_view value) {
  if (value.empty() || value.size() > 4) return 0;
  int32_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 30 ? n : 0;
}

namespace {

// Whether the digits after a decimal point come to at least the fraction `bound` writes the same way.
// Compared digit by digit, so no value near a boundary is rounded across it first.
bool FractionAtLeast(std::string_view digits, std::string_view bound) {
  for (size_t i = 0; i < std::max(digits.size(), bound.size()); ++i) {
    const char a = i < digits.size() ? digits[i] : '0';
    const char b = i < bound.size() ? bound[i] : '0';
    if (a != b) return a > b;
  }
  return true;
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int32_t FreeQuarters(std::string_view text) {
  // Plain decimal notation only: no hexadecimal, exponent, infinity, blanks or locale's comma, which a
  // general number reader would take. A minus sign leaves nothing from 0.25 up.
  constexpr int32_t kOne = 4;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.size() + fraction.size() == 0 || !AllDigits(whole) || !AllDigits(fraction)) return kOne;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  if (whole.size() > 1) return kOne;
  const int32_t units = whole.empty() ? 0 : whole.front() - '0';
  if (units > 4 || (units == 4 && fraction.find_first_not_of('0') != std::string_view::npos)) return kOne;
  if (units == 0 && !FractionAtLeast(fraction, "25")) return kOne;
  // Four times the number, halves rounded up: one more quarter for each eighth the fraction passes.
  int32_t quarters = units * 4;
  for (const char* eighth : {"125", "375", "625", "875"}) quarters += FractionAtLeast(fraction, eighth) ? 1 : 0;
  return quarters;
}

void KeepSettings(const ImportBackend& backend, const std::string& folder,
                  const std::vector<std::string>& extraKeys) {
  std::vector<std::string> keys(kSettingsKeys.begin(), kSettingsKeys.end());
  for (const SamOption& option : SamOptions()) keys.emplace_back(option.key);
  keys.insert(keys.end(), extraKeys.begin(), extraKeys.end());
  std::vector<std::pair<std::string, std::string>> kept;
  for (const std::string& key : keys) {
    std::string value = backend.Setting(key);
    if (!value.empty() && IniKeyAllowed(key)) kept.emplace_back(key, IniValueText(std::move(value)));
  }
  if (kept.empty()) return;
  // One pass under launcher.ini's lock. A key whose first line already holds the value is left as it
  // stands, later lines of the same key included: readers take the first line, and the later ones are
  // the player's to keep. A file that already says all this is not written again.
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string ignored;
  assets::UpdateLauncherIni(
      root + "/launcher.ini",
      [&kept](assets::LauncherIni& ini) {
        for (const auto& [key, value] : kept) {
          const std::string* first = assets::IniFirstValue(ini, key);
          if (first == nullptr || *first != value) assets::StoreIniValue(ini, key, value);
        }
      },
      nullptr, ignored);
}

namespace {

bool UsEdition(assets::Edition edition) {
  return edition == assets::Edition::Us || edition == assets::Edition::UsPc;
}

}  // namespace

std::vector<LanguageChoice> LanguageChoices(assets::Edition edition,
                                            const std::vector<assets::LanguageStatus>& languages) {
  std::vector<LanguageChoice> choices{{UsEdition(edition) ? "American" : "English"}};
  for (const assets::LanguageStatus& language : languages) {
    if (language.state != 2 || language.name == choices.front().name) continue;
    choices.push_back({language.name});
  }
  return choices;
}

size_t LanguageChoiceIndex(const std::vector<LanguageChoice>& choices, std::string_view name) {
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].name == name) return i;
  }
  return 0;
}

std::string ContentModLockedText(std::string_view content) {
  if (content == "ps1") return "Drop the PlayStation disc on the launcher to unlock these rides";
  if (content == "ps2") return "Drop the PlayStation 2 disc on the launcher to unlock the characters";
  if (content == "bkw") return "Drop the sibling game's disc on the launcher to unlock its worlds";
  return "Put its content in assets/" + std::string(content) + " to unlock it";
}

std::string DiscName(assets::Edition edition, int source) {
  if (source < 0 || source > 2) return "";
  // The manifest files each record under the disc it was catalogued from: the US Mac CD or the European
  // PC CD. A player holds the disc of their own edition, which carries the same file, so the other
  // side's edition is sent to its own Mac or PC disc.
  const bool us = UsEdition(edition);
  if (source == 2 || (source == 0) == us) return assets::SourceDiscName(static_cast<uint8_t>(source));
  return source == 0 ? "the European Mac CD" : "the US PC CD";
}

RequiredFiles RequiredOf(const assets::EditionStatus& status) {
  return {status.needed_present + status.films_present, status.needed + status.films_needed};
}

namespace {

namespace fs = std::filesystem;

// The player's settings file holds raw little-endian words: its version (0 for "no settings"), the
// renderer and then the saved game size, the words after those being the game's other settings.
constexpr size_t kSizeAt = 8;
constexpr size_t kMostConfigBytes = 4096;  // the game writes 32
constexpr size_t kMostFolderEntries = 100000;

bool SameNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// The folder's entry of that name in any case, as the game's own lookup finds it; the name as given
// when there is none.
fs::path EntryNoCase(const fs::path& folder, const char* name) {
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  size_t seen = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && ++seen <= kMostFolderEntries; it.increment(ec))
    if (SameNoCase(it->path().filename().string(), name)) return it->path();
  return exact;
}

fs::path ConfigFile(const fs::path& userFolder) { return EntryNoCase(EntryNoCase(userFolder, "save"), "config.tcf"); }

int32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

void PutWord(std::string& bytes, size_t at, int32_t word) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(word) >> (8 * i)) & 0xFF);
}

// The file's bytes, at most kMostConfigBytes + 1 of them; empty when it cannot be read.
std::string ReadConfig(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(kMostConfigBytes + 1, '\0');
  if (!in) return {};
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

}  // namespace

int32_t SavedGameSizeCode(const fs::path& userFolder) {
  if (userFolder.empty()) return -1;
  const std::string bytes = ReadConfig(ConfigFile(userFolder));
  // The game takes no setting from a file of version 0, nor a size from one cut before it.
  if (bytes.size() < kSizeAt + 4 || WordAt(bytes, 0) == 0) return -1;
  return WordAt(bytes, kSizeAt);
}

bool KeepGameSizeCode(const fs::path& userFolder, int32_t code, std::string& error) {
  if (userFolder.empty()) {
    error = "the edition has no user folder";
    return false;
  }
  const fs::path path = ConfigFile(userFolder);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string bytes;
  if (fs::exists(fs::symlink_status(path, ec))) {
    bytes = ReadConfig(path);
    if (bytes.size() > kMostConfigBytes) {
      error = path.string() + " is too large to be the game's settings file";
      return false;
    }
  }
  // The game reads nothing of a file of version 0 and stops at the first word missing: such a file
  // starts again from the version and the game's own renderer, so what follows the size is still
  // left to the game's defaults.
  if (bytes.size() < kSizeAt || WordAt(bytes, 0) == 0) {
    bytes.assign(kSizeAt, '\0');
    PutWord(bytes, 0, 1);
    PutWord(bytes, 4, 1);
  }
  if (bytes.size() < kSizeAt + 4) bytes.resize(kSizeAt + 4, '\0');
  PutWord(bytes, kSizeAt, code);

  // Written whole under a temporary name made new, synced, then renamed into place; the size and
  // every other byte of the file stay together whatever stops the write.
  return assets::import_paths::ReplaceFile(path.string(), bytes, error);
}

}  // namespace kvl::ui
