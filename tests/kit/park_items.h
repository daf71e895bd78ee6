// The attractions of the kit park as a theme's items: each a folder under the theme's lists with its
// balance file (placing, visitor and upgrade keys), its model and its ride script, so the ride
// database, the placing tools and the ride-script engine read them as they read a real theme's.
// Test support only; never part of the program.
//
//   kvl::kit::GameData data = kvl::kit::Minimal();
//   kvl::kit::AddParkItems(data);
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"
#include "tests/kit/sound_banks.h"

namespace kvl::kit {

// Type ids of the park's attractions.
enum ParkType : uint16_t {
  kParkFlatRide = 3001,  // "Twister": a 3 x 3 ride with a queue
  kParkCoaster = 3002,   // "Looper": a coaster whose station stands on a 3 x 2 footprint
  kParkKarts = 3003,     // "Karts": a kart track ride
  kParkFood = 3004,      // "Burgers": a 2 x 2 food shop
  kParkDrinks = 3005,    // "Drinks": a 2 x 2 drinks shop
  kParkToilet = 3006,    // "Toilet"
  kParkSideshow = 3007,  // "Coconuts": a sideshow
  kParkStaffRoom = 3008,  // "StaffRoom": where staff rest
  kParkFountain = 3009,   // "Fountain": a plain feature
  kParkWheel = 3010,      // "Wheel": an upgrade of the Twister placed on its own ground
  kParkZoomer = 3011,     // "Zoomer": a ride bought with golden tickets
  kParkCamera = 3012,     // "Camera": a feature that makes the cells round it secure
  kParkBoats = 3013,      // "Boats": a water track ride laid out as the karts are
  kParkBin = 3100,        // "Bin": a litter bin, which a converted world's handymen empty
  kParkKartsPit = 3240    // "Pitstop": an upgrade of the karts put onto their station
};

// The heights the coaster's pylon raises a brace between (its loft animation's two ends): the
// lowest is the station's track height.
inline constexpr float kPylonHeadLow = 2, kPylonHeadHigh = 32;

// The Twister's top: a low block on its roof in a colour nothing else in the park wears, which the
// ride's main animation (its script loops it from the moment the ride is built) slides along the
// roof from one side to the other and back every kTwisterTopFrames frames of 30 a second, never
// past the ride's footprint.
inline constexpr Rgba kTwisterTopColour{160, 255, 0, 255};
inline constexpr uint32_t kTwisterTopFrames = 60;

// Each attraction's price of a use.
struct ParkPrice {
  ParkType type;
  int32_t price;
};
inline constexpr ParkPrice kParkPrices[] = {{kParkFlatRide, 6}, {kParkCoaster, 9}, {kParkKarts, 5}, {kParkFood, 3},
                                            {kParkDrinks, 2},   {kParkToilet, 1},  {kParkSideshow, 4}};

// The sound category of the park's rides: the coaster's rattle (event 1, looping, sample 1 of the
// category's bank), its run noise (event 2) and the Twister's whistle (event 3, sample 3).
BankSample CoasterRattleSample();
BankSample TwisterRunSample();
inline constexpr int32_t kTwisterRunSound = 3;
void AddParkRideSounds(GameData& data);

// The riders' screams, in the visitors' voice category of the global sounds ("cat_kids"): the
// sustained screams (events 71 to 74, looping, by the crowd screaming) and the single screams
// (events 75 to 90), all playing the one sample, unlike any other sound of the park.
BankSample ScreamSample();
void AddParkScreams(GameData& data);

// The particle effect the Twister starts where it is built: for a second and a half, magenta specks
// over its footprint; the colour of nothing else in the park.
inline constexpr int32_t kTwisterBuildEffect = 60;
inline constexpr Rgba kTwisterBuildSpecks{255, 0, 255, 255};
// The effect the Twister's script starts at the ride's middle as each run begins (with its whistle,
// above): blue puffs rising over it for some five seconds of park time.
inline constexpr int32_t kTwisterRunEffect = 61;
inline constexpr Rgba kTwisterRunPuffs{0, 0, 255, 255};

// The Twister that wears its name on a sign: the bytes of its model ("Twister.md2") and of its main
// animation ("TwisterM.md2") for the ride's folder "data:levels:jungle:Rides:Twister". Its body takes
// the sign's first picture ("sign1.tga"), a low board along its north edge the second ("sign2.tga"),
// and a block on its roof keeps the plain ride's "paint.tga"; the top moves as on the plain ride.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SignedTwister();

// The attractions' items with their scripts, the scripts of the theme's gates and bus, the
// fallback script "Data:TestScript:test.rse" that a feature without its own runs, and the particle
// library: every type ends at once without starting another, but the Twister's building and run
// effects.
void AddParkItems(GameData& data);

// The sparkle a tag shows in its last five seconds (particle kind 91): specks on the screen at the
// tag's middle, in a colour of nothing else in the park. Only the runs that watch for it have it:
// in the kit's own park every tag about to go would sparkle in what the other runs see.
inline constexpr int32_t kTagSparkleEffect = 91;
inline constexpr Rgba kTagSparkleSpecks{0, 255, 128, 255};
void AddTagSparkle(GameData& data);

// The Twister's wheel (kParkWheel): an upgrade of it that stands on its own ground (upgrade kind 2),
// bought from the rides. Only the runs that ask for it have it: in the kit's own park it would change
// what the other runs see.
void AddParkWheel(GameData& data);

// The karts' pit stop (kParkKartsPit): an upgrade of them (upgrade kind 1) on the kart track, bought
// from the rides and put onto the karts' station. Only the run that asks for it has it.
void AddParkKartsPit(GameData& data);

// The lab's work for one run's park, with the lab's and the researchers' balance: the Twister's
// first upgrade must be researched (kTwisterUpgradeResearch points) before it can be ordered, and
// its second after it (so dear that the park never finishes it, and never wins by research). Each
// level has its own price; the first level wears the ride kTwisterUpgradedWear times as fast as
// the plain ride, so that a few loads of riders wear it out.
inline constexpr int32_t kTwisterUpgradeResearch = 10, kTwisterUpgradeCost[3] = {2000, 1500, 2500},
                         kTwisterUpgradedWear = 130;
void AddParkResearch(GameData& data);

// The Zoomer (kParkZoomer), bought from the rides with kZoomerTickets golden tickets the first
// time and with kZoomerCost after.
inline constexpr int32_t kZoomerTickets = 2, kZoomerCost = 700;
void AddParkZoomer(GameData& data);

// A security camera (kParkCamera): a feature that adds the camera's security round its cell, bought
// from the features. Only the runs that ask for it have it, as the wheel.
void AddParkCamera(GameData& data);

// The Twister made a flying ride, for the runs that fly one: the same name, footprint, queue and
// price, so it is bought and laid out as the Twister is, but its model is a pad whose landing point
// (walk node 99) stands over its middle, its car ("TwisterCar.md2", of four seats, painted
// kFlyingCarColour) its first supplemental mesh, and its script a tour's: a car waits on the pad
// while riders board, takes off once it is full or after a short wait, flies its tour for the
// ride's duration (kFlyingTourSeconds) and lets its riders off after landing. Only the runs that
// ask for it have it: in the kit's own park it would change what the other runs see.
inline constexpr Rgba kFlyingCarColour{230, 0, 90, 255};
inline constexpr int32_t kFlyingTourSeconds = 12;
void AddParkFlyingTwister(GameData& data);

// The level's other arrival vehicles beside the bus, for the runs that ask for them: the features
// "seaplane" and "Ferry", driven by the bus's script.
void AddParkSeaArrivals(GameData& data);

// The staff's sounds, for the runs that listen for them: the global "cat_staff" category, whose
// events 135 to 138 and 160 to 169 (the members' acts, chases and idle and patrol sounds) all play
// one sample that no other sound of the park plays, heard wherever the member stands.
BankSample StaffSoundSample();
void AddStaffSounds(GameData& data);
// The tools' join sound, for the runs that listen for it: the global "cat_ui" category, whose
// event 139 (a path or queue meeting the end of a queue) plays one sample that no other sound of the
// park plays, heard wherever the join is.
BankSample QueueJoinSoundSample();
void AddQueueJoinSound(GameData& data);
// The visitors' own sounds, for the runs that listen for them: the global "cat_kids" category
// again, its screams kept and its events 126, 128, 131 to 133, 204, 207 and 208 (a bored sigh, a
// dismissal, a drink, food, a need of a toilet, being sick, a stink bomb, a payment) all playing one
// sample that no other sound of the park plays, heard wherever the visitor stands.
BankSample VisitorSoundSample();
void AddVisitorSounds(GameData& data);
// The park's long sounds, for the runs that listen for them: the theme's music (event 2 of
// "cat_music"), the crowd's chatter (event 91 of the global "cat_kids", beside the screams) and the
// rain (event 33 of the global "cat_ambient"), each a loop of its own sample that no other sound of
// the park plays.
BankSample ParkMusicSample();
BankSample ChatterSample();
BankSample RainSample();
void AddParkLoops(GameData& data);
// The park's music alone (the "cat_music" loop of AddParkLoops) as an MPEG audio layer II stream:
// MPEG-2, 22.05 kHz mono at 64 kbit/s, of a rising tone of ParkMpegMusicPcm's frames, so that a run
// plays its bank through the game's MPEG sample player.
std::vector<int16_t> ParkMpegMusicPcm();
BankSample ParkMpegMusicSample();
void AddParkMpegMusic(GameData& data);
// The level's scenery made of one sound that stands still, for the runs that listen for where a
// sound is heard: the scenery file ("Scape.omp") holds the ambient sound alone, at (x, 0, z) and
// heard 2,000 units round, and the global "cat_ambient" category plays it as a loop of its own
// sample that no other sound of the park plays, at that place (not where the listener is).
BankSample SceneryLoopSample();
void AddSceneryLoop(GameData& data, int32_t x, int32_t z);
// The same loop bound to an area instead: the scenery file's sound of kind 3, its event sent at the
// corner (x, 0, z) and bound to the rectangle from there `width` across and `depth` deep, heard
// 2,000 units round the rectangle's point nearest the listener.
void AddBoundedSceneryLoop(GameData& data, int32_t x, int32_t z, int32_t width, int32_t depth);

// A litter bin (kParkBin), bought from the features: a converted world's bin, whose script of 16
// variables counts the litter put in it (variable 0 set by a visitor) in its fill (variable 4) and
// empties itself once a handyman sets variable 1. Only the runs that ask for it have it, as the
// camera.
void AddParkBin(GameData& data);

// The boats (kParkBoats): a water track ride placed and laid out as the karts are, with boats of one
// seat and water track pieces in a colour of their own (BoatTrackColour). Only the runs that ask for
// them have them: listed before the karts, they would move every other run's clicks.
void AddParkBoats(GameData& data);
Rgba BoatTrackColour();

// A converted world's lake boats (kLakeBoatsType), in that world's rides: a 3 x 3 ride of the
// arena kind a lake turns into its boat ride, without a queue, whose dock stands on the cell it is
// placed at when it is not turned. Its script sails one empty boat, painted kLakeBoatColour. Only
// the runs that ask for it have it.
inline constexpr uint16_t kLakeBoatsType = 3120;
inline constexpr Rgba kLakeBoatColour{0, 210, 255, 255};
void AddLakeBoats(GameData& data, const std::string& world);

// The park fence's pieces ("%s:hoarding", every file the fence's tiles name): a low wall along the
// middle of a 2 x 2 piece, painted kParkFenceColour. Only the runs that ask for them have them: in
// the kit's own park the fence would stand in the other runs' pictures and under their pointers.
inline constexpr Rgba kParkFenceColour{0, 200, 200, 255};
void AddParkFence(GameData& data);

// The Twister with its seat for the camcorder (the park's own rides on the sliding top) standing
// still instead: its camera node (identifier 1) stands on the roof at one end, in line with the top,
// and looks along the roof toward it. Only the runs that ask for it have it, as the fence.
void AddParkSeatedTwister(GameData& data);
// The same seat as a rider's seat node (type 0x80, identifier 1) and no camera node, as the rides of
// a converted world may come; in the level's own folder.
void AddParkRiderSeatedTwister(GameData& data, const std::string& level);

// The Twister with two walk nodes 4 units above its base: its riders walk from the first to the
// second, stand there through the run and walk back off, their height taken from the ride's surface.
// Only the runs that watch riders walk have it. With `ramp` the base node itself carries a ramp under
// the walk that no face flag of the file marks walkable, rising 0.1 a unit along the model's x from
// x = 5 (its height under the second node is 1.5).
void AddParkWalkingTwister(GameData& data, bool ramp = false);

// The Twister with a lamp (light data node 1) just above its sliding top, which its script colours
// as the ride comes up. Only the runs that look at ride lights have it.
void AddParkLitTwister(GameData& data, uint32_t red, uint32_t green, uint32_t blue);

// The Twister whose script, between two slides of its top, waits for its end animation (slot 6,
// "TwisterE.md2"): one that sets the top down in the middle of the roof and lasts a frame, so it
// has mostly played out before the script looks again. The top stands still only while the script
// waits. Only the runs that look at a ride script's waits have it.
inline constexpr float kTwisterEndTopX = 15;
void AddParkWaitingTwister(GameData& data);

}  // namespace kvl::kit
