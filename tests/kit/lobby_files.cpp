/*
 * Builds the lobby's descriptors as lists of text lines and puts them into a GameData with the
 * models, sea and sounds that go with them. Each keyword method formats one line and passes it to
 * Line, so the text keeps the order of the calls and a repeated keyword appears twice. Text joins
 * the lines only when AddLobby or a test asks for it, which lets one descriptor be written with
 * either line ending. The names inside a descriptor are not checked against the files AddLobby
 * writes.
 */
#include "tests/kit/lobby_files.h"

#include <cstdio>

#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"

namespace kvl::kit {

namespace {

// Four significant digits, and a whole number gets ".0" so that it still reads as a decimal: 60
// gives "60.0", 0.01 stays "0.01".
std::string Decimal(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  std::string out = text;
  // An exponent already marks the number, so 10000 stays "1e+04"; the 'n' keeps "nan" and "inf"
  // free of a suffix.
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

// Nothing is escaped: a backslash in a path goes out single, and a quote inside the text would end
// the string early.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The last line gets its ending too, and an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& lines, bool crlf) {
  std::string out;
  for (const std::string& line : lines) out += line + (crlf ? "\r\n" : "\n");
  return out;
}

}  // namespace

LobbyDescriptor& LobbyDescriptor::Value(const std::string& keyword, float value) {
  return Line(keyword + "(" + Decimal(value) + ")");
}

LobbyDescriptor& LobbyDescriptor::Place(int index, float x, float z) {
  return Line("ISLANDCAMERAPOSITION(" + std::to_string(index) + ", " + Decimal(x) + ", " + Decimal(z) + ")");
}

LobbyDescriptor& LobbyDescriptor::Line(const std::string& line) {
  lines.push_back(line);
  return *this;
}

std::string LobbyDescriptor::Text(bool crlf) const { return Joined(lines, crlf); }

LobbyDescriptor StandardLobby() {
  LobbyDescriptor d;
  d.Line("// the islands screens' camera");
  d.Value("ISLANDFOV", 60).Value("SPINSPEED", 0.01f).Value("SPINRADIUS", 40).Value("VERTICALOFFSET", 12);
  d.Value("GLOBERADIUSOUT", 90).Value("GLOBERADIUSIN", 60);
  // The places run from x 0 to x 900.
  for (int i = 0; i < 10; ++i) d.Place(i, 100.0f * static_cast<float>(i), 500);
  return d;
}

ThemeDescriptor& ThemeDescriptor::Island(int index, const std::string& file, const std::string& islandMesh,
                                         const std::string& gateMesh, const std::string& displayName, float heading,
                                         float height) {
  return Line("ISLAND(" + std::to_string(index) + ", " + Quoted(file) + ", " + Quoted(islandMesh) + ", " +
              Quoted(gateMesh) + ", " + Quoted(displayName) + ", " + Decimal(heading) + ", " + Decimal(height) + ")");
}

ThemeDescriptor& ThemeDescriptor::FlyingMesh(const std::string& file, const std::string& mesh, int count,
                                             float sizeX, float sizeY, float sizeZ, float speed) {
  return Line("FLYINGMESH(" + Quoted(file) + ", " + Quoted(mesh) + ", " + std::to_string(count) + ", " +
              Decimal(sizeX) + ", " + Decimal(sizeY) + ", " + Decimal(sizeZ) + ", " + Decimal(speed) + ")");
}

ThemeDescriptor& ThemeDescriptor::Lightning(int mask) { return Line("LIGHTNING(" + std::to_string(mask) + ")"); }
ThemeDescriptor& ThemeDescriptor::Rainy(int rain) { return Line("RAINY(" + std::to_string(rain) + ")"); }

// The only multi-value line here with bare commas between its numbers: (10,20,30).
ThemeDescriptor& ThemeDescriptor::SkyColour(int red, int green, int blue) {
  return Line("SKYCOLOUR(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")");
}

ThemeDescriptor& ThemeDescriptor::Line(const std::string& line) {
  lines.push_back(line);
  return *this;
}

std::string ThemeDescriptor::Text(bool crlf) const { return Joined(lines, crlf); }

Rgba KitSeaColour() { return {200, 70, 40, 255}; }

Mesh LobbyModel(const std::string& name) {
  Mesh mesh(name);
  const uint16_t skin = mesh.Texture({"lobby.tga"});
  // The last two corners coincide at (1, 1, 0), so the quad covers a single triangle.
  mesh.Node(name).Quad(name, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, skin);
  return mesh;
}

void AddLobby(GameData& data, const LobbyDescriptor& lobby,
              const std::vector<std::pair<std::string, ThemeDescriptor>>& themes, bool crlf) {
  data.Put("data:lobby:lobby.txt", lobby.Text(crlf));
  for (const char* mesh : {"globe", "hpin", "wendmoor"}) data.Model(std::string("data:lobby:globe:") + mesh + ".md2", LobbyModel(mesh));
  for (const auto& [theme, descriptor] : themes) {
    data.Put("data:lobby:" + theme + ".txt", descriptor.Text(crlf));
    // The theme name is both folder and file prefix: "jungle" gives
    // data:lobby:jungle:jungle_isle.md2, holding a mesh named jungle_isle.
    for (const char* part : {"_isle", "_gate"})
      data.Model("data:lobby:" + theme + ":" + theme + part + ".md2", LobbyModel(theme + part));
  }
  // The sea lies under every island place and the cameras circling them.
  Terrain sea;
  // 128 quads of 10 make a side of 1280.
  sea.across = sea.down = 128;
  sea.quadSize = 10;
  Mesh base("base");
  base.Texture({"sea.tga"});
  // Marked as a level's terrain and without a ground node: the engine draws it from the grid.
  base.HeaderFlags(0x2).Node("base").Land(sea, false);
  data.Model("data:lobby:Terrain:base.md2", base);
  // Sixteen pixels fill the 4 x 4 picture, and the file name must stay the one given to Texture
  // above.
  data.Put("data:lobby:Terrain:textures:sea.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, KitSeaColour())));
  // The lobby's own effects (its thunder, its keys' sound) in the global sounds, where the game's
  // "GlobalSounds" resource looks, over a bank of four samples of their own.
  const MapBank bank{"lobbyglobal"};
  SoundBank samples;
  for (uint32_t i = 0; i < 4; ++i) samples.Add(PcmSample(22050, 8, false, 200 + i));
  // The file name and the bank map below both come from the same MapBank; naming them apart would
  // leave the map pointing at no file.
  data.Put("data:global:sound:" + BankFileName(bank.text), samples.Bytes());
  data.Put("data:global:sound:cat_globallobbysfxBANK.map", BankMapBytes({bank}));
  data.Put("data:global:sound:cat_globallobbysfxSFX.map", EventKindsMap().Bytes());
}

void AddIslandSounds(GameData& data, const std::string& theme) {
  const std::string folder = "data:levels:" + theme + ":sound:";
  const MapBank bank{"lobbyisle"};
  SoundBank samples;
  // The last argument runs from 100 to 103 here and from 200 to 203 in AddLobby, so the two banks
  // are built from different values.
  for (uint32_t i = 0; i < 4; ++i) samples.Add(PcmSample(22050, 8, false, 100 + i));
  data.Put(folder + BankFileName(bank.text), samples.Bytes());
  // Both categories name the same bank, so its file is written once and only the two maps are
  // written for each.
  for (const char* category : {"cat_locallobbysfx", "cat_locallobbymusic"}) {
    data.Put(folder + category + "BANK.map", BankMapBytes({bank}));
    data.Put(folder + category + "SFX.map", EventKindsMap().Bytes());
  }
}

}  // namespace kvl::kit
