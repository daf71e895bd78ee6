/*
 * Turns the lobby's text descriptors into camera constants, island positions and live islands.
 * ReadLobbyFile brings a file into memory, ForEachKeywordLine passes lines with a known keyword to
 * a callback, and a LineReader takes the values off the line. The lobby's own file fills
 * CLBLobbyGlobals; a theme's file goes through a ThemeDescriptorSink, here IslandMaker, which
 * builds on the islands screen. The lobby's file has to be parsed first, since IslandMaker takes
 * positions from the globals as it makes an island. Line order in a theme matters too: flying
 * meshes, weather and sky colour go to the screen's last island.
 */
#include "game/lobby/lobby_descriptors.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_islands.h"
#include "game/save/file_paths.h"
#include "host/content_overlays.h"
#include "host/game_paths.h"

// The colon at the end is the path separator, so file names are appended directly.
const char gLobbyFolder[] = "data:lobby:";
const char gLobbyDescriptorFile[] = "lobby.txt";

namespace {

// Descriptors are outside input: every number is held to a range at load. The lobby's sea is about
// a thousand units across, so no decimal needs more than this; a heading is reduced to one turn.
constexpr float kDecimalLimit = 100000.0f;
constexpr float kFullTurnDegrees = 360.0f;
constexpr int kFlyingCountLimit = 1000;
constexpr int kColourLimit = 255;
// A descriptor is a few short lines (the lobby's globals, or a theme's islands and their weather):
// anything larger is not one, and is not read into memory whole.
constexpr int32_t kDescriptorByteLimit = 64 * 1024;

int BoundedInteger(int value, int low, int high) { return std::clamp(value, low, high); }

// Not a number (or an infinite heading, which has no place within a turn) reads as 0.
float Heading(double degrees) {
  // fmod keeps the sign, so 450 becomes 90 and -450 becomes -90; an infinite input comes out as
  // NaN.
  const double turn = std::fmod(degrees, kFullTurnDegrees);
  return std::isnan(turn) ? 0.0f : static_cast<float>(turn);
}

// One line of a descriptor, read from the left. Nothing is read past the line's end: a value whose
// delimiter the line lacks fails the read, and the line is then ignored.
class LineReader {
 public:
  // Keeps the two pointers and no copy, so the bytes must outlive the reader. p_ stays at or
  // before end_, which keeps the length in Find from going negative.
  LineReader(const char* begin, const char* end) : p_(begin), end_(end) {}

  // The text up to the delimiter, which is passed.
  bool Field(char delimiter, std::string& out) {
    // On a missing delimiter p_ and out stay as they were. Two delimiters in a row give an empty
    // text, which counts as a success.
    const char* at = Find(delimiter);
    if (!at) return false;
    out.assign(p_, at);
    p_ = at + 1;
    return true;
  }
  // A decimal as written, unbounded.
  bool Decimal(char delimiter, double& out) {
    // The copy gives strtod a text that ends at the delimiter; the descriptor's own bytes run on
    // past it.
    std::string text;
    if (!Field(delimiter, text)) return false;
    out = std::strtod(text.c_str(), nullptr);
    return true;
  }
  // Holds the value within kDecimalLimit either way: 2e6 is stored as 100000. NaN is tested first,
  // because std::clamp would let it through.
  bool Number(char delimiter, float& out) {
    double value = 0;
    if (!Decimal(delimiter, value)) return false;
    // Not a number reads as 0, like text that holds no number.
    out = std::isnan(value) ? 0.0f : static_cast<float>(std::clamp<double>(value, -kDecimalLimit, kDecimalLimit));
    return true;
  }
  bool Integer(char delimiter, int& out) {
    std::string text;
    if (!Field(delimiter, text)) return false;
    // strtol stops at the first character that is not a digit, so 12.7 gives 12. The comparison
    // below brings a long wider than int into range, where a bare cast would drop its high bits.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return true;
  }
  // The text between the next two double quotes.
  bool Quoted(std::string& out) {
    // Whatever stands before the opening quote is passed over, so the commas between quoted values
    // need no handling.
    const char* open = Find('"');
    if (!open) return false;
    p_ = open + 1;
    return Field('"', out);
  }
  // Needed after a quoted value: Quoted stops just past the closing quote, and the comma there
  // would otherwise give the next field an empty text.
  bool SkipPast(char delimiter) {
    const char* at = Find(delimiter);
    if (!at) return false;
    p_ = at + 1;
    return true;
  }

 private:
  const char* Find(char c) const {
    const void* at = std::memchr(p_, c, static_cast<size_t>(end_ - p_));
    return static_cast<const char*>(at);
  }
  const char* p_;
  const char* end_;
};

// Calls fn(keyword index, reader after the keyword) for every line that begins with one of the
// keywords (each with its opening parenthesis).
template <size_t N, typename Fn>
void ForEachKeywordLine(const char* bytes, size_t size, const char* const (&keywords)[N], Fn fn) {
  // A keyword has to stand at the very start of the line in the same case, and the first one that
  // matches takes the line. A last line without a newline runs to the end of the bytes.
  const char* p = bytes;
  const char* end = bytes + size;
  while (p < end) {
    const void* feed = std::memchr(p, '\n', static_cast<size_t>(end - p));
    const char* lineEnd = feed ? static_cast<const char*>(feed) : end;
    const std::string_view line(p, static_cast<size_t>(lineEnd - p));
    for (size_t k = 0; k < N; ++k) {
      const std::string_view keyword(keywords[k]);
      if (line.substr(0, keyword.size()) == keyword) {
        LineReader reader(p + keyword.size(), lineEnd);
        fn(k, reader);
        break;
      }
    }
    p = lineEnd + 1;
  }
}

// The index picks the field in singles and is the bit number in the returned mask, and
// ISLANDCAMERAPOSITION has to stay at kCameraPositionKeyword, so the order can't change on its
// own.
const char* const kLobbyKeywords[] = {"ISLANDFOV(",      "SPINSPEED(",     "SPINRADIUS(",          "VERTICALOFFSET(",
                                      "GLOBERADIUSOUT(", "GLOBERADIUSIN(", "ISLANDCAMERAPOSITION("};
constexpr size_t kCameraPositionKeyword = 6;

// The position in this table is the case number in ParseThemeDescriptorText; SKYCOLOUR is taken by
// the default branch there.
const char* const kThemeKeywords[] = {"ISLAND(", "FLYINGMESH(", "LIGHTNING(", "RAINY(", "SKYCOLOUR("};

std::u16string Widen(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  // A byte becomes the code unit of the same value. Without the step through unsigned char, 0xE9
  // in a signed char would widen to 0xFFE9 and not 0x00E9.
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

bool SameAsciiNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // True when both texts end together: "water" against "waters" leaves an 's' on one side and
  // fails.
  return *a == *b;
}

}  // namespace

std::string LobbyGamePath(std::string path) {
  for (char& c : path)
    if (c == '\\' || c == '/') c = ':';
  return path;
}

// An empty file is a success with an empty out, and a failure leaves out empty too, so callers
// have to go by the result.
bool ReadLobbyFile(const char* path, std::string& out) {
  out.clear();
  // A pipe or a device in a descriptor's place on the disk is refused rather than waited for.
  if (const std::string found = kvl::FindHostPath(path); !found.empty()) {
    // Has to run before the open, which is where a pipe would block. When FindHostPath gives
    // nothing the check is skipped and KVFile_Open decides.
    struct stat info {};
    if (::stat(found.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      KellsUtilities::UDebug("lobby: \"%s\" is not a file; not read", path);
      return false;
    }
  }
  wml::FileSystem::CFile* file = KVFile_Open(path, "rb");
  if (!file) return false;
  const int32_t size = KVFile_Size(file);
  // Tested before the resize, so the reported size can't make the buffer larger than the limit. A
  // negative size fails without a log line.
  bool ok = size >= 0 && size <= kDescriptorByteLimit;
  if (size > kDescriptorByteLimit)
    KellsUtilities::UDebug("lobby: \"%s\" is larger than a descriptor (%d bytes); not read", path, size);
  if (ok && size > 0) {
    out.resize(static_cast<size_t>(size));
    // A short read is a failure, and the clear below then drops the partial text.
    ok = KVFile_Read(out.data(), 1, static_cast<uint32_t>(size), file) == size;
  }
  KVFile_Close(file);
  if (!ok) out.clear();
  return ok;
}

uint32_t CLBLobbyGlobals::ParseLobbyDescriptorText(const char* bytes, size_t size) {
  // Same order as the first six entries of kLobbyKeywords, so that keyword k fills *singles[k].
  float* const singles[] = {&mIslandFov, &mSpinSpeed, &mSpinRadius, &mVerticalOffset, &mGlobeRadiusOut,
                            &mGlobeRadiusIn};
  uint32_t seen = 0;
  ForEachKeywordLine(bytes, size, kLobbyKeywords, [&](size_t k, LineReader& line) {
    if (k != kCameraPositionKeyword) {
      float value = 0;
      // Field and bit are set after the whole value has been read, so a cut-off line changes
      // neither. When a keyword is repeated, the later line wins. SPINSPEED(0.5) stores 0.5 in
      // mSpinSpeed and sets bit 1, value 2.
      if (!line.Number(')', value)) return;
      *singles[k] = value;
      seen |= 1u << k;
      return;
    }
    int index = 0;
    float x = 0, z = 0;
    // Read into locals first, so a line that fails halfway changes no place.
    // ISLANDCAMERAPOSITION(3,350,930) sets mIslandX[3] to 350 and mIslandZ[3] to 930.
    if (!line.Integer(',', index) || !line.Number(',', x) || !line.Number(')', z)) return;
    if (index < 0 || index >= kLobbyIslandPlaces) return;
    mIslandX[index] = x;
    mIslandZ[index] = z;
    // One valid place is enough to set bit 6; the mask doesn't tell how many places were given.
    seen |= 1u << k;
  });
  return seen;
}

void CLBLobbyGlobals::ParseLobbyDescriptor() {
  const std::string path = std::string(gLobbyFolder) + gLobbyDescriptorFile;
  std::string text;
  if (!ReadLobbyFile(path.c_str(), text)) {
    KellsUtilities::UDebug("lobby: no lobby descriptor \"%s\"; its values are 0", path.c_str());
    return;
  }
  const uint32_t seen = ParseLobbyDescriptorText(text.data(), text.size());
  for (size_t k = 0; k < std::size(kLobbyKeywords); ++k) {
    if (seen & (1u << k)) continue;
    std::string keyword = kLobbyKeywords[k];
    // Drops the opening parenthesis, which is there for the match and not for the log.
    keyword.pop_back();
    KellsUtilities::UDebug("lobby: %s gives no %s; it is 0", gLobbyDescriptorFile, keyword.c_str());
  }
}

// A line reaches the sink after its last delimiter has been read; one that breaks off earlier is
// dropped whole and parsing goes on with the next.
void ParseThemeDescriptorText(const char* bytes, size_t size, ThemeDescriptorSink& sink) {
  ForEachKeywordLine(bytes, size, kThemeKeywords, [&](size_t k, LineReader& line) {
    switch (k) {
      case 0: {
        int index = 0;
        std::string file, isle, gate, name;
        double heading = 0;
        float height = 0;
        // The heading is read unbounded because Heading reduces it by whole turns: 360090 gives
        // 90, whereas Number would first cut it to 100000 and leave 280.
        if (!line.Integer(',', index) || !line.Quoted(file) || !line.Quoted(isle) || !line.Quoted(gate) ||
            !line.Quoted(name) || !line.SkipPast(',') || !line.Decimal(',', heading) || !line.Number(')', height))
          return;
        sink.Island(index, file, isle, gate, Widen(name), Heading(heading), height);
        return;
      }
      case 1: {
        std::string file, mesh;
        int count = 0;
        float x = 0, y = 0, z = 0, speed = 0;
        if (!line.Quoted(file) || !line.Quoted(mesh) || !line.SkipPast(',') || !line.Integer(',', count) ||
            !line.Number(',', x) || !line.Number(',', y) || !line.Number(',', z) || !line.Number(')', speed))
          return;
        sink.FlyingMesh(file, mesh, BoundedInteger(count, 0, kFlyingCountLimit), x, y, z, speed);
        return;
      }
      case 2:
      case 3: {
        int value = 0;
        if (!line.Integer(')', value)) return;
        if (k == 2)
          sink.Lightning(value);
        else
          sink.Rainy(value);
        return;
      }
      default: {
        int r = 0, g = 0, b = 0;
        if (!line.Integer(',', r) || !line.Integer(',', g) || !line.Integer(')', b)) return;
        sink.SkyColour(BoundedInteger(r, 0, kColourLimit), BoundedInteger(g, 0, kColourLimit),
                       BoundedInteger(b, 0, kColourLimit));
        return;
      }
    }
  });
}

namespace {

// Makes the islands and flying mesh groups of one theme descriptor on an islands screen.
class IslandMaker : public ThemeDescriptorSink {
 public:
  // The name must not be null. It, the park and the sign texts are kept as pointers, so the
  // caller's data has to last as long as the maker. A negative index leaves the island numbers to
  // the descriptor.
  IslandMaker(CLBScreenComponentIslands& screen, const char* name, const CFSOnlinePark* park, int index,
              const char16_t* signA, const char16_t* signB)
      : screen_(screen), name_(name), park_(park), index_(index), signA_(signA), signB_(signB) {}

  void Island(int index, const std::string& file, const std::string& islandMesh, const std::string& gateMesh,
              const std::u16string& displayName, float heading, float height) override {
    if (index_ >= 0) index = index_;
    const CLBLobbyGlobals* globals = gLobby ? gLobby->mGlobals : nullptr;
    // Stays at 0, 0 when there are no lobby globals to give the place.
    float x = 0, z = 0;
    int ring = -1;
    if (gModBkwIslands) {
      for (int i = 0; i < 3; ++i)
        if (SameAsciiNoCase(name_, kvl::kBkwIslandWorlds[i])) ring = i;
    }
    // Ring worlds take fixed places, whatever index the file or the caller gave: arabian becomes 4
    // at (350, 930), water 5 at (550, 930) and science 6 at (750, 930).
    if (ring >= 0) {
      index = 4 + ring;
      x = kvl::kBkwRingTwoPlaces[ring].x;
      z = kvl::kBkwRingTwoPlaces[ring].z;
    } else if (index < 0 || index >= kLobbyIslandPlaces) {
      KellsUtilities::UDebug("lobby: island %d of \"%s\" is outside the ten places; skipped", index, name_);
      return;
    } else if (globals) {
      x = globals->mIslandX[index];
      z = globals->mIslandZ[index];
    }
    // The island registers itself with the screen.
    auto* island = new CLBIsland(&screen_, index, name_, LobbyGamePath(file).c_str(), islandMesh.c_str(),
                                 gateMesh.c_str(), heading, s3DPoint{x, height, z}, displayName.c_str(), park_, signA_,
                                 signB_);
    island->Show();
  }
  void FlyingMesh(const std::string& file, const std::string& mesh, int count, float sizeX, float sizeY, float sizeZ,
                  float speed) override {
    const CLBIsland* last = screen_.LastIsland();
    // Without the flying mesh system no group is made, since the system's list is what owns and
    // ticks it.
    if (!last || !gLobbyFlyingMeshes) return;
    const s3DPoint centre{last->mPosition.x, last->mPosition.y + 50, last->mPosition.z};
    // The last argument is compared with a squared distance, so 500 means that a flyer picks a new
    // target within about 22.4 units.
    auto* group = new CLBFlyingMeshGroup(count, LobbyGamePath(file).c_str(), mesh.c_str(), centre,
                                         s3DPoint{sizeX, sizeY, sizeZ}, speed, 500.0f);
    // Marks the group as shown while it is still empty, so the flyers that Tick makes later appear
    // as they are made.
    group->Show();
  }
  void Lightning(int mask) override {
    // With no island on the screen yet the line has no effect.
    if (CLBIsland* last = screen_.LastIsland()) last->mLightning = mask;
  }
  void Rainy(int rain) override {
    if (CLBIsland* last = screen_.LastIsland()) last->mRainy = rain;
  }
  void SkyColour(int red, int green, int blue) override {
    CLBIsland* last = screen_.LastIsland();
    if (!last) return;
    // The channel is stored times 65536, so 255 becomes 16711680, the same scale as the globe's
    // kSkyTarget.
    last->mSkyColour[0] = static_cast<int32_t>(static_cast<uint32_t>(red) << 16);
    last->mSkyColour[1] = static_cast<int32_t>(static_cast<uint32_t>(green) << 16);
    last->mSkyColour[2] = static_cast<int32_t>(static_cast<uint32_t>(blue) << 16);
  }

 private:
  CLBScreenComponentIslands& screen_;
  const char* name_;
  const CFSOnlinePark* park_;
  int index_;
  const char16_t* signA_;
  const char16_t* signB_;
};

}  // namespace

// Adds to the islands already on the screen and clears none itself. The name water reads
// data:lobby:water.txt; a null name or an unreadable file makes no islands.
void CLBScreenComponentIslands::ParseThemeDescriptor(const char* name, const CFSOnlinePark* park, int index,
                                                     const char16_t* signA, const char16_t* signB) {
  if (!name) return;
  const std::string path = std::string(gLobbyFolder) + name + ".txt";
  std::string text;
  if (!ReadLobbyFile(path.c_str(), text)) {
    KellsUtilities::UDebug("lobby: no theme descriptor \"%s\"; no islands for it", path.c_str());
    return;
  }
  IslandMaker maker(*this, name, park, index, signA, signB);
  ParseThemeDescriptorText(text.data(), text.size(), maker);
}

void __sinit_lobby_parser_cpp() {
  // The lobby's folder and descriptor names are constants here.
}
