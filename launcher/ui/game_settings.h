// The launcher's settings as the game start reads them: the keys kept in launcher.ini, the graphics
// options, the frame-rate limit, the language choices, and the lock that marks a running game.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "assets/files/manifest.h"
#include "assets/import/import_status.h"

namespace kvl::ui {

class ImportBackend;

class GameFileLock {
 public:
  GameFileLock() = default;
  GameFileLock(const GameFileLock&) = delete;
  GameFileLock& operator=(const GameFileLock&) = delete;
  ~GameFileLock() { Release(); }

  // Takes "game-running.lock" in the folder, trying for up to the given time.
  bool Take(const std::string& userFolder, int32_t milliseconds);
  void Release();

  bool held = false;
  int fd = -1;
};

// The launcher's own settings keys, in the order they are kept.
extern const std::array<const char*, 30> kSettingsKeys;

// A launcher switch as launcher.ini keeps it. "1" is on and "0" is off; an absent key, or any other
// value, means the switch's default. The Settings panel shows, and the game's start applies, the
// same state through this one table.
struct SwitchSetting {
  const char* key;
  bool byDefault;
};
extern const std::array<SwitchSetting, 19> kSwitchSettings;
// The default of a switch of kSwitchSettings; false for any other key.
bool SwitchDefault(std::string_view key);
// Whether the switch is on for launcher.ini's value (empty when the key is absent).
bool SwitchOn(std::string_view key, std::string_view value);

struct SamChoiceRow {
  const char* name;
  int32_t number;
};
struct SamOption {
  const char* key;  // launcher.ini
  int32_t slot;     // in gPortSamOptions: the option's value slot in the game's options balance
  const char* label;
  std::vector<SamChoiceRow> choices;
};
const std::vector<SamOption>& SamOptions();
// The index of the choice whose number, in decimal, is the value; -1 for none.
int SamChoice(const SamOption& option, std::string_view value);

// The game size code that the player's settings file of a user folder keeps ("save/config.tcf", any
// case, as the game reads it at start); -1 when the folder keeps none.
int32_t SavedGameSizeCode(const std::filesystem::path& userFolder);
// Keeps a game size code in that file for the game's next start. The file's other settings stay as
// they are; a folder without the file gets one that holds the size alone, so the game's defaults
// stand for the rest. False with the reason when the file could not be written whole.
bool KeepGameSizeCode(const std::filesystem::path& userFolder, int32_t code, std::string& error);

// A limit of 30 or more frames a second written in one to four digits; 0 otherwise.
int32_t FrameRateSetting(std::string_view value);

// Quarters of the free camera's factors: 0.25 to 4 in steps of a quarter, 4 (1.0) when unreadable.
int32_t FreeQuarters(std::string_view text);

// Writes every kept key with a value into folder's launcher.ini, so a data folder that launcher.ini
// points elsewhere still leaves the settings in the launch folder. A key whose first line there holds
// the value already is left as it stands, with any later lines of it.
void KeepSettings(const ImportBackend& backend, const std::string& folder,
                  const std::vector<std::string>& extraKeys);

struct LanguageChoice {
  std::string name;
};
// The edition's own language first, then the complete language packs it can use.
std::vector<LanguageChoice> LanguageChoices(assets::Edition edition,
                                            const std::vector<assets::LanguageStatus>& languages);
// The index of the first choice with exactly that name; 0 (the edition's own) when none has it.
size_t LanguageChoiceIndex(const std::vector<LanguageChoice>& choices, std::string_view name);

std::string ContentModLockedText(std::string_view content);
// The disc a source's files come from, named for messages: 0 Mac CD, 1 PC CD, 2 bonus CD.
std::string DiscName(assets::Edition edition, int source);

// An edition's required files and how many of them are in place, its films included: the records whose
// missing ones `missing_by_source` counts, so that "N of M" and the missing counts beside it agree.
struct RequiredFiles {
  uint64_t present = 0;
  uint64_t total = 0;
};
RequiredFiles RequiredOf(const assets::EditionStatus& status);

}  // namespace kvl::ui
