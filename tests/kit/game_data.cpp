/*
 * Builds a game data tree in memory and writes it to disk. Calls on the builder only record
 * things: entries under lower-case path keys, language resources, and folders to pack. Asking for
 * the files renders the entries, lays them over the language files, folds packed folders into
 * archives and gives each folder a single spelling, so a file may be added before or after its
 * folder is marked for packing. Writing a game folder goes through that same listing. The rest
 * fills such a builder with the settings, level, texts and fonts of one small game.
 */
#include "tests/kit/game_data.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tests/kit/chunk_file.h"
#include "tests/kit/font.h"
#include "tests/kit/ground_sky.h"
#include "tests/kit/kit_words.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/particle_files.h"
#include "tests/kit/pictures.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/wad.h"

namespace kvl::kit {
namespace {

namespace fs = std::filesystem;

// Only A to Z change, byte for byte and whatever the locale. The result is as long as the input,
// and packing relies on that when it cuts one spelling of a path at the length of another.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "data:levels:x.sam" or "data/levels/x.sam" as "data/levels/x.sam".
std::string Normal(std::string_view path) {
  // Parts collect up to a separator and are joined with '/', so leading, doubled and trailing
  // separators vanish: "data::ui:" gives "data/ui". A path of separators alone leaves nothing and
  // is refused.
  std::string out;
  std::string part;
  auto flush = [&] {
    if (part.empty()) return;
    // A dot part could lead out of the folder being written, and a backslash separates folders on
    // Windows but not elsewhere. The check throws before the caller has made an entry, so a
    // refused path leaves the builder unchanged.
    if (part == "." || part == ".." || part.find('\\') != std::string::npos || part.find('\0') != std::string::npos)
      throw std::invalid_argument("kit: not a game path: \"" + std::string(path) + "\"");
    if (!out.empty()) out += '/';
    out += part;
    part.clear();
  };
  for (char c : path) {
    if (c == ':' || c == '/') {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  if (out.empty()) throw std::invalid_argument("kit: an empty game path");
  return out;
}

// The '/' must follow directly, so "data/ui2/a" is not inside "data/ui". The folder's own key is
// not inside itself either; the size test comes first and keeps the index in range.
bool Inside(const std::string& key, const std::string& folderKey) {
  return key.size() > folderKey.size() && key.compare(0, folderKey.size(), folderKey) == 0 &&
         key[folderKey.size()] == '/';
}

// The path with each folder in it spelt as that folder was first spelt (letter case aside), as one
// folder on a disc that ignores letter case; folders not seen before are noted as spelt here. With
// `whole`, the last part is a folder too.
std::string Respell(const std::string& normal, std::map<std::string, std::string>& spellings, bool whole) {
  const size_t end = whole ? normal.size() : normal.rfind('/');
  if (end == std::string::npos) return normal;
  std::string out;
  // Each turn settles one more folder. With "data/Levels" already noted, "DATA/levels/a.SAM" goes
  // to "data", then "data/Levels", and the untouched file name is added at the end:
  // "data/Levels/a.SAM".
  for (size_t from = 0; from <= end && from < normal.size();) {
    size_t to = normal.find('/', from);
    if (to == std::string::npos || to > end) to = end;
    const std::string prefix = out + (out.empty() ? "" : "/") + normal.substr(from, to - from);
    // emplace leaves a known spelling alone and returns it, so looking up and noting are one step.
    // The result replaces the whole prefix, so a new folder is noted below its parents' settled
    // spelling.
    out = spellings.emplace(Lower(prefix), prefix).first->second;
    from = to + 1;
  }
  return end == normal.size() ? out : out + normal.substr(end);
}

// The tree between recording and listing. Packing matches on the lower-case keys, while the spelt
// path travels beside the bytes because archive members and written files take their names from
// it.
struct Layout {
  std::map<std::string, std::pair<std::string, std::string>> files;  // key: path, bytes
  std::map<std::string, std::string> folders;  // key: path
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) throw std::runtime_error("kit: cannot make " + path.parent_path().string() + ": " + error.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the stream state tested next.
  out.close();
  if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

}  // namespace

GameData::Entry& GameData::At(std::string_view path, Kind kind) {
  const std::string normal = Normal(path);
  const std::string key = Lower(normal);
  auto found = entries_.find(key);
  // The kind and the spelling count only for a new entry. An existing one comes back with the kind
  // it has, so each caller must check or set it. Map nodes do not move, so the returned reference
  // outlasts later additions.
  if (found == entries_.end()) {
    Entry& entry = entries_[key];
    entry.path = Respell(normal, folderSpellings_, kind == Kind::Folder);
    entry.kind = kind;
    return entry;
  }
  return found->second;
}

SamText& GameData::Sam(std::string_view path) {
  Entry& entry = At(path, Kind::Sam);
  // A path that already holds raw bytes or a folder is refused, since text set on it would not be
  // rendered: Files() reads the text of Sam entries only.
  if (entry.kind != Kind::Sam) throw std::invalid_argument("kit: " + entry.path + " is not a .sam text");
  return entry.sam;
}

TextResources& GameData::Language(std::string_view name) {
  const std::string key = Lower(name);
  if (key.empty() || key.find_first_of(":/\\") != std::string::npos)
    throw std::invalid_argument("kit: not a language name: \"" + std::string(name) + "\"");
  // The first spelling of the name is kept for the folder, and both maps get the same key here.
  // MakeLayout depends on that pairing when it looks up each language's name.
  languageNames_.emplace(key, std::string(name));
  return languages_[key];
}

GameData& GameData::Text(uint32_t table, uint32_t row, std::u16string_view text) {
  Language("English").Text(table, row, text);
  return *this;
}

GameData& GameData::Put(std::string_view path, std::string bytes) {
  Entry& entry = At(path, Kind::Bytes);
  // Put replaces whatever the path held, a settings text included, and keeps the path's first
  // spelling. From here on Sam() on this path throws, because the text is gone.
  entry.kind = Kind::Bytes;
  entry.sam = SamText();
  entry.bytes = std::move(bytes);
  return *this;
}

GameData& GameData::Put(std::string_view path, const std::vector<uint8_t>& bytes) {
  return Put(path, std::string(bytes.begin(), bytes.end()));
}

GameData& GameData::Model(std::string_view path, const Mesh& mesh) { return Put(path, mesh.Bytes()); }

GameData& GameData::Folder(std::string_view path) {
  Entry& entry = At(path, Kind::Folder);
  // Asking again for the same folder changes nothing. The entry stays listed by Folders() even
  // when files are later put under it, unless a pack takes it in.
  if (entry.kind != Kind::Folder) throw std::invalid_argument("kit: " + entry.path + " is a file");
  return *this;
}

GameData& GameData::Pack(std::string_view folder) {
  const std::string normal = Normal(folder);
  // Only a note is made; the archive is built afresh at each listing, so files added after this
  // call are packed as well.
  packs_.emplace(Lower(normal), normal);
  return *this;
}

namespace {

Layout MakeLayout(const std::map<std::string, std::string>& languageNames,
                  const std::map<std::string, TextResources>& languages,
                  const std::map<std::string, std::string>& packs,
                  const std::map<std::string, std::pair<std::string, std::string>>& files,
                  const std::map<std::string, std::string>& folders) {
  Layout layout;
  for (const auto& [key, resources] : languages) {
    const std::string folder = "data/Language/" + languageNames.at(key);
    for (auto& [name, bytes] : resources.Files()) {
      const std::string path = folder + "/" + name;
      layout.files[Lower(path)] = {path, bytes};
    }
  }
  // Entries given by path go in after the language files and replace one with the same key, so a
  // test can put its own bytes in place of a generated table or font.
  for (const auto& [key, file] : files) layout.files[key] = file;
  layout.folders = folders;
  // Inner folders first, so that an archive inside a packed folder becomes one of its members.
  for (auto pack = packs.rbegin(); pack != packs.rend(); ++pack) {
    const auto& [folderKey, folderPath] = *pack;
    std::vector<std::pair<std::string, std::string>> members;
    for (auto it = layout.files.begin(); it != layout.files.end();) {
      if (!Inside(it->first, folderKey)) {
        ++it;
        continue;
      }
      // The member name is what follows the folder and its slash: for "data/ui" that is from index
      // 8, so "data/ui/menu.txt" gives "menu.txt". Members follow key order, which keeps the
      // archive independent of the order of the calls.
      members.emplace_back(it->second.first.substr(folderPath.size() + 1), std::move(it->second.second));
      it = layout.files.erase(it);
    }
    for (auto it = layout.folders.begin(); it != layout.folders.end();) {
      // Empty folders inside the pack, and the packed folder itself, are dropped and not recorded
      // in the archive; otherwise a bare folder would be written beside it.
      it = it->first == folderKey || Inside(it->first, folderKey) ? layout.folders.erase(it) : std::next(it);
    }
    // The archive is made even when no file lay in the folder, and it replaces an entry already
    // under that name.
    layout.files[folderKey + ".wad"] = {folderPath + ".wad", Wad(members)};
  }
  return layout;
}

}  // namespace

std::map<std::string, std::string> GameData::Files() const {
  std::map<std::string, std::pair<std::string, std::string>> files;
  std::map<std::string, std::string> folders;
  for (const auto& [key, entry] : entries_) {
    if (entry.kind == Kind::Folder)
      folders[key] = entry.path;
    else
      files[key] = {entry.path, entry.kind == Kind::Sam ? entry.sam.Render() : entry.bytes};
  }
  std::map<std::string, std::string> out;
  // This method is const, so newly met folders are noted in a copy. Spellings fixed by earlier
  // calls still win over those of the generated paths.
  std::map<std::string, std::string> spellings = folderSpellings_;
  // Language and archive paths have not been through At(), so they are respelt here to join the
  // folders already known. The loop binds to a member of the temporary layout, which keeps the
  // whole layout alive until the loop ends.
  for (auto& [key, file] : MakeLayout(languageNames_, languages_, packs_, files, folders).files)
    out[Respell(file.first, spellings, false)] = std::move(file.second);
  return out;
}

std::vector<std::string> GameData::Folders() const {
  std::map<std::string, std::string> folders;
  for (const auto& [key, entry] : entries_)
    if (entry.kind == Kind::Folder) folders[key] = entry.path;
  std::vector<std::string> out;
  std::map<std::string, std::string> spellings = folderSpellings_;
  // Files are left out since only folders are wanted; the packs must still be passed, so that
  // folders they swallow disappear here too.
  for (const auto& [key, path] : MakeLayout({}, {}, packs_, {}, folders).folders)
    out.push_back(Respell(path, spellings, true));
  return out;
}

void GameData::WriteGameFolder(const fs::path& dir) const {
  // Folders come first so that the empty ones exist as well; WriteFile makes any others it needs.
  // Nothing is cleared beforehand, so files from an earlier write that are not in this tree stay
  // in the directory.
  for (const std::string& folder : Folders()) {
    std::error_code error;
    fs::create_directories(dir / folder, error);
    if (error) throw std::runtime_error("kit: cannot make " + (dir / folder).string() + ": " + error.message());
  }
  for (const auto& [path, bytes] : Files()) WriteFile(dir / path, bytes);
}

std::string KitFeatureText(const KitFeature& f) {
  // Keywords and values alternate, one to a line with CR LF. The gates give NAME, gates, SIGNA,
  // Park, SIGNB, Gates.
  return RideText(u"NAME\r\n" + std::u16string(f.name) + u"\r\nSIGNA\r\n" + f.signA + u"\r\nSIGNB\r\n" + f.signB +
                  u"\r\n");
}

std::string SentinelText(Edition edition) { return std::string("kit: ") + assets::EditionName(edition) + "\n"; }

// ---- The minimal game ----

namespace {

// Rows of the English string tables: the interface text and the chat commands have this build's
// counts; the others enough for any row the shell reads.
constexpr uint32_t kTableRowsDefault = 600;
struct TableRows {
  uint32_t id;
  uint32_t rows;
};
// Exceptions to the default count; Minimal() looks each table id up here, so 1006 gets 474 rows
// and 1007, not being listed, gets 600.
constexpr TableRows kTableRows[] = {{1006, 474}, {1008, 182}};
constexpr uint32_t kFirstTable = 1000, kLastTable = 1020;
// Both ranges include their last id, giving 21 tables and 32 fonts. Fonts start right after the
// tables, and the two must not overlap.
constexpr uint32_t kFirstFont = 1021, kLastFont = 1052;
constexpr uint8_t kFontLineHeight = 16;

using F = SamText::Fields;

void SoundSam(SamText& s) {
  s.Line("SoundInfo", {}, {{"QSOUND", "50"}, {"REAR", "50"}, {"CROSSOVER", "50"}, {"EAX", "50"}, {"GEOMETRY", "50"}})
      .Line("SoundInfo", {}, {{"MPEGRATE", "20"}, {"DUCKINGLEVEL", "50"}, {"DROPPABLELEVEL", "50"}})
      .Line("SoundInfo", {}, {{"DEFAULTQUALITY", "60"}, {"FADETOGGLE", "50"}, {"SOUNDON", "1"}})
      .Line("DefaultVolume", {}, {{"SFX", "80"}, {"MUSIC", "60"}, {"SPEECH", "80"}, {"MOVIE", "80"}});
  const char* channels[] = {"5", "8", "13"};
  const char* switches[] = {"0", "40", "80"};
  const char* radii[] = {"10", "20.5", "30"};
  // Both row sets share the switch values, so they step together: row 1 has 8 channels and a
  // smallest radius of 20.5, both at switch 40.
  for (uint32_t r = 0; r < 3; ++r) {
    s.Row("ChannelInfo", r, {{"CHANNELS", channels[r]}, {"SWITCH", switches[r]}});
    s.Row("RadiusInfo", r, {{"MINRADIUS", radii[r]}, {"SWITCH", switches[r]}});
  }
}

void OnlineSam(SamText& s) {
  // Every service gets port 0 and the loopback address, so the settings name no outside host.
  for (const char* service : {"Mail", "Chat", "Login", "City", "News", "Vote"}) {
    s.Set(std::string("OnlineInfo.") + service + "Port", 0);
    s.Set(std::string("OnlineInfo.") + service + "Server", "127.0.0.1");
  }
  s.Set("OnlineInfo.ComplainEmail", "kit@127.0.0.1");
}

// Detail 0, 1 or 2: the three differ in texture quality and sky; all keep few particles and no kids.
void OptionsSam(SamText& s, int detail) {
  // The detail number is used directly in several fields and shifted for coaster smoothness:
  // details 0, 1 and 2 give 1, 2 and 3, while track detail gives 0, 1 and 1.
  const std::string d = std::to_string(detail);
  s.Line("GraphicalOptions", {},
         {{"TEXTUREQUALITY", d}, {"TEXTUREFILTERING", d}, {"PROCEDURALTEXTURING", "0"},
          {"PROCEDURALTEXTURECACHE", "0"}, {"ANIMATINGTEXTURES", "0"}, {"SKYQUALITY", d}})
      .Line("GraphicalOptions", {},
            {{"SKYDETAIL", "0"}, {"SKYSHADOW", "0"}, {"MESHSHADOW", "0"}, {"SPRITESHADOW", "0"},
             {"TRIPLEBUFFER", "0"}, {"FOG", "0"}, {"MIPMAP", "0"}, {"RENDER32", "1"}, {"TEXTURE32", "1"}})
      .Line("GraphicalOptions", {},
            {{"BUMPMAPPING", "0"}, {"FIRSTPERSONVIEWDISTANCE", d}, {"LIGHTING", "1"}, {"FORCELOWALPHAREF", "0"}})
      .Line("GameOptions", {},
            {{"COASTERSMOOTHNESS", std::to_string(1 + detail)}, {"COASTERTRACKDETAIL", detail > 0 ? "1" : "0"},
             {"PARTICLEDENSITY", "500"}, {"TOTALPARTICLES", "1000"}})
      .Line("GameOptions", {}, {{"NUMKIDS", "0"}, {"WEATHER", "0"}, {"WATER", "1"}, {"LOBBYOBJECTS", "0"}});
}

// The level's light colours, alpha first: grey ambient and a brighter grey sun.
constexpr int32_t kKitAmbient = static_cast<int32_t>(0xFF606060u), kKitDirectional = static_cast<int32_t>(0xFFC8C8C8u);

// The base level: a 128 x 128 map with the gate area near its middle.
void StandardSam(SamText& s) {
  s.Remark("The kit's base level balance");
  s.Line("MapInfo", {},
         {{"HeightfieldXStart", "0"}, {"HeightfieldYStart", "0"}, {"HeightfieldWidth", "128"},
          {"HeightfieldHeight", "128"}, {"FixedItemOriginX", "0"}, {"FixedItemOriginY", "0"}});
  const struct {
    const char* item;
    int ax, ay, bx, by;
  } fixed[] = {
      {"TicketBooth", 64, 60, 65, 60},     {"BusStop", 59, 52, 70, 52},         {"Entrance", 64, 64, 65, 64},
      {"CrossingParkSide", 64, 56, 65, 56}, {"CrossingBSSide", 64, 52, 65, 52},
  };
  for (const auto& f : fixed) {
    const std::string item = f.item;
    s.Line("FixedItemInfo", {},
           {{item + "APosX", std::to_string(f.ax)}, {item + "APosY", std::to_string(f.ay)},
            {item + "BPosX", std::to_string(f.bx)}, {item + "BPosY", std::to_string(f.by)}});
  }
  // Start 56 and size 16 span cells 56 to 71 both ways. That takes in the entrance and the ticket
  // booth, but not the bus stops at Y 52.
  s.Line("FixedItemInfo", {},
         {{"StrikeAreaStartX", "56"}, {"StrikeAreaStartY", "56"}, {"StrikeAreaSizeX", "16"}, {"StrikeAreaSizeY", "16"}});
  s.Line("Costs", {},
         {{"QueueCell", "10"}, {"PathCell", "10"}, {"KartTrackCell", "20"}, {"WaterTrackCell", "20"}, {"MapCell", "100"}});
  s.Line("Arrival", {},
         {{"MinPeople", "10"}, {"TimeBetweenArrivals", "100"}, {"FixedRate", "0"}, {"NewParkBonus", "0"},
          {"PointsPerVisitor", "1"}});
  s.Row("PeepTypes", 0, {{"PreferredExcitement", "30"}, {"StartingCash", "100"}, {"BoredomThreshold", "50"}});
  s.Row("PeepTypes", 1, {{"PreferredExcitement", "70"}, {"StartingCash", "200"}, {"BoredomThreshold", "30"}});
  s.Line("BankAccountInfo", {}, {{"InitialCash", "100000"}, {"InitialAdmissionFee", "10"}});
  // The bank account offers eight lenders, each its own name and terms; the first is the one the
  // first hour's loan is taken from.
  const struct {
    const char *amount, *apr, *months;
  } lenders[8] = {{"10000", "10", "12"},  {"20000", "12", "18"},  {"30000", "14", "24"},  {"50000", "15", "36"},
                  {"75000", "16", "36"},  {"100000", "18", "48"}, {"150000", "20", "48"}, {"250000", "22", "60"}};
  for (int i = 0; i < 8; ++i)
    s.Row("LoanInfo", i,
          {{"LoanAmount", lenders[i].amount}, {"APRInPercent", lenders[i].apr},
           {"RepaymentPeriodInMonths", lenders[i].months}, {"Lendername", std::to_string(i)}});
  const char* staff[] = {"Handymen", "Mechanics", "Entertainers", "Guards", "Researchers"};
  F chances, grades, beginning, maxima, pool, inPark;
  for (const char* kind : staff) {
    const std::string k = kind;
    chances.emplace_back("ChanceToGetGreat" + k, "10");
    grades.emplace_back("AvgGradeOf" + k, "1");
    beginning.emplace_back("BeginningNumberOf" + k, "1");
    maxima.emplace_back("Max" + k, "8");
    pool.emplace_back("Min" + k + "InPool", "2");
    inPark.emplace_back("Max" + k + "InPark", "20");
  }
  // The fields were gathered by setting, not by staff kind, so each line carries one setting for
  // all five kinds, in the order of the staff array.
  for (const F* fields : {&chances, &grades, &beginning, &maxima, &pool, &inPark}) s.Line("StaffPoolInfo", {}, *fields);
  s.Line("StaffPoolInfo", {},
         {{"BaseCostPerStaff", "300"}, {"CostPerQualityLevel", "100"}, {"TimeBetweenStaffUpdates", "1000"},
          {"MaxNumberOfStaffPerUpdate", "2"}, {"StaffTimeoutTime", "5000"}});
  for (uint32_t r = 0; r < 4; ++r)
    s.Row("Seasons", r, {{"AvgWeatherQuality", "60"}, {"NormalTolerance", "20"}, {"ChanceForExceptionalWeather", "10"}});
  s.Line("Weather", {}, {{"DaysOfWarning", "2"}, {"DaysBetweenChanges", "5"}, {"SpeedOfChange", "10"}});
  // With alpha FF the top bit is set, so the colours are written as negative decimals: ambient
  // 0xFF606060 becomes -10461088.
  s.Line("ThemeEngine", {},
         {{"FogColour", "0"}, {"AmbientLightLevel", std::to_string(kKitAmbient)}, {"DirectionalLightLevel", std::to_string(kKitDirectional)},
          {"ProceduralTexturingXOffset", "0"}, {"ProceduralTexturingYOffset", "0"}});
  // Close to unit length: 0.25 + 0.25 + 0.4998 is 0.9998. Keep that when turning the light, or its
  // length changes along with its direction.
  s.Line("LightNormal", {}, {{"X", "-0.5"}, {"Y", "-0.5"}, {"Z", "-0.707"}});
  // The water patch (280 x 220) lies just right of the camera's start view, a little over the ground.
  s.Line("WaterStartPos", {}, {{"X", "480.0"}, {"Y", "1.0"}, {"Z", "150.0"}});
  // The advisor wears accessory 3 and takes off accessory 5 in the kit's theme.
  for (uint32_t r = 0; r < 4; ++r)
    s.Row("ThemeAdvisorCostumes", r, {{"AddOns", r == 0 ? "3" : "0"}, {"SubOffs", r == 0 ? "5" : "0"}});
  s.Set("NumSkyObjects.n", 0);
}

// A fence of four points around the park side of the entrance, ended by X 512.
void HoardingsSam(SamText& s, int half, int depth) {
  // Corners run round the rectangle, so consecutive rows share an edge. Half 16 and depth 32 give
  // (-16,0), (16,0), (16,32), (-16,32).
  const int points[4][2] = {{-half, 0}, {half, 0}, {half, depth}, {-half, depth}};
  for (uint32_t r = 0; r < 4; ++r)
    s.Row("HoardingClicks", r, {{"X", std::to_string(points[r][0])}, {"Y", std::to_string(points[r][1])}});
  s.Row("HoardingClicks", 4, {{"X", "512"}});
}

}  // namespace

// The parameter type is written in full because inside the class the bare name finds this method
// instead of the type.
GameData& GameData::TextureTable(std::string_view path, const kvl::kit::TextureTable& table) {
  return Put(path, table.Render());
}

void AddParkScreenCursors(GameData& data) {
  // Minimal() does not add these, so a test that needs the cursors must call this on its data.
  for (const char* name : {"CNor", "Cbus", "Cpic", "Cpat", "Cque", "Clin", "Ctra", "Cpla", "Cnog", "Ccar", "Cera",
                           "Cpyl", "Chei", "Crot", "Cpiv", "Csdn", "Csup", "CMov", "CEnd", "Ccam", "Cash", "CCro"})
    data.Put(std::string("data:UI:cursors:") + name + ".tga", CursorStrip(std::string(name) == "Cpat" ? 3 : 1));
}

// Each record has 15 numbers, and those not listed are zero. Positions are scaled by kind: 640
// units are 10240 for the emitter and 655360 for the sound.
std::vector<std::array<int32_t, 15>> KitScenery() {
  // Kind 2: an emitter of library type 1 at the map's middle (1/16 units); kind 1: ambient sound
  // event 7 of the first bank there (1/1024 units), heard 100 units round.
  return {{2, kKitSceneryEmitterType, 0, 640 * 16, 0, 640 * 16},
          {1, 0, kKitScenerySound, 640 * 1024, 0, 640 * 1024, 100 * 1024}};
}

GameData Minimal() {
  GameData data;
  SoundSam(data.Sam("data:sound.sam"));
  OnlineSam(data.Sam("data:online.sam"));
  OptionsSam(data.Sam("data:low.sam"), 0);
  OptionsSam(data.Sam("data:med.sam"), 1);
  OptionsSam(data.Sam("data:high.sam"), 2);
  StandardSam(data.Sam("data:levels:Standard.sam"));

  data.Sam("data:levels:jungle:Standard.sam").Set("Costs.PathCell", 10);
  HoardingsSam(data.Sam("data:levels:jungle:hoardings.sam"), 16, 32);
  HoardingsSam(data.Sam("data:levels:jungle:endhoardings.sam"), 32, 48);
  // The size matches HeightfieldWidth and HeightfieldHeight in StandardSam; change them together.
  data.Put("data:levels:jungle:Terrain:Base.map", AttributeMap(128, 128));
  // Every item list of the world has its folder, as in the game's own data: a world without one of
  // them does not load.
  for (const char* folder : {"Rides", "Features", "Upgrades", "Shops", "Sideshow"})
    data.Folder(std::string("data:levels:jungle:") + folder);
  // The park's own features, found in the ride database by their names: the gates, the traffic
  // lights and the bus the level's arrivals come by. Their interface type is the fixed items' (4),
  // so that no list or count takes them for rides.
  for (const KitFeature& f : kKitFeatures) {
    RideItem feature{f.entry};
    // The id is captured by value, so the callback needs nothing from the loop when it is run.
    feature.sam = [id = f.id](SamText& s) {
      s.Set("Info.Id", id);
      s.Set("Info.WhichUIType", 4);
    };
    feature.text = KitFeatureText(f);
    AddRideItem(data, "data:levels:jungle:Features", feature);
  }
  AddKitLevelGround(data);
  // The level's sky, its ring square, and its scenery: one particle emitter and one ambient sound.
  for (const auto& [name, bytes] : SkyPictures(true)) data.Put("data:levels:jungle:sky:" + name, bytes);
  data.Put("data:levels:jungle:Scape.omp", OmpFile(KitScenery()));
  for (const auto& [path, bytes] : PostcardPictures()) data.Put(path, bytes);

  TextResources& english = data.Language("English");
  for (uint32_t id = kFirstTable; id <= kLastTable; ++id) {
    uint32_t rows = kTableRowsDefault;
    for (const TableRows& t : kTableRows)
      if (t.id == id) rows = t.rows;
    english.Table(id, rows);
  }
  // Characters are copied one to one into UTF-16 units without decoding, which suits plain ASCII
  // rows only.
  for (const auto& [row, text] : UiValueRows()) english.Text(1006, row, std::u16string(text.begin(), text.end()));
  for (const auto& [row, text] : UiHelpRows()) english.Text(1007, row, std::u16string(text.begin(), text.end()));
  for (const auto& [row, text] : ErrorRows()) english.Text(1000, row, std::u16string(text.begin(), text.end()));
  for (const KitWord& w : KitWords()) english.Text(w.table, w.row, w.text);
  AddStaffNameTables(english);
  // The shortcut letters: the screens, camcorder, locators and postcard, help, the gates, turning,
  // and pause.
  const char16_t* const shortcuts[] = {u"B", u"H", u"I", u"A", u"S", u"V", u"F", u"L", u"T", u"G", u"R",
                                       u"C", u"S", u"V", u"P", u"H", u"C", u"O", u",", u".", u"P"};
  // The position in the list is the row number, 0 to 20, so a letter inserted in the middle would
  // shift all those after it.
  for (uint32_t row = 0; row < std::size(shortcuts); ++row) english.Text(1020, row, shortcuts[row]);
  // One font with a single default glyph serves all 32 ids, so text has no real letter shapes.
  const std::string font = Font(kFontLineHeight, {Glyph{}});
  for (uint32_t id = kFirstFont; id <= kLastFont; ++id) english.Font(id, font);
  return data;
}

}  // namespace kvl::kit
