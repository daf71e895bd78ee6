/*
 * Fills a copy held in memory with what a world needs beyond its islands: settings, item wads,
 * terrain, rocks, sounds and plain files. BkwWorldRest does this for one world, handing out item
 * ids from one running counter and extending wads that are already there through AddToWad, which
 * reads, appends and rebuilds. The islands' files therefore have to go in first, as
 * BkwConvertibleCopy does. WorldNumber admits the three kit worlds and throws for others, and the
 * ids derive from it.
 */
#include "tests/kit/bkw_world_copy.h"

#include <stdexcept>

#include "assets/bkw_copy/bkw_wad.h"
#include "tests/kit/bkw_banks.h"
#include "tests/kit/bkw_boats.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/bkw_sounds.h"
#include "tests/kit/bkw_sprites.h"
#include "tests/kit/models.h"
#include "tests/kit/sound_banks.h"
#include "tests/kit/sound_maps.h"

namespace kvl::kit {
namespace {

using Members = std::vector<assets::BkwWadMember>;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

int WorldNumber(const std::string& world) {
  if (world == "arabian") return 0;
  if (world == "water") return 1;
  if (world == "science") return 2;
  throw std::invalid_argument("no kit world " + world);
}

// The file at path, or none.
BkwCopyFile* Find(BkwCopy& copy, const std::string& path) {
  // Paths match exactly, letter case included. The pointer reaches into copy.files, so use it
  // before adding another file.
  for (BkwCopyFile& file : copy.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

// Adds members to the wad at path (made when absent).
void AddToWad(BkwCopy& copy, const std::string& path, const Members& more) {
  // Old members are read first so that they survive the rebuild. New ones are appended without
  // looking for the same name, so adding a name twice leaves two members.
  Members members;
  BkwCopyFile* file = Find(copy, path);
  if (file != nullptr) {
    std::string error;
    if (!assets::ReadBkwWad(Bytes(file->bytes), members, error)) throw std::runtime_error(path + ": " + error);
  }
  members.insert(members.end(), more.begin(), more.end());
  const std::string bytes = Text(assets::BuildBkwWad(members));
  if (file != nullptr) {
    file->bytes = bytes;
  } else {
    copy.File(path, bytes);
  }
}

// A 32-bit TGA of one opaque pixel.
std::vector<uint8_t> Pixel(uint8_t red) {
  // 18 header bytes and 4 pixel bytes. The pixel is stored blue, green, red, alpha from byte 18,
  // which puts red at 20 and alpha at 21.
  std::vector<uint8_t> b(22, 0);
  b[2] = 2;
  b[12] = b[14] = 1;
  b[16] = 32;
  b[20] = red;
  b[21] = 255;
  return b;
}

// side must be the one given to BkwBaseMap, since the land and its height field lie in the same
// wad; the texture name matches that wad's "textures/grass.tga".
std::vector<uint8_t> TerrainBase(int side) {
  Terrain land;
  land.across = land.down = uint32_t(side);
  Mesh mesh("base");
  mesh.Texture({"grass.tga"});
  mesh.Node("Base");
  mesh.Land(land, false).HeaderFlags(2);
  return mesh.Bytes();
}

// A rock over two cells of the land, the first at (2, 2) and sunk in a pit when asked.
std::vector<uint8_t> RockWad(int n, bool sunk) {
  // The rocks stand three to a row, two cells apart both ways, so their two-cell shapes do not
  // overlap: rock 1 is at (4, 2), rock 3 at (2, 4), rock 4 at (4, 4).
  BkwKitObstacle rock;
  rock.stem = "rock" + std::to_string(n);
  rock.settings.offX = 2 + 2 * (n % 3);
  rock.settings.offY = 2 + 2 * (n / 3);
  rock.settings.shape = {"XX"};
  const float x = float(rock.settings.offX), z = float(rock.settings.offY);
  Mesh mesh(rock.stem);
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node(rock.stem);
  // The box is 2 high, so a sunk rock reaches from -3 to -1 and stays below the height 0 where the
  // others stand.
  const float low = sunk ? -3 : 0;
  mesh.Node("body", rock.stem).Box("body", {x, low, z}, {x + 2, low + 2, z + 1}, 1, t);
  rock.mesh = mesh.Bytes();
  rock.textures = {{"textures/rock.tga", Pixel(200)}};
  return BkwObstacleWad(rock);
}

std::string ItemWad(const std::string& name, int id, const std::string& extra) {
  return BkwItemWad(name, BkwItemSam(name, id, extra));
}

// Tune i has i frames, giving 104, 208 and 312 bytes. The park music map names samples 1 to 3, so
// the bank needs all three.
std::vector<uint8_t> ParkMusicBank() {
  SoundBank bank;
  for (int i = 1; i <= 3; ++i) bank.Add(BkwMusicSample("tune" + std::to_string(i), i));
  return bank.Bytes();
}

}  // namespace

// Each world has 100 ids, and 2000, 2100 and 2200 are the gates. A world uses 8 fixed items, the
// extra rides and perhaps the boats, so 90 extra rides with the boats end at 2099, the last id
// before the next gate.
int BkwKitGateId(const std::string& world) { return 2000 + 100 * WorldNumber(world); }
int BkwKitFirstItemId(const std::string& world) { return BkwKitGateId(world) + 1; }

std::vector<uint8_t> BkwAmbientMap() {
  MapSound sound;
  sound.volumeLow = sound.volumeHigh = 100;
  sound.samples.push_back({1, 65535, 500, 1});
  sound.branches.push_back({1, 0, 100});
  SfxMap map;
  map.records.push_back({0, {MapEvent{224, 1, 0, 0, {sound, sound}}}});
  return map.Bytes();
}

// Asks for the gate id before adding anything, so an unknown world throws with the copy unchanged.
// data is joined as it stands and needs its closing slash.
BkwCopy& BkwWorldRest(BkwCopy& copy, const std::string& world, const BkwWorldRestSpec& spec,
                      const std::string& data) {
  const std::string folder = data + "levels/" + world + "/";
  const int gate = BkwKitGateId(world);
  int id = BkwKitFirstItemId(world);

  // The gate id here has to equal the one in "Gates.sam" below.
  copy.File(folder + "global.sam", "# " + world + "\r\nParkName.GateObjectId " + std::to_string(gate) +
                                       "\r\nStaffPoolInfo.Handymen 4\r\nParkInfo.AvailableFromStart 1\r\n"
                                       "Keys.CostToEnter 9\r\n");
  // The world's settings name its ticket booths and its heat wave.
  if (BkwCopyFile* standard = Find(copy, folder + "Standard.sam"))
    standard->bytes += "TicketBooth[0].PosX 40\r\nTicketBooth[0].PosY 41\r\nWeatherEffects.QualityForHeatWaveLow 5\r\n";
  copy.File(folder + "Hoardings.sam", "HoardingClicks[0].X 10\r\nHoardingClicks[0].Y 12\r\n");
  copy.File(folder + "EndHoardings.sam", "HoardingClicks[0].X 20\r\nHoardingClicks[0].Y 22\r\n");

  // The park gate: the islands' gate wad when there is one, with its settings.
  AddToWad(copy, folder + "Features/Gates.wad",
           {{"Gates.sam", Bytes(BkwItemSam("Gates", gate, "Info.WhichUIType 2\r\n"))}});

  // An item in every item folder, and the folders' own settings files.
  copy.File(folder + "rides/Rides.sam", "Info.WhichUIType 0\r\n");
  copy.File(folder + "rides/Twister.wad",
            ItemWad("Twister", id++, "UsageInfo.InitPricePerUse 2\r\nUsageInfo.GoldenTicketCost 2\r\n"));
  // These take their ids between Twister and Kebab: with two extra rides Kebab moves from 2002 to
  // 2004 in the arabian world.
  for (int n = 1; n <= spec.extraRides; ++n)
    copy.File(folder + "rides/Ride" + std::to_string(n) + ".wad", ItemWad("Ride" + std::to_string(n), id++, ""));
  copy.File(folder + "rides/online_rides.sam", "Info.WhichUIType 0\r\n");
  copy.File(folder + "rides/readme.txt", "not an item\r\n");
  copy.File(folder + "shops/Shops.sam", "Info.WhichUIType 1\r\nUsageInfo.RipOffOK 80\r\nInfo.IsChoosable 0\r\n");
  copy.File(folder + "shops/Kebab.wad", ItemWad("Kebab", id++, ""));
  copy.File(folder + "shops/Brolly.wad", ItemWad("Brolly", id++, "UsageInfo.AppearanceEffect 3\r\n"));
  copy.File(folder + "sideshow/Sideshow.sam", "Info.WhichUIType 2\r\n");
  copy.File(folder + "sideshow/Darts.wad", ItemWad("Darts", id++, ""));
  copy.File(folder + "Features/Features.sam", "Info.WhichUIType 2\r\n");
  copy.File(folder + "Features/Statue.wad", ItemWad("Statue", id++, "Info.IsOutsideFeature 1\r\n"));
  copy.File(folder + "upgrades/Paint.wad", ItemWad("Paint", id++, ""));
  copy.File(folder + "facilities/Facilities.sam", "Info.WhichUIType 2\r\n");
  copy.File(folder + "facilities/FToilet.wad", ItemWad("FToilet", id++, ""));
  copy.File(folder + "facilities/Bench.wad", ItemWad("Bench", id++, ""));

  // The terrain with its height field, and the rocks to bake into it.
  std::string world0 = world;
  // The three accepted names start with a small letter, so this gives "Arabian", "Water" or
  // "Science".
  world0[0] = char(world0[0] - 'a' + 'A');
  AddToWad(copy, folder + "terrain.wad",
           {{"base.md2", TerrainBase(spec.terrainSide)},
            {"base.map", BkwBaseMap(uint32_t(spec.terrainSide), uint32_t(spec.terrainSide))},
            {"textures/grass.tga", Pixel(20)},
            {"textures/qickload.txt", Bytes("grass.tga")},
            {world0 + ".tct", Bytes("grass.tga\r\n")}});
  if (Find(copy, folder + "sharetex.wad") == nullptr)
    copy.File(folder + "sharetex.wad", Text(assets::BuildBkwWad({{"textures/path.tga", Pixel(90)}})));
  // Only rock 0 is ever sunk, so lakeWater does nothing when there are no obstacles.
  for (int n = 0; n < spec.obstacles; ++n)
    copy.File(folder + "obstacles/rock" + std::to_string(n) + ".wad", Text(RockWad(n, n == 0 && spec.lakeWater)));
  // The boats draw their id last, so switching them on changes no other item's id.
  if (spec.lakeRide) {
    copy.File(folder + "rides/Boats.wad",
              BkwItemWad("Boats", BkwItemSam("Boats", id++, "Bumper.BumperType -11\r\n"),
                         {{"bumper.sam", BkwBumperSam({{25, 25, 5}}, {{22, 22}})},
                          {"boat.md2", Text(BkwBoat().Bytes())}}));
  }

  copy.File(folder + "2dmap.tga", Text(Pixel(1)));
  copy.File(folder + "scape.omp", "scape of " + world + "\r\n");
  copy.File(folder + "hoardings.map", "hoardings of " + world + "\r\n");
  if (spec.sounds) {
    copy.File(folder + "sky/Sky.md2", "sky of " + world);
    copy.File(folder + "sky/textures/Clouds.tga", Text(Pixel(2)));
    copy.File(folder + "sound/cat_AmbientSFX.map", Text(BkwAmbientMap()));
    copy.File(folder + "music/cat_musicSFX.map",
              Text(BkwMusicMap({{{1, 20000}, {2, 20050}, {3, 21000}}}).Bytes()));
    copy.File(folder + "music/MusicHD.sdt", Text(ParkMusicBank()));
  }
  copy.File(folder + "speech/hello.wav", "RIFF");
  copy.File(folder + "online_standard.sam", "# online\r\n");
  return copy;
}

// This file lies directly under levels, apart from a world's own "Standard.sam".
BkwCopy& BkwCopyStandard(BkwCopy& copy, const std::string& data) {
  return copy.File(data + "levels/standard.sam",
                   "PeepInfo.WeatherModifierFrequency 7\r\n"
                   "PeepInfo.StartingCashVarPc 10\r\n"
                   "PeepInfo.ExitLevel 3\r\n"
                   "PeepTypes[0].Speed 1.0\r\n"
                   "PeepHappinessWeatherEffects[0].Heatwave 2\r\n"
                   "LitterBin.Capacity 20\r\n"
                   "LitterBin.DirtyLevel 15\r\n");
}

// One spec serves all three worlds, so a lake or extra rides appear in each of them.
BkwCopy BkwConvertibleCopy(const BkwWorldRestSpec& spec) {
  BkwCopy copy = BkwIslandCopy();
  for (const char* world : {"arabian", "water", "science"}) BkwWorldRest(copy, world, spec);
  BkwCopyStandard(copy);
  copy.File("Data/esprites.wad", Text(assets::BuildBkwWad(BkwCopyEsprites())));
  return copy;
}

}  // namespace kvl::kit
