#include "tests/kit/park_items.h"

#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/sprites/particles.h"
#include "tests/kit/coaster_sam.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/kart_looks.h"
#include "tests/kit/models.h"
#include "tests/kit/particle_files.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/rse_assembler.h"
#include "tests/kit/sound_maps.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/tour_ride_items.h"
#include "tests/kit/track_bridges.h"
#include "tests/kit/track_ride_items.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::kit {

namespace {

std::vector<uint8_t> Script(const std::string& source) {
  std::string error;
  const RseFile file = AssembleRse(source, &error);
  if (file.code.empty()) throw std::logic_error("park script: " + error);
  return file.Bytes();
}

// An attraction that seats visitors, runs for its duration once full or after a short wait, and
// lets its riders off one at a time. Asked to break down, it does so once nobody is on board: it
// plays the breakdown for a second before it reports it, shows it until a mechanic starts on it,
// then plays its two-second fix. Variables as
// the game shares them: 0 admission, 1 exit, 2 capacity, 3 duration (seconds), 4 breakdown asked
// for, 5 on board, 7 breakdown or fix showing, 9 running; 10 counts slices waited, 11 and 12 are
// scratch.
const char* const kAttractionScript = R"(.vars 16
.limbo 32
top:
  TEST v4
  BRANCH_Z @open
  TEST v5
  BRANCH_Z @broken
open:
  TEST v0
  BRANCH_Z @boarded
  LIMBO v0, 0
  COPY v0, 0
  ADD v5, 1
  COPY v10, 0
boarded:
  TEST v5
  BRANCH_Z @slice
  CMP v5, v2
  BRANCH_PV @run
  BRANCH_Z @run
  ADD v10, 1
  CMP v10, 12
  BRANCH_NV @slice
run:
  COPY v9, 1
  MULT v11, v3, 1000
  WAIT v11
  COPY v9, 0
unload:
  UNLIMBO v12
  TEST v12
  BRANCH_Z @unloaded
  COPY v1, v12
  SUB v5, v5, 1
off:
  ENDSLICE
  TEST v1
  BRANCH_NZ @off
  BRANCH @unload
unloaded:
  COPY v10, 0
slice:
  ENDSLICE
  BRANCH @top
broken:
  WAIT 1000
  COPY v7, 1
down:
  ENDSLICE
  TEST v4
  BRANCH_NZ @down
  WAIT 2000
  COPY v7, 0
  BRANCH @top
)";

// The Twister's script: the attraction's (breakdowns included), with its main animation looping from
// the start, and its whistle and puffs started at the ride's middle as each run begins.
std::string TwisterScript() {
  std::string script = kAttractionScript;
  script.insert(script.find("top:\n"), "  LOOPANIM 5, 0\n");
  script.insert(script.find("run:\n") + 5, "  EVENT 3, -1, " + std::to_string(kTwisterRunSound) + "\n  EVENT 1, -1, " +
                                                std::to_string(kTwisterRunEffect) + "\n");
  return script;
}

// A coaster: admitted visitors join the station queue while it has room, riders coming back get off
// one at a time; the player's open switch (variable 6) opens and closes the coaster. Its sound
// script gives the trains' sound events.
const char* const kCoasterScript = R"(.vars 16
  SPAWNSOUND "Loopersnd.rse"
  COAST 8, 0
top:
  COAST 5, v6
  COAST 6, v2
  TEST v0
  BRANCH_Z @back
  COAST 2, v12
  TEST v12
  BRANCH_Z @back
  COAST 1, v0
  COPY v0, 0
  ADD v5, 1
back:
  TEST v1
  BRANCH_NZ @slice
  COAST 3, v12
  TEST v12
  BRANCH_Z @slice
  COPY v1, v12
  SUB v5, v5, 1
slice:
  ENDSLICE
  BRANCH @top
)";

// A kart race: each admitted visitor gets a kart; the race begins once full or after a short wait,
// and the drivers get off one at a time as their karts come home. Between races the ride follows
// the player's open switch (variable 6) and its track: laying track closes the track ride, so it is
// opened again once the track is whole (opening an open ride changes nothing), and a visitor is
// only taken while the ride can seat them.
const char* const kKartScript = R"(.vars 16
top:
  TEST v9
  BRANCH_NZ @admit
  TEST v5
  BRANCH_NZ @admit
  TEST v6
  BRANCH_NZ @shut
  BUMP 5, 0
  BRANCH_Z @shut
  BUMP 7, 0
admit:
  TEST v0
  BRANCH_Z @waiting
  BUMP 1, v0
  BRANCH_Z @waiting
  COPY v0, 0
  ADD v5, 1
  BUMP 4, 0
  COPY v10, 0
waiting:
  TEST v9
  BRANCH_NZ @racing
  TEST v5
  BRANCH_Z @slice
  CMP v5, v2
  BRANCH_PV @go
  BRANCH_Z @go
  ADD v10, 1
  CMP v10, 12
  BRANCH_NV @slice
go:
  BUMP 3, 0
  COPY v9, 1
racing:
  TEST v1
  BRANCH_NZ @slice
  BUMP 2, v12
  TEST v12
  BRANCH_Z @done
  COPY v1, v12
  SUB v5, v5, 1
  BRANCH @slice
done:
  TEST v5
  BRANCH_NZ @slice
  COPY v9, 0
  COPY v10, 0
slice:
  ENDSLICE
  BRANCH @top
shut:
  BUMP 6, 0
  BRANCH @slice
)";

// The coaster's sound script: its variables are the events of the rides' sound category that a
// running train plays, 0 its rattle and 1 its run noise.
const char* const kCoasterSoundScript = R"(.vars 16
  COPY v0, 1
  COPY v1, 2
top:
  WAIT 1000
  BRANCH @top
)";

// The park gates follow their command: open (1) shows open, anything else shut.
const char* const kGatesScript = R"(.vars 16
top:
  CMP v0, 1
  BRANCH_Z @open
  COPY v1, 0
  BRANCH @slice
open:
  COPY v1, 1
slice:
  ENDSLICE
  BRANCH @top
)";

// The bus: made or called (variable 0) it drives in (status 1), crosses (3) and stands at the stop
// (2); called again there it boards and leaves (4) and is gone (6), which the game clears to 0.
const char* const kBusScript = R"(.vars 16
top:
  CMP v0, 1
  BRANCH_NZ @status
  COPY v0, 0
  CMP v1, 2
  BRANCH_Z @leave
  TEST v1
  BRANCH_NZ @status
  COPY v1, 1
status:
  CMP v1, 1
  BRANCH_Z @arrive
  BRANCH @slice
arrive:
  WAIT 3000
  COPY v1, 3
  WAIT 1500
  COPY v1, 2
  BRANCH @slice
leave:
  COPY v1, 4
  WAIT 10000
  COPY v1, 6
slice:
  ENDSLICE
  BRANCH @top
)";

// Upgrade rows for levels 0 to 2.
void Upgrades(SamText& s, int cost, int speed, int capacity, int duration) {
  for (uint32_t n = 0; n < 3; ++n)
    s.Row("Upgrades", n,
          {{"CostOfUpgrade", std::to_string(cost)}, {"InitSpeed", std::to_string(speed)},
           {"InitCapacity", std::to_string(capacity)}, {"InitDuration", std::to_string(duration)},
           {"QueueWaitTimeConstant", "10"}, {"WearRate", "1"}});
}

struct Attraction {
  const char* list;
  const char* name;
  ParkType id;
  RideTypeSam type;
  PlacementType place;
  std::vector<std::pair<std::string, int32_t>> extra{};  // "Group.Field", value
  std::string supplemental{};  // the name of a car mesh
  int cost = 1000, speed = 10, capacity = 4, duration = 5;
  std::optional<Mesh> model{};
  std::map<std::string, std::vector<uint8_t>> animations{};  // by slot letter, as RideItem's
  std::string script = kAttractionScript;
};

// The fence a closed or broken attraction raises round its footprint: every outer side of the
// footprint's cells, in the fence map's symbols (a side's bit: 1 the first row's far side, 16 the
// last row's, 64 the first column's, 4 the last column's).
std::vector<std::string> FenceOutline(const std::vector<std::string>& shape) {
  static const std::pair<int, char> kSymbols[] = {{0, '.'},  {1, '^'},  {16, '_'}, {64, '['}, {4, ']'},  {20, 'J'},
                                                  {65, 'F'}, {5, '7'},  {80, 'L'}, {17, '='}, {68, 'H'}, {81, 'C'},
                                                  {84, 'U'}, {69, 'n'}, {21, '3'}, {85, 'O'}};
  std::vector<std::string> rows;
  for (size_t r = 0; r < shape.size(); ++r) {
    std::string row;
    const size_t width = shape[r].size();
    for (size_t c = 0; c < width; ++c) {
      const int sides = (r == 0 ? 1 : 0) | (r + 1 == shape.size() ? 16 : 0) | (c == 0 ? 64 : 0) | (c + 1 == width ? 4 : 0);
      for (const auto& [bits, symbol] : kSymbols)
        if (bits == sides) row += symbol;
    }
    rows.push_back(row);
  }
  return rows;
}

int32_t PriceOf(ParkType type) {
  for (const ParkPrice& p : kParkPrices)
    if (p.type == type) return p.price;
  return 0;
}

void Add(GameData& data, const Attraction& a, const std::string& world = "jungle") {
  RideItem item;
  item.entry = a.name;
  item.sam = [&a](SamText& s) {
    // One field a statement: the groups hold more fields than a line may name.
    for (const auto& [field, value] : a.type.info) s.Line("Info", {}, {{field, value}});
    for (const auto& [field, value] : a.type.usage) s.Line("UsageInfo", {}, {{field, value}});
    s.Set("Info.Id", a.id);
    s.Set("Info.Name", a.name);
    s.Set("Info.MapOffsetX", a.place.mapOffsetX);
    s.Set("Info.MapOffsetY", a.place.mapOffsetY);
    s.Set("Info.HasQueue", a.place.hasQueue);
    s.Set("Info.OverwritePriority", a.place.overwritePriority);
    s.Set("Bumper.WhichTrackType", a.place.whichTrackType);
    static const char* kAdjust[8] = {"NorthXAdjust", "NorthYAdjust", "EastXAdjust", "EastYAdjust",
                                     "SouthXAdjust", "SouthYAdjust", "WestXAdjust", "WestYAdjust"};
    for (int i = 0; i < 8; ++i) s.Set(std::string("Bumper.") + kAdjust[i], a.place.adjust[i]);
    if (const int32_t price = PriceOf(a.id)) s.Set("UsageInfo.InitPricePerUse", price);
    for (const auto& [key, value] : a.extra) s.Set(key, value);
    if (!a.supplemental.empty()) s.Row("SupplementalMeshes", 0, {{"FileName", SamText::Quoted(a.supplemental)}});
    Upgrades(s, a.cost, a.speed, a.capacity, a.duration);
    s.Map("Info.Shape", a.place.shape);
    s.Map("Info.Hoarding", FenceOutline(a.place.shape));
  };
  // The type's name, and the two halves of the name a built one wears on its sign and in panels.
  const std::u16string name(a.name, a.name + std::char_traits<char>::length(a.name));
  item.text = RideText(u"NAME\r\n" + name + u"\r\nSIGNA\r\nThe\r\nSIGNB\r\n" + name + u"\r\n");
  item.model = a.model ? *a.model : Mesh(a.name);
  if (!a.model) {
    Mesh box(a.name);
    const uint16_t paint = box.Texture({"paint.tga"});
    const float w = static_cast<float>(a.place.shape.empty() ? 1 : a.place.shape[0].size()) * 10;
    const float d = static_cast<float>(a.place.shape.size()) * 10;
    // The body under a bare root: a fence is raised round the outline of the model's first node
    // below the root.
    box.Node(a.name).Node("body", a.name).Box("body", {0, 0, 0}, {w, 3, d}, 1, paint);
    item.model = box;
  }
  for (const auto& [slot, bytes] : a.animations) item.animations[slot] = bytes;
  item.files[std::string(a.name) + ".rse"] = Script(a.script);
  AddRideItem(data, "data:levels:" + world + ":" + a.list, item);
}

// Written values of a field list (numbers as they stand).
void Usage(RideTypeSam& t, const VisitorUsage& u) { u.AddTo(t); }

// The coaster's station: control nodes 1 to 3 give its pylons. They stand along the row behind the
// entrance and exit; the end ones on the cells beside the footprint that its '<' and '>' cells give
// the station's pylons, the middle one on the station.
Mesh StationModel(const char* name) {
  Mesh mesh(name);
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node(name).Box(name, {0, 0, 0}, {30, 2, 20}, 1, wood);
  for (uint32_t id = 1; id <= 3; ++id) mesh.Mini("control" + std::to_string(id), name, {20.0f * id - 25, 2, 5});
  mesh.FirstDataNode(1);
  for (uint32_t id = 1; id <= 3; ++id) {
    Embedded node;
    node.flags = 0x400010;
    node.identifier = id;
    mesh.AddEmbedded(node);
  }
  return mesh;
}

// The coaster's pylon: a post on its cell whose head the loft animation (the model's "L" file)
// raises straight up from kPylonHeadLow, the station's track height, to kPylonHeadHigh. The head
// carries the brace's data nodes over the cell's middle: the control node (identifier 1) the track
// runs through, the end node the pylon's heights are measured at (parameter 1: that first control
// is the fixed one), the track node, and the top node that a stacked brace stands on.
Mesh PylonModel(const char* name) {
  Mesh mesh(name);
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node(name).Box(name, {4.5f, 0, 4.5f}, {5.5f, 2, 5.5f}, 1, wood);
  mesh.Node("head", name, {5, kPylonHeadLow, 5}).Box("head", {-1, -1, -1}, {1, 0, 1}, 1, wood);
  for (const char* node : {"control1", "end", "track"}) mesh.Mini(node, "head");
  mesh.Mini("top", "head", {0, 2, 0});
  mesh.FirstDataNode(2);  // after the two geometry nodes
  for (const auto& [kind, identifier] : {std::pair{0x400000u, 1u}, {0x800000u, 1u}, {0x1000000u, 0u}, {0x100000u, 0u}}) {
    Embedded node;
    node.flags = kind | 0x10;
    node.identifier = identifier;
    mesh.AddEmbedded(node);
  }
  return mesh;
}

// The loft animation: the head (node 1) along a straight path from low to high over 30 frames.
std::vector<uint8_t> PylonLoftAnimation(const Mesh& pylon) {
  Animation loft;
  loft.lastFrame = 30;
  loft.shapes.push_back({{{5, kPylonHeadLow, 5}, {5, kPylonHeadHigh, 5}}, {{0, 0}, {30, 1}}, 0x8});
  NodeAnimation head;
  head.target = 1;
  head.shape = 0;
  loft.nodes.push_back(head);
  return AnimationFile(pylon, loft);
}

// The Twister: the plain box of a 3 x 3 ride with its top (node 2) standing on the roof, at the
// middle of its west side.
Mesh TwisterModel() {
  Mesh mesh("Twister");
  // The top's box stands round its node, so its texture coordinates run from -0.5 to 0.5: its
  // picture wraps (flags 0x30), or half of each side would read whatever lies beside it on a
  // shared texture page.
  const uint16_t paint = mesh.Texture({"paint.tga"}), top = mesh.Texture(TextureRecord{{"top.tga"}, 0x30});
  mesh.Node("Twister").Node("body", "Twister").Box("body", {0, 0, 0}, {30, 3, 30}, 1, paint);
  mesh.Node("top", "Twister", {6, 3, 15}).Box("top", {-4, 0, -4}, {4, 2, 4}, 8, top);
  return mesh;
}

// The Twister as the park has it: a seat for the player's camcorder (a camera node, identifier 1)
// rides on its sliding top, a little above it and looking along it, so a rider is carried from one
// side of the roof to the other and back.
Mesh RiddenTwisterModel() {
  Mesh twister = TwisterModel();
  twister.Mini("seat", "top", {0, 3, 0});
  // A mark under the seat: the engine keeps the world place only of a data node with nodes below it.
  twister.Mini("mark", "seat");
  twister.FirstDataNode(3);  // after the three geometry nodes
  Embedded seat;
  seat.flags = 0x1000 | 0x10;  // a camera node that keeps its world place
  seat.identifier = 1;
  twister.AddEmbedded(seat);
  return twister;
}

// The Twister wearing its name: its body takes the sign's first picture ("sign1.tga") and a low
// board along its north edge the second ("sign2.tga"); a block on the roof's north-east corner keeps
// "paint.tga". The top stays node 2, so its main animation moves it as it moves the plain one.
Mesh SignedTwisterModel() {
  Mesh mesh("Twister");
  const uint16_t paint = mesh.Texture({"paint.tga"}), top = mesh.Texture(TextureRecord{{"top.tga"}, 0x30});
  const uint16_t front = mesh.Texture({"sign1.tga"}), back = mesh.Texture({"sign2.tga"});
  // Each picture spans its box's widest side once: the made pictures do not wrap.
  mesh.Node("Twister").Node("body", "Twister").Box("body", {0, 0, 0}, {30, 3, 30}, 30, front);
  mesh.Node("top", "Twister", {6, 3, 15}).Box("top", {-4, 0, -4}, {4, 2, 4}, 8, top);
  mesh.Node("board", "Twister", {0, 3, 28}).Box("board", {0, 0, 0}, {20, 2, 1}, 20, back);
  mesh.Node("block", "Twister", {24, 3, 24}).Box("block", {0, 0, 0}, {6, 3, 6}, 6, paint);
  return mesh;
}

// Its main animation: the top along the roof to the middle of its east side and back, on a
// straight path.
std::vector<uint8_t> TwisterTopAnimation(const Mesh& twister) {
  Animation slide;
  slide.lastFrame = kTwisterTopFrames;
  const uint16_t half = kTwisterTopFrames / 2;
  slide.shapes.push_back({{{6, 3, 15}, {24, 3, 15}, {6, 3, 15}},
                          {{0, 0}, {half, 1}, {static_cast<uint16_t>(kTwisterTopFrames), 2}},
                          0x8});
  NodeAnimation node;
  node.target = 2;
  node.shape = 0;
  slide.nodes.push_back(node);
  return AnimationFile(twister, slide);
}

// The library file "Data:Particle:Kv2.plb": the empty library with the Twister's building effect,
// and the tags' sparkle when asked for.
std::string ParticleLibrary(bool tagSparkle = false) {
  ParLibrary lib = ParEmptyLibrary();
  ParEmitter& specks = lib.emitters[kTwisterBuildEffect];
  specks.life = 45;  // ticks of 31 ms
  specks.lifetime = 30;
  specks.maxParticles = 60;
  for (size_t i = 0; i < std::size(specks.emission); ++i) specks.emission[i] = 3;
  specks.densityExempt = 1;  // as many on every detail setting
  specks.launch[1] = 32;     // rising half a unit a tick, out of the ride's box (3 units high)
  specks.launchScale = 1024;
  specks.sizeBirth = specks.sizeDeath = 1024;  // two units high
  const uint32_t argb = 0xFF000000u | uint32_t{kTwisterBuildSpecks.r} << 16 | uint32_t{kTwisterBuildSpecks.g} << 8 |
                        kTwisterBuildSpecks.b;
  for (size_t i = 0; i < std::size(specks.colours); ++i) specks.colours[i] = argb;  // a packed record: no references
  // The puffs of a run: a slow cloud for some five seconds of park time, each puff living a second.
  ParEmitter& puffs = lib.emitters[kTwisterRunEffect];
  puffs.life = 160;
  puffs.lifetime = 30;
  puffs.maxParticles = 60;
  for (size_t i = 0; i < std::size(puffs.emission); ++i) puffs.emission[i] = 2;
  puffs.densityExempt = 1;
  puffs.launch[1] = 16;
  puffs.launchScale = 1024;
  puffs.sizeBirth = puffs.sizeDeath = 1024;
  const uint32_t blue = 0xFF000000u | uint32_t{kTwisterRunPuffs.r} << 16 | uint32_t{kTwisterRunPuffs.g} << 8 |
                        kTwisterRunPuffs.b;
  for (size_t i = 0; i < std::size(puffs.colours); ++i) puffs.colours[i] = blue;
  if (tagSparkle) {
    // Specks on the screen round the tag's middle, out to some forty pixels either way of a 640 x 480
    // picture (beyond the tag, which is drawn over them), each some 8 pixels high, for as long as the
    // tag lasts.
    ParEmitter& sparkle = lib.emitters[kTagSparkleEffect];
    sparkle.is2D = 1;
    sparkle.boxSpread = 1;
    sparkle.spread[0] = sparkle.spread[2] = 400;
    sparkle.immortal = 1;
    sparkle.lifetime = 30;
    sparkle.maxParticles = 20;
    for (size_t i = 0; i < std::size(sparkle.emission); ++i) sparkle.emission[i] = 2;
    sparkle.densityExempt = 1;
    sparkle.sizeBirth = sparkle.sizeDeath = 4096;
    const uint32_t argb = 0xFF000000u | uint32_t{kTagSparkleSpecks.r} << 16 | uint32_t{kTagSparkleSpecks.g} << 8 |
                          kTagSparkleSpecks.b;
    for (size_t i = 0; i < std::size(sparkle.colours); ++i) sparkle.colours[i] = argb;
  }
  PlbLibrary file;
  for (const ParEmitter& e : lib.emitters) file.emitters.emplace_back(reinterpret_cast<const char*>(&e), sizeof e);
  for (const ParEffecter& f : lib.effecters) file.effecters.emplace_back(reinterpret_cast<const char*>(&f), sizeof f);
  return PlbFile(file);
}

}  // namespace

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SignedTwister() {
  const Mesh twister = SignedTwisterModel();
  return {twister.Bytes(), TwisterTopAnimation(twister)};
}

BankSample CoasterRattleSample() {
  BankSample sample;
  sample.rate = 22050;
  sample.bits = 16;
  // Half a second of a saw tooth that no other sound of the park makes.
  for (uint32_t i = 0; i < 11025; ++i) {
    const auto v = static_cast<int16_t>((i % 100) * 300 - 15000);
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

BankSample TwisterRunSample() {
  BankSample sample;
  sample.rate = 22050;
  sample.bits = 16;
  // Half a second of a triangle of 40 samples a period, stepping up by 1,100 and down by 2,200:
  // no other sound of the park is shaped so.
  for (uint32_t i = 0; i < 11025; ++i) {
    const uint32_t k = i % 40;
    const auto v = static_cast<int16_t>(k < 27 ? -14000 + static_cast<int>(k) * 1100 : 15700 - static_cast<int>(k - 27) * 2200);
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

void AddParkRideSounds(GameData& data) {
  SoundBank bank;
  bank.Add(CoasterRattleSample());
  bank.Add(PcmSample(22050, 16, false, 4410));
  bank.Add(TwisterRunSample());
  MapSound rattle, noise, whistle;
  rattle.samples = {{1, 65535, 500, 1}};
  noise.samples = {{2, 65535, 200, 1}};
  whistle.samples = {{3, 65535, 500, 1}};
  SfxMap sfx;
  // Event 1 loops while a train runs; events 2 and 3 play once.
  sfx.records.push_back({0, {{1, 10, 0x8, 0, {rattle}}, {2, 10, 0x0, 0, {noise}},
                             {kTwisterRunSound, 10, 0x0, 0, {whistle}}}});
  data.Put("data:levels:jungle:sound:cat_ridesBANK.map", BankMapBytes({{"sound\\rides"}}));
  data.Put("data:levels:jungle:sound:cat_ridesSFX.map", sfx.Bytes());
  data.Put("data:levels:jungle:sound:ridesHD.sdt", bank.Bytes());
}

BankSample ScreamSample() {
  BankSample sample;
  sample.rate = 22050;
  sample.bits = 16;
  // Half a second of a square wave of 63 samples a period, high and low.
  for (uint32_t i = 0; i < 11025; ++i) {
    const auto v = static_cast<int16_t>((i % 63) < 31 ? 12000 + static_cast<int>(i % 7) * 100 : -12000);
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

void AddParkScreams(GameData& data) {
  SoundBank bank;
  bank.Add(ScreamSample());
  MapSound scream;
  scream.samples = {{1, 65535, 500, 1}};
  MapRecord record;
  for (uint32_t event = 71; event <= 90; ++event) record.events.push_back({event, 10, event <= 74 ? uint16_t{0x8} : uint16_t{0}, 0, {scream}});
  SfxMap sfx;
  sfx.records.push_back(record);
  data.Put("data:global:sound:cat_kidsBANK.map", BankMapBytes({{"sound\\screams"}}));
  data.Put("data:global:sound:cat_kidsSFX.map", sfx.Bytes());
  data.Put("data:global:sound:screamsHD.sdt", bank.Bytes());
}

void AddParkItems(GameData& data) {
  std::vector<Attraction> all;

  Attraction flat{"Rides", "Twister", kParkFlatRide, QueuedRide2x2(), PlacedRide(3, 3)};
  VisitorUsage ride;
  ride.happiness = 10, ride.vomit = 5, ride.fatigue = 5, ride.costOfGoods = 6;
  ride.minCapacity = 1, ride.maxCapacity = 20, ride.minDuration = 1, ride.maxDuration = 60;
  Usage(flat.type, ride);
  flat.extra = {{"Info.AttractionValue", 100}, {"Info.CreateParticleEffect", kTwisterBuildEffect}};
  flat.cost = 2000, flat.capacity = 8, flat.duration = 5;
  flat.model = RiddenTwisterModel();
  flat.animations["M"] = TwisterTopAnimation(*flat.model);
  flat.script = TwisterScript();
  all.push_back(flat);

  Attraction coaster{"Rides", "Looper", kParkCoaster, QueuedRide2x2(), PlacedRide(3, 2)};
  coaster.place.shape = {"8*S", "<*>"};  // the station's pylons on the cells beside its back row
  coaster.place.whichTrackType = 3;
  coaster.place.mapOffsetX = 1, coaster.place.mapOffsetY = 0;
  VisitorUsage thrill = ride;
  thrill.happiness = 20, thrill.vomit = 10, thrill.costOfGoods = 9;
  Usage(coaster.type, thrill);
  // Its speed dial's range holds the speed it starts at, the coaster's speed setting of 60. Its
  // trains run on without cycles of their own, so it wears whenever riders are on board.
  coaster.extra = {{"Info.AttractionValue", 150},
                   {"UsageInfo.ExcitementLevel", 50},
                   {"UsageInfo.MinSpeed", 10},
                   {"UsageInfo.MaxSpeed", 100},
                   {"Info.RunsContinuously", 1}};
  coaster.cost = 5000, coaster.speed = 60, coaster.capacity = 6, coaster.duration = 30;
  coaster.model = StationModel("Looper");
  coaster.script = kCoasterScript;
  all.push_back(coaster);

  Attraction karts{"Rides", "Karts", kParkKarts, QueuedRide2x2(), PlacedKartRide()};
  // The karts start from the middle of the first block of their track, whatever the ride's turn.
  for (int& adjust : karts.place.adjust) adjust = 1;
  Usage(karts.type, ride);
  karts.extra = {{"Info.AttractionValue", 80}, {"UsageInfo.ExcitementLevel", 30}, {"Bumper.BumperType", -4}};
  karts.supplemental = "KartsCar";
  karts.cost = 3000, karts.capacity = 3, karts.duration = 30;
  karts.script = kKartScript;
  all.push_back(karts);

  auto shop = [](const char* list, const char* name, ParkType id, RideTypeSam type) {
    Attraction a{list, name, id, std::move(type), PlacedShop()};
    a.type.usage.push_back({"MinCapacity", "1"});
    a.type.usage.push_back({"MaxCapacity", "4"});
    a.type.usage.push_back({"MinDuration", "1"});
    a.type.usage.push_back({"MaxDuration", "10"});
    a.cost = 500, a.capacity = 2, a.duration = 3;
    return a;
  };
  // Goods cost what keeps each price fair to a visitor of middling happiness. Each type's research
  // category (1 shop, 2 sideshow, 3 feature) is the one its status panel goes by.
  Attraction food = shop("Shops", "Burgers", kParkFood, FoodShop());
  food.extra = {{"UsageInfo.InitCostOfGoods", 3}, {"Research.Category", 1}};
  all.push_back(food);
  Attraction drinks = shop("Shops", "Drinks", kParkDrinks, DrinksShop());
  drinks.extra = {{"UsageInfo.InitCostOfGoods", 2}, {"Research.Category", 1}};
  all.push_back(drinks);
  Attraction toilet = shop("Features", "Toilet", kParkToilet, Toilet());
  toilet.extra = {{"UsageInfo.InitCostOfGoods", 2}, {"Research.Category", 3}};
  all.push_back(toilet);
  Attraction sideshow = shop("Sideshow", "Coconuts", kParkSideshow, Sideshow());
  sideshow.extra = {{"Info.AttractionValue", 40}, {"Research.Category", 2}};
  all.push_back(sideshow);
  Attraction rest = shop("Features", "StaffRoom", kParkStaffRoom, StaffRoom());
  rest.extra = {{"Research.Category", 3}};
  all.push_back(rest);
  // A feature that is neither a toilet nor a staff room: a fountain that only stands there.
  RideTypeSam plain = StaffRoom();
  plain.usage.clear();
  Attraction fountain = shop("Features", "Fountain", kParkFountain, plain);
  fountain.extra = {{"Research.Category", 3}};
  fountain.cost = 300;
  all.push_back(fountain);

  for (const Attraction& a : all) Add(data, a);
  // The karts' car, named by the item's supplemental mesh row.
  data.Model("data:levels:jungle:Rides:Karts:KartsCar.md2", TrackCarMesh("KartsCar", 1));
  // The coaster's type and its car of four seats.
  CoasterSam(data.Sam("data:levels:jungle:Rides:Looper:coaster.sam"));
  data.Model("data:levels:jungle:Rides:Looper:car.md2", TrackCarMesh("car", 4));
  // Eight a side: a wrapping picture has a texture page of its own, the smallest of them eight a side.
  data.Put("data:levels:jungle:Rides:Twister:textures:top.tga", Tga(8, 8, 24, true, std::vector<Rgba>(64, kTwisterTopColour)));
  // Its pylon, which the editor's loft tool raises; the loop pylon has no model.
  const Mesh pylon = PylonModel("pylon");
  data.Model("data:levels:jungle:Rides:Looper:pylon.md2", pylon);
  data.Put("data:levels:jungle:Rides:Looper:pylonL.md2", PylonLoftAnimation(pylon));

  data.Put("data:levels:jungle:Rides:Looper:Loopersnd.rse", Script(kCoasterSoundScript));
  AddParkRideSounds(data);
  AddParkScreams(data);

  data.Put("data:levels:jungle:Features:gates:gates.rse", Script(kGatesScript));
  data.Put("data:levels:jungle:Features:bus:bus.rse", Script(kBusScript));
  data.Put("data:TestScript:test.rse", Script(".vars 16\ntop:\nWAIT 100\nBRANCH @top"));
  data.Put("data:Particle:Kv2.plb", ParticleLibrary());
}

void AddTagSparkle(GameData& data) { data.Put("data:Particle:Kv2.plb", ParticleLibrary(true)); }

void AddParkWheel(GameData& data) {
  Attraction wheel{"Rides", "Wheel", kParkWheel, RideTypeSam{{{"WhichUIType", "0"}}, {}, {}, {}}, PlacedShop()};
  wheel.extra = {{"AddOn.UpgradesId", kParkFlatRide}, {"AddOn.UpgradeType", 2}};
  wheel.cost = 800;
  Add(data, wheel);
}

void AddParkKartsPit(GameData& data) {
  // A roof over the two cells of a start block the karts' own footprint leaves open, without a
  // door: its riders come through the karts' own.
  PlacementType place = PlacedShop();
  place.shape = {"**"};
  place.whichTrackType = 1;
  place.adjust[6] = 0, place.adjust[7] = -1;  // on a block running west, onto that block's open side
  Attraction pit{"Rides", "Pitstop", kParkKartsPit, RideTypeSam{{{"WhichUIType", "0"}}, {}, {}, {}}, place};
  pit.extra = {{"AddOn.UpgradesId", kParkKarts}, {"AddOn.UpgradeType", 1}};
  pit.cost = 900;
  Add(data, pit);
}

void AddParkResearch(GameData& data) {
  ResearchBalanceSam(data.Sam("data:levels:jungle:Standard.sam"));
  SamText& twister = data.Sam("data:levels:jungle:Rides:Twister:Twister.sam");
  for (uint32_t level = 1; level < 3; ++level)
    twister.Row("Upgrades", level, {{"CostOfUpgrade", std::to_string(kTwisterUpgradeCost[level])}});
  twister.Row("Upgrades", 1,
              {{"CostOfResearch", std::to_string(kTwisterUpgradeResearch)},
               {"DurationOfUpgrade", "1"},
               {"WearRate", std::to_string(kTwisterUpgradedWear)}});
  twister.Row("Upgrades", 2, {{"CostOfResearch", "100000"}});
}

void AddParkZoomer(GameData& data) {
  Attraction zoomer{"Rides", "Zoomer", kParkZoomer, RideTypeSam{{{"WhichUIType", "0"}}, {}, {}, {}}, PlacedShop()};
  zoomer.extra = {{"UsageInfo.GoldenTicketCost", kZoomerTickets}};
  zoomer.cost = kZoomerCost;
  Add(data, zoomer);
}

void AddParkCamera(GameData& data) {
  Attraction camera{"Features", "Camera", kParkCamera,
                    RideTypeSam{{{"IsChoosable", "1"}, {"WhichUIType", "3"}}, {{"ProvidesSecurity", "1"}}, {}, {"X"}},
                    PlacedShop()};
  camera.extra = {{"Research.Category", 3}};
  camera.cost = 200;
  Add(data, camera);
}

void AddParkBin(GameData& data) {
  Attraction bin{"Features", "Bin", kParkBin,
                 RideTypeSam{{{"IsChoosable", "0"}, {"WhichUIType", "3"}}, {{"HoldsLitter", "1"}}, {}, {"X"}},
                 PlacedShop()};
  bin.extra = {{"Research.Category", 3}};
  bin.cost = 100;
  bin.script = R"(.vars 16
top:
  TEST v0
  BRANCH_Z @emptied
  ADD v4, 1
  COPY v0, 0
emptied:
  TEST v1
  BRANCH_Z @wait
  COPY v4, 0
  COPY v1, 0
wait:
  ENDSLICE
  BRANCH @top
)";
  Add(data, bin);
}

namespace {

// A tour ride: it makes its base (a long runway) when built; while its car waits on the pad it lets
// the riders of the last flight off one at a time, seats the admitted ones and launches the car once
// it is full or after twelve slices. Variables as the game shares them: 0 admission, 1 exit, 2
// capacity, 3 duration (seconds: the base's tour time), 5 on board, 9 running; 10 counts slices
// waited, 12 and 13 are scratch.
const char* const kTourScript = R"(.vars 16
.limbo 32
  TOUR 1, 0
top:
  TOUR 10, 0
  BRANCH_NZ @landed
  COPY v9, 1
  BRANCH @slice
landed:
  COPY v9, 0
unload:
  TOUR 4, v12
  BRANCH_Z @board
  UNLIMBO v13
  COPY v1, v13
  SUB v5, v5, 1
off:
  ENDSLICE
  TEST v1
  BRANCH_NZ @off
  BRANCH @unload
board:
  TEST v0
  BRANCH_Z @waiting
  LIMBO v0, 0
  TOUR 3, v0
  COPY v0, 0
  ADD v5, 1
waiting:
  TEST v5
  BRANCH_Z @slice
  CMP v5, v2
  BRANCH_PV @launch
  BRANCH_Z @launch
  ADD v10, 1
  CMP v10, 12
  BRANCH_NV @slice
launch:
  TOUR 11, 0
  COPY v10, 0
slice:
  ENDSLICE
  BRANCH @top
)";

// Half a second of a 16-bit wave of `period` samples a period, shaped by `at` (0 to period - 1).
template <typename Shape>
BankSample Wave(uint32_t period, Shape at) {
  BankSample sample;
  for (uint32_t i = 0; i < 11025; ++i) {
    const auto v = static_cast<int16_t>(at(i % period));
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

// A looping event of one sample of the bank, heard where the listener is (flag 0x200), as the
// park's music, its crowd and its rain are.
MapEvent Loop(uint32_t event, uint32_t sample) {
  MapSound sound;
  sound.samples = {{sample, 65535, 500, 1}};
  return {event, 10, 0x208, 0, {sound}};
}

}  // namespace

void AddParkFlyingTwister(GameData& data) {
  Attraction flying{"Rides", "Twister", kParkFlatRide, QueuedRide2x2(), PlacedRide(3, 3)};
  VisitorUsage ride;
  ride.happiness = 10, ride.vomit = 5, ride.fatigue = 5, ride.costOfGoods = 6;
  ride.minCapacity = 1, ride.maxCapacity = 4, ride.minDuration = 1, ride.maxDuration = 60;
  Usage(flying.type, ride);
  flying.extra = {{"Info.AttractionValue", 100}};
  flying.supplemental = "TwisterCar";
  flying.cost = 2000, flying.capacity = 4, flying.duration = kFlyingTourSeconds;
  flying.model = TourBaseMesh("Twister", {15, 1, 15}, {30, 1, 30});
  flying.script = kTourScript;
  // The Twister's balance file written afresh: every line of the flat ride's goes.
  data.Sam("data:levels:jungle:Rides:Twister:Twister.sam") = SamText();
  Add(data, flying);
  // The car, four times the plain tour car's size so that it shows from the park's camera.
  data.Model("data:levels:jungle:Rides:Twister:TwisterCar.md2", TourCarMesh("TwisterCar", 4, 4));
  data.Put("data:levels:jungle:Rides:Twister:textures:wings.tga",
           Tga(4, 4, 24, true, std::vector<Rgba>(16, kFlyingCarColour)));
}

void AddParkSeaArrivals(GameData& data) {
  const KitFeature sea[] = {{"seaplane", 1604, u"seaplane", u"Sea", u"Plane"}, {"Ferry", 1605, u"Ferry", u"Park", u"Ferry"}};
  for (const KitFeature& f : sea) {
    RideItem feature{f.entry};
    feature.sam = [id = f.id](SamText& s) { s.Set("Info.Id", id); };
    feature.text = KitFeatureText(f);
    feature.files[std::string(f.entry) + ".rse"] = Script(kBusScript);
    AddRideItem(data, "data:levels:jungle:Features", feature);
  }
}

BankSample ParkMusicSample() {
  // A saw tooth of 90 samples falling from 13,000 in steps of 290.
  return Wave(90, [](uint32_t k) { return 13000 - static_cast<int>(k) * 290; });
}

BankSample ChatterSample() {
  // A square wave of 51 samples a period, 9,000 for 20 of them and -9,000 for the rest.
  return Wave(51, [](uint32_t k) { return k < 20 ? 9000 : -9000; });
}

BankSample RainSample() {
  // Steps of 17 samples through four levels, -11,000 to 10,000.
  return Wave(68, [](uint32_t k) { return -11000 + static_cast<int>(k / 17) * 7000; });
}

namespace {

// A sound category of one looping event (`event`) over a bank of one sample: its bank's map (the
// bank `bank`), its event map and its sample file (`sdt`), all in `folder`.
void PutLoopCategory(GameData& data, const std::string& folder, const std::string& category, const std::string& bank,
                     const std::string& sdt, const BankSample& sample, uint32_t event) {
  SoundBank sounds;
  sounds.Add(sample);
  SfxMap map;
  map.records.push_back({0, {Loop(event, 1)}});
  data.Put(folder + category + "BANK.map", BankMapBytes({{bank}}));
  data.Put(folder + category + "SFX.map", map.Bytes());
  data.Put(folder + sdt, sounds.Bytes());
}

}  // namespace

void AddParkLoops(GameData& data) {
  PutLoopCategory(data, "data:levels:jungle:music:", "cat_music", "music\\park", "parkHD.sdt", ParkMusicSample(), 2);

  // The visitors' category again, its screams with the chatter beside them.
  SoundBank kids;
  kids.Add(ScreamSample());
  kids.Add(ChatterSample());
  MapSound scream;
  scream.samples = {{1, 65535, 500, 1}};
  MapRecord record;
  for (uint32_t event = 71; event <= 90; ++event) record.events.push_back({event, 10, event <= 74 ? uint16_t{0x8} : uint16_t{0}, 0, {scream}});
  record.events.push_back(Loop(91, 2));
  SfxMap kidsMap;
  kidsMap.records.push_back(record);
  data.Put("data:global:sound:cat_kidsSFX.map", kidsMap.Bytes());
  data.Put("data:global:sound:screamsHD.sdt", kids.Bytes());

  PutLoopCategory(data, "data:global:sound:", "cat_ambient", "sound\\ambient", "ambientHD.sdt", RainSample(), 33);
}

BankSample StaffSoundSample() {
  // A triangle of 74 samples a period between -10,000 and 10,000.
  return Wave(74, [](uint32_t k) {
    return k < 37 ? -10000 + static_cast<int>(k) * 540 : 10000 - static_cast<int>(k - 37) * 540;
  });
}

void AddStaffSounds(GameData& data) {
  SoundBank sounds;
  sounds.Add(StaffSoundSample());
  MapSound sound;
  sound.samples = {{1, 65535, 500, 1}};
  // One-shot events heard where the listener is (flag 0x200), wherever the member stands.
  MapRecord record;
  for (uint32_t event = 135; event <= 138; ++event) record.events.push_back({event, 10, 0x200, 0, {sound}});
  for (uint32_t event = 160; event <= 169; ++event) record.events.push_back({event, 10, 0x200, 0, {sound}});
  SfxMap map;
  map.records.push_back(record);
  data.Put("data:global:sound:cat_staffBANK.map", BankMapBytes({{"sound\\staff"}}));
  data.Put("data:global:sound:cat_staffSFX.map", map.Bytes());
  data.Put("data:global:sound:staffHD.sdt", sounds.Bytes());
}

BankSample QueueJoinSoundSample() {
  // A rising saw of 61 samples a period between -9,000 and 9,000.
  return Wave(61, [](uint32_t k) { return -9000 + static_cast<int>(k) * 300; });
}

void AddQueueJoinSound(GameData& data) {
  SoundBank sounds;
  sounds.Add(QueueJoinSoundSample());
  MapSound sound;
  sound.samples = {{1, 65535, 500, 1}};
  // A one-shot event heard where the listener is (flag 0x200), wherever the join lies.
  MapRecord record;
  record.events.push_back({139, 10, 0x200, 0, {sound}});
  SfxMap map;
  map.records.push_back(record);
  data.Put("data:global:sound:cat_uiBANK.map", BankMapBytes({{"sound\\ui"}}));
  data.Put("data:global:sound:cat_uiSFX.map", map.Bytes());
  data.Put("data:global:sound:uiHD.sdt", sounds.Bytes());
}

BankSample VisitorSoundSample() {
  // A square wave of 37 samples a period, 7,000 for 12 of them and -7,000 for the rest.
  return Wave(37, [](uint32_t k) { return k < 12 ? 7000 : -7000; });
}

void AddVisitorSounds(GameData& data) {
  // The visitors' category again: its screams, and the visitors' own events beside them.
  SoundBank kids;
  kids.Add(ScreamSample());
  kids.Add(VisitorSoundSample());
  MapSound scream, own;
  scream.samples = {{1, 65535, 500, 1}};
  own.samples = {{2, 65535, 500, 1}};
  MapRecord record;
  for (uint32_t event = 71; event <= 90; ++event)
    record.events.push_back({event, 10, event <= 74 ? uint16_t{0x8} : uint16_t{0}, 0, {scream}});
  for (uint32_t event : {126u, 128u, 131u, 132u, 133u, 204u, 207u, 208u})
    record.events.push_back({event, 10, 0x200, 0, {own}});
  SfxMap map;
  map.records.push_back(record);
  data.Put("data:global:sound:cat_kidsSFX.map", map.Bytes());
  data.Put("data:global:sound:screamsHD.sdt", kids.Bytes());
}

std::vector<int16_t> ParkMpegMusicPcm() { return Tone(22050, 1, 1152 * 20); }

BankSample ParkMpegMusicSample() { return Mp2Sample(ParkMpegMusicPcm(), 22050, 1, 64); }

void AddParkMpegMusic(GameData& data) {
  PutLoopCategory(data, "data:levels:jungle:music:", "cat_music", "music\\park", "parkHD.sdt", ParkMpegMusicSample(), 2);
}

BankSample SceneryLoopSample() {
  // A saw tooth of 58 samples rising from -12,000 in steps of 410.
  return Wave(58, [](uint32_t k) { return -12000 + static_cast<int>(k) * 410; });
}

namespace {

// The global "cat_ambient" category: the scenery's event, a loop of its own sample heard `distance`
// units round.
void PutSceneryLoopCategory(GameData& data, float distance) {
  SoundBank sounds;
  sounds.Add(SceneryLoopSample());
  MapSound sound;
  sound.distance = distance;
  sound.samples = {{1, 65535, 500, 1}};
  SfxMap map;
  map.records.push_back({0, {{kKitScenerySound, 10, 0x8, 0, {sound}}}});
  data.Put("data:global:sound:cat_ambientBANK.map", BankMapBytes({{"sound\\ambient"}}));
  data.Put("data:global:sound:cat_ambientSFX.map", map.Bytes());
  data.Put("data:global:sound:ambientHD.sdt", sounds.Bytes());
}

}  // namespace

void AddSceneryLoop(GameData& data, int32_t x, int32_t z) {
  PutSceneryLoopCategory(data, 100.0f);
  // Kind 1, the first bank's event, in 1/1024 units; the last word is half the distance heard.
  data.Put("data:levels:jungle:Scape.omp", OmpFile({{1, 0, kKitScenerySound, x * 1024, 0, z * 1024, 1000 * 1024}}));
}

void AddBoundedSceneryLoop(GameData& data, int32_t x, int32_t z, int32_t width, int32_t depth) {
  PutSceneryLoopCategory(data, 2000.0f);
  // Kind 3, the first bank's event at the rectangle's corner, in 1/1024 units; words 7 and 8 are
  // the rectangle's width and depth.
  data.Put("data:levels:jungle:Scape.omp",
           OmpFile({{3, 0, kKitScenerySound, x * 1024, 0, z * 1024, 0, width * 1024, depth * 1024}}));
}

Rgba BoatTrackColour() { return {230, 120, 30, 255}; }

void AddParkBoats(GameData& data) {
  Attraction boats{"Rides", "Boats", kParkBoats, QueuedRide2x2(), PlacedKartRide()};
  boats.place.whichTrackType = 2;
  for (int& adjust : boats.place.adjust) adjust = 1;
  VisitorUsage ride;
  ride.happiness = 10, ride.vomit = 5, ride.fatigue = 5, ride.costOfGoods = 6;
  ride.minCapacity = 1, ride.maxCapacity = 20, ride.minDuration = 1, ride.maxDuration = 60;
  Usage(boats.type, ride);
  boats.extra = {{"Info.AttractionValue", 80}, {"UsageInfo.ExcitementLevel", 30}, {"Bumper.BumperType", -5}};
  boats.supplemental = "BoatsCar";
  boats.cost = 3000, boats.capacity = 3, boats.duration = 30;
  boats.script = kKartScript;
  Add(data, boats);
  data.Model("data:levels:jungle:Rides:Boats:BoatsCar.md2", TrackCarMesh("BoatsCar", 1));
  // The water track's pieces: flat slabs over a block, as the kart track's.
  const std::string folder = "data:levels:jungle:rides:wateride:";
  for (const std::string name : {"wr_trckQ", "wr_trckS", "wr_trckB", "wr_trckX", "wr_trckH", "wr_trckH_U", "wr_trckH_D",
                                 "wr_trckH_A", "wr_trckB2", "wr_trckX2"})
    data.Model(folder + name + ".md2", TrackPiece(name, "track.tga", TrackPieceSides(name)));
  data.Put(folder + "textures:track.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, BoatTrackColour())));
  PutTrackSideTextures(data, folder);
  AddTrackBridges(data, folder, "wr", "track.tga");
}

// The lake's boats: they open, launch one boat with nobody aboard, power it, and start the ride
// once; the boat then sails the ride's buoys for 60 × 30 steps, about a minute.
const char* const kLakeBoatsScript = R"(.vars 16
  BUMP 7, 0
  BUMP 13, 60
  BUMP 4, 0
  BUMP 12, 0
  BUMP 3, 0
top:
  ENDSLICE
  BRANCH @top
)";

void AddLakeBoats(GameData& data, const std::string& world) {
  Attraction boats{"Rides", "LakeBoats", static_cast<ParkType>(kLakeBoatsType), QueuedRide2x2(), PlacedRide(3, 3)};
  boats.type.info = {{"IsChoosable", "1"}, {"HasQueue", "0"}, {"WhichUIType", "0"}};
  boats.place.hasQueue = 0;
  // Rotation 0 puts the dock on the cell the ride is placed at.
  boats.place.adjust[0] = -4, boats.place.adjust[1] = -1;
  boats.extra = {{"Info.AttractionValue", 80}, {"Bumper.BumperType", -11}};
  boats.supplemental = "LakeBoatsCar";
  boats.cost = 1000, boats.capacity = 3, boats.duration = 60;
  boats.script = kLakeBoatsScript;
  Add(data, boats, world);
  // The boat, four times the plain car's size so that it shows from the park's camera.
  const std::string folder = "data:levels:" + world + ":Rides:LakeBoats:";
  data.Model(folder + "LakeBoatsCar.md2", TrackCarMesh("LakeBoatsCar", 1, 4, "lakeboat.tga"));
  data.Put(folder + "textures:lakeboat.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, kLakeBoatColour)));
}

void AddParkFence(GameData& data) {
  const std::string folder = "data:levels:jungle:hoarding:";
  for (const char* name :
       {"ho_fos1", "ho_fos2", "ho_fos3", "ho_fos4", "ho_end1", "ho_fob1", "ho_fob2", "ho_fob3", "ho_fob4"}) {
    Mesh piece(name);
    const uint16_t paint = piece.Texture({"fence.tga"});
    piece.Node(name).Box(name, {0, 0, 9}, {20, 6, 11}, 20, paint);
    data.Model(folder + name + ".md2", piece);
  }
  data.Put(folder + "textures:fence.tga", Tga(4, 4, 24, true, std::vector<Rgba>(16, kParkFenceColour)));
}

namespace {

// The Twister with one tracked data node of the type on its roof (identifier 1).
Mesh SeatedTwister(uint32_t type) {
  Mesh twister = TwisterModel();
  twister.Mini("seat", "Twister", {6, 4, 2});
  // A mark under the seat: the engine keeps the world place only of a data node with nodes below it.
  twister.Mini("mark", "seat");
  twister.FirstDataNode(3);  // after the three geometry nodes
  Embedded seat;
  seat.flags = type | 0x10;
  seat.identifier = 1;
  twister.AddEmbedded(seat);
  return twister;
}

}  // namespace

void AddParkSeatedTwister(GameData& data) {
  data.Model("data:levels:jungle:Rides:Twister:Twister.md2", SeatedTwister(0x1000));
}

void AddParkRiderSeatedTwister(GameData& data, const std::string& level) {
  data.Model("data:levels:" + level + ":Rides:Twister:Twister.md2", SeatedTwister(0x80));
}

void AddParkWalkingTwister(GameData& data, bool ramp) {
  Mesh twister = TwisterModel();
  // Corners in the order that turns the face's normal up, as the box's top face has them.
  // Texture 0 is the body's "paint.tga".
  if (ramp) twister.Quad("Twister", {5, 0, 5}, {5, 0, 15}, {25, 2, 15}, {25, 2, 5}, 0);
  twister.Mini("walk1", "Twister", {10, 4, 10}).Mini("walk2", "Twister", {20, 4, 10});
  // Marks under the nodes: the engine keeps the world place only of a data node with nodes below it.
  twister.Mini("mark1", "walk1").Mini("mark2", "walk2");
  twister.FirstDataNode(3);  // after the three geometry nodes
  for (uint32_t id : {1u, 2u}) {
    Embedded node;
    node.flags = 0x800 | 0x10;  // a walk node that keeps its world place
    node.identifier = id;
    twister.AddEmbedded(node);
  }
  data.Model("data:levels:jungle:Rides:Twister:Twister.md2", twister);
  // The attraction's script with its limbo kept as the list of riders: each admitted rider also
  // walks on, and each let off walks back off first.
  std::string script = TwisterScript();
  const auto replace = [&script](const std::string& from, const std::string& to) {
    const size_t at = script.find(from);
    if (at == std::string::npos) throw std::logic_error("walking twister: no " + from);
    script.replace(at, from.size(), to);
  };
  replace(".limbo 32\n", ".limbo 32\n.walk 32\n");
  replace("  LIMBO v0, 0\n", "  LIMBO v0, 0\n  WALKON v0, 1, 2, 2, 1, 3, 0\n");
  replace("  COPY v1, v12\n", "  WALKOFF v12\nwalkoff:\n  ENDSLICE\n  WALKGET v13\n  TEST v13\n  BRANCH_Z @walkoff\n  COPY v1, v13\n");
  data.Put("data:levels:jungle:Rides:Twister:Twister.rse", Script(script));
}

void AddParkLitTwister(GameData& data, uint32_t red, uint32_t green, uint32_t blue) {
  Mesh twister = TwisterModel();
  twister.Mini("lamp", "top", {0, 3, 0});  // rides along with the top
  twister.FirstDataNode(3);  // after the three geometry nodes
  Embedded lamp;
  lamp.flags = 0x20000;  // a light data node
  lamp.identifier = 1;
  twister.AddEmbedded(lamp);
  data.Model("data:levels:jungle:Rides:Twister:Twister.md2", twister);
  std::string script = TwisterScript();
  script.insert(script.find("top:\n"), "  COLOURLIGHT 1, " + std::to_string(red) + ", " + std::to_string(green) + ", " +
                                          std::to_string(blue) + "\n");
  data.Put("data:levels:jungle:Rides:Twister:Twister.rse", Script(script));
}

void AddParkWaitingTwister(GameData& data) {
  Animation end;
  end.lastFrame = 1;
  end.shapes.push_back({{{kTwisterEndTopX, 3, 15}, {kTwisterEndTopX, 3, 15}}, {{0, 0}, {1, 1}}, 0x8});
  NodeAnimation node;
  node.target = 2;
  node.shape = 0;
  end.nodes.push_back(node);
  data.Put("data:levels:jungle:Rides:Twister:TwisterE.md2", AnimationFile(RiddenTwisterModel(), end));
  // The slide loops; queued behind it, the end animation starts when a slide is over, and the next
  // slide starts once the script has seen it come.
  data.Put("data:levels:jungle:Rides:Twister:Twister.rse",
           Script(".vars 16\ntop:\n  LOOPANIM 5, 0\n  TRIGWAITANIM 6, 0, v11\n  BRANCH @top\n"));
}

}  // namespace kvl::kit
