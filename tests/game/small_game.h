// The least game folder the shell starts on, written by the tests themselves: the system balance
// files and a language with its converters, 21 string tables and fonts.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_text.h"
#include "studio/XnIResourceIndex.h"
#include "tests/studio/text_files.h"

namespace kvl::test {

inline void WriteGameFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

constexpr char kSmallSound[] = "DefaultVolume.SFX 80\nDefaultVolume.MUSIC 70\nDefaultVolume.SPEECH 60\n";
constexpr char kSmallOnline[] =
    "OnlineInfo.LoginPort 7000\nOnlineInfo.LoginServer \"login.example\"\nOnlineInfo.NewsServer \"news.example\"\n";

// A language folder "English" under data/Language, or only the balance files without it.
inline void WriteSmallGame(const std::filesystem::path& game, bool language = true) {
  WriteGameFile(game / "data" / "sound.sam", kSmallSound);
  WriteGameFile(game / "data" / "online.sam", kSmallOnline);
  // The graphics options of the three details: empty, so the engine keeps its own settings.
  for (const char* name : {"low.sam", "med.sam", "high.sam"}) WriteGameFile(game / "data" / name, "");
  // One theme whose level and fence tables are empty files: they load and change nothing.
  WriteGameFile(game / "data" / "levels" / "Standard.sam", "");
  WriteGameFile(game / "data" / "levels" / "online_Standard.sam", "");
  for (const char* name : {"Standard.sam", "online_Standard.sam", "hoardings.sam", "endhoardings.sam"})
    WriteGameFile(game / "data" / "levels" / "jungle" / name, "");
  // Its item lists' folders, empty: a world without them does not load.
  for (const char* list : {"Rides", "Features", "Upgrades", "Shops", "Sideshow"})
    std::filesystem::create_directories(game / "data" / "levels" / "jungle" / list);
  if (!language) return;
  const std::filesystem::path folder = game / "data" / "Language" / "English";
  std::vector<IndexEntry> entries{{1, kResMBToUnicode, "mb2u.tab"}, {2, kResUnicodeToMB, "u2mb.tab"}};
  WriteGameFile(folder / "mb2u.tab", Latin1MBToUnicode());
  WriteGameFile(folder / "u2mb.tab", Latin1UnicodeToMB());
  for (const TextTableSlot& slot : kTextTableSlots) {
    const std::string name = std::to_string(slot.id) + ".tab";
    entries.push_back({slot.id, kResTable, name});
    std::vector<Row> rows;
    for (int r = 0; r < 52; ++r)
      rows.push_back(Join({Literal(std::string(slot.member) + " row " + std::to_string(r)), {0}}));
    WriteGameFile(folder / name, TableFile(slot.id, rows));
  }
  std::vector<uint32_t> fonts;
  for (const auto& set : kFontIds)
    for (uint32_t id : set)
      if (std::find(fonts.begin(), fonts.end(), id) == fonts.end()) fonts.push_back(id);
  for (uint32_t id : fonts) {
    const std::string name = std::to_string(id) + ".fnt";
    entries.push_back({id, kResRLE4bitFont, name});
    WriteGameFile(folder / name, SmallFontFile());
  }
  // The index lists its resources in ascending order.
  std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.id < b.id; });
  WriteGameFile(folder / "ResIdx.dat", IndexFile(entries));
}

}  // namespace kvl::test
