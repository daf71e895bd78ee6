// A small, complete game data folder written by tests: balance files, text resources, the park's
// attribute map and any other file, laid out as a game folder or as a launcher data folder whose
// edition is ready. Test support only; never part of the program.
//
//   kvl::kit::GameData data = kvl::kit::Minimal();
//   data.Sam("data:levels:jungle:Standard.sam").Set("Costs.PathCell", 12);
//   data.Text(1006, 403, u"Restart?");
//   data.Pack("data:ui");               // the folder becomes data:ui.wad
//   data.WriteGameFolder(dir);          // dir/data/...
//   data.WriteDataFolder(dir, Edition::Eur);
//
// The same calls always give the same bytes. Failures throw std::runtime_error (writing) or
// std::invalid_argument (a name or value the game could not read).
// A program that calls WriteDataFolder links kvl_test_kit_manifest, the manifest of the kit's
// sentinel file; kvl_launcher_kit (KVL_LAUNCHER_KIT_EXE) is the program built with it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assets/files/manifest.h"
#include "tests/kit/models.h"
#include "tests/kit/sam_text.h"
#include "tests/kit/text_resources.h"
#include "tests/kit/texture_table.h"

namespace kvl::kit {

using assets::Edition;

class GameData {
 public:
  // A game path, ':' between folders ("data:levels:Standard.sam"); '/' is taken too. Letter case
  // does not tell two files apart; the first spelling is the one written.
  SamText& Sam(std::string_view path);
  // A row of a string table of the English texts.
  GameData& Text(uint32_t table, uint32_t row, std::u16string_view text);
  // The text resources of one language ("English"), made with the two converters when new.
  TextResources& Language(std::string_view name);
  GameData& Put(std::string_view path, std::string bytes);
  GameData& Put(std::string_view path, const std::vector<uint8_t>& bytes);
  // A V3E2 model file written from the mesh.
  GameData& Model(std::string_view path, const Mesh& mesh);
  // An empty folder.
  GameData& Folder(std::string_view path);
  // A level texture table (".tct").
  GameData& TextureTable(std::string_view path, const kvl::kit::TextureTable& table);
  // Every file under the folder goes into the archive folder + ".wad" instead, named from the folder.
  GameData& Pack(std::string_view folder);

  // Relative path ('/' separators) to bytes, as written.
  std::map<std::string, std::string> Files() const;
  // Relative paths of the empty folders written.
  std::vector<std::string> Folders() const;

  // dir/data/...: the folder for --game and for in-process tests.
  void WriteGameFolder(const std::filesystem::path& dir) const;
  // A launcher data folder: the game data in the edition's game folder, and the edition ready
  // through the real importer (it imports the sentinel "data/kit.txt" of that edition).
  void WriteDataFolder(const std::filesystem::path& dir, Edition edition) const;
  // What stands in the way of WriteDataFolder(dir, edition): the first place it writes as a folder, or
  // as one of its files, that something else holds (a file where a folder goes, a folder where a file
  // goes, a link that leads nowhere...), said as "PATH is a file, where the kit writes a folder"; empty
  // when nothing does. FOLDERS are further folders the caller writes, checked the same way.
  std::string InTheWayOfDataFolder(const std::filesystem::path& dir, Edition edition,
                                   const std::vector<std::filesystem::path>& folders = {}) const;

 private:
  enum class Kind { Sam, Bytes, Folder };
  struct Entry {
    std::string path;  // as first given, '/' separators, its folders as first spelt
    Kind kind = Kind::Bytes;
    SamText sam;
    std::string bytes;
  };
  Entry& At(std::string_view path, Kind kind);

  std::map<std::string, Entry> entries_;  // by lower-case path
  // Each folder's first spelling, by its lower-case path: a game folder is one folder whatever the
  // letter case its files are given in, as on the discs and installations the game reads.
  std::map<std::string, std::string> folderSpellings_;
  std::map<std::string, std::string> packs_;  // lower-case folder to its path
  std::map<std::string, TextResources> languages_;  // by lower-case name
  std::map<std::string, std::string> languageNames_;
};

// The park screen's 22 cursors in "data:UI:cursors": one frame each, the path cursor (slot 3,
// "Cpat.tga") animated over three; frame k's square is CursorFrameColour(k).
void AddParkScreenCursors(GameData& data);
// A fixed feature of the kit's theme: its item folder in "Features", its ride type id, its name (the
// level finds it by that name) and the two words of its sign, which the attractions list and the log
// call it by.
struct KitFeature {
  const char* entry;
  uint16_t id;
  const char16_t* name;
  const char16_t* signA;
  const char16_t* signB;
};
inline constexpr KitFeature kKitFeatures[] = {{"gates", 1601, u"gates", u"Park", u"Gates"},
                                              {"lights", 1602, u"lights", u"Traffic", u"Lights"},
                                              {"bus", 1603, u"bus", u"Park", u"Bus"}};
// The feature's text file: its name and its sign's words.
std::string KitFeatureText(const KitFeature& feature);

// The shell's balance files, the English texts and the theme "jungle" with its level files and its
// feature items (kKitFeatures).
GameData Minimal();
// The kit level's scenery objects ("Scape.omp"): one particle emitter and one ambient sound.
inline constexpr int32_t kKitSceneryEmitterType = 1, kKitScenerySound = 7;
std::vector<std::array<int32_t, 15>> KitScenery();

// The sentinel's content for one edition, as kit_manifest.tsv lists it.
std::string SentinelText(Edition edition);

}  // namespace kvl::kit
