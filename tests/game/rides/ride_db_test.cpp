// The ride database over item folders written by the content kit: scanning, overlays, texts,
// footprints, emitters, sounds, names and sign lines.
#include "game/rides/ride_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_types.h"
#include "game/resource_manager.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/sprites/particles.h"
#include "host/arena.h"
#include "host/content_overlays.h"
#include "studio/QdFile.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/game/sound_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/map_pictures.h"
#include "tests/kit/park_items.h"
#include "tests/kit/ride_items.h"
#include "tests/kit/track_ride_items.h"

namespace kvl::test {
namespace {

using kit::RideItem;
using kit::SamText;

// A null string becomes the text "(null)", so a missing name shows up as a failed comparison;
// building a u16string from null would be undefined behaviour.
std::u16string Str(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

// The lambda copies the id because it is stored in the item and runs after this function has
// returned. A caller that assigns item.sam again replaces this lambda whole, so the new one has to
// set Info.Id itself, as the footprint cases do.
RideItem Ride(const std::string& entry, int id) {
  RideItem item{entry};
  item.sam = [id](SamText& s) { s.Set("Info.Id", id); };
  return item;
}

// Each case gets its own kit data and resource manager, with the game's globals swapped over to
// them. SetUp and TearDown both reset the game type, the imported-worlds switch and the exit
// error, because the overlay, name and damaged-file cases change them and a leftover value would
// steer the next load.
class RideDatabase : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    savedManager_ = gGame.resourceManager;
    gGame.resourceManager = manager_.get();
    gGameType = 0;
    gModBkwWorlds = false;
    gExitError.mSet = 0;
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
  }
  void TearDown() override {
    // Records and ride types go first, while the test's manager is still in place. The global
    // pointer is then put back before the fixture's members are destroyed, so it does not outlast
    // manager_.
    gRideDatabase.ClearDatabase();
    DestroyAllRideTypes();
    gGame.resourceManager = savedManager_;
    gGameType = 0;
    gModBkwWorlds = false;
    gExitError.mSet = 0;
    RootsTest::TearDown();
  }
  // A list resource over the given list folders, registered with the test's manager.
  CKVItemListResource* List(const char* name, std::initializer_list<const char*> folders) {
    data_.WriteGameFolder(game());  // storages are opened when added
    // The first folder also goes to the list's constructor, so the braces must hold at least one
    // folder: begin() of an empty list may not be dereferenced.
    auto* list = new CKVItemListResource(name, *folders.begin());
    for (const char* folder : folders) list->AddLocalStorage(folder);
    manager_->RegisterResource(list);
    return list;
  }
  // Writes the kit data once more, so that items added after List() are on disk too, and then
  // loads with the lists registered so far. The result is 1 for a whole load and 0 when it
  // stopped; records read before the stop remain in the database.
  int Load() {
    data_.WriteGameFolder(game());
    return gRideDatabase.LoadTheme(nullptr);
  }

  kit::GameData data_;
  std::unique_ptr<CKVResourceManager> manager_ = std::make_unique<CKVResourceManager>();
  CKVResourceManager* savedManager_ = nullptr;
};

// Two good items in Rides and one in Shops make three records: the second pass over "data:a:Rides"
// adds nothing, and "Loose" is not counted because it has no balance file.
TEST_F(RideDatabase, FirstStorageWinsAndEveryListIsScannedInOrder) {
  // The list's storages are the same list path in each of its places: an item met again is dropped.
  kit::AddRideItem(data_, "data:a:Rides", Ride("Swing", 500));
  kit::AddRideItem(data_, "data:a:Rides", Ride("Wheel", 502));
  kit::AddRideItem(data_, "data:c:Shops", Ride("Hats", 700));
  RideItem notAnItem{"Loose"};  // a folder without its balance file
  kit::AddRideItem(data_, "data:a:Rides", notAnItem);
  // Shops is registered before Rides on purpose. Record 2 is still id 700, which shows that the
  // scan order does not follow the order of registration.
  List("Shops", {"data:c:Shops"});
  List("Rides", {"data:a:Rides", "data:a:Rides"});
  ASSERT_EQ(Load(), 1);
  ASSERT_EQ(gRideDatabase.Count(), 3);
  EXPECT_EQ(gRideDatabase.GetRideInfo(500)->mId, 500);
  EXPECT_EQ(gRideDatabase.mRides[2]->mId, 700) << "Rides before Shops";
  EXPECT_EQ(Str(gRideDatabase.GetFileName(502)), u"Wheel");
  EXPECT_EQ(std::string(gRideDatabase.GetRideInfo(502)->mFolder), "data:a:Rides:Wheel:");
  EXPECT_EQ(gRideDatabase.GetRideInfo(502)->mLoadFailed, 1) << "no model: listed without meshes";

  // Iteration: one record after another, then null for good; nested lookups do not disturb it.
  std::vector<int> ids;
  for (RideInfo* r = gRideDatabase.GetFirstRide(); r; r = gRideDatabase.GetNextRide()) {
    ids.push_back(r->mId);
    // A lookup by id in the middle of the walk must leave the position of GetNextRide alone; if
    // the two shared a cursor, this call would make the loop skip or repeat records.
    gRideDatabase.GetRideInfo(700);
  }
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[2], 700);
  // Only the place of 700 at the end is checked in walk order. The order of 500 and 502 within
  // their folder is left open, so the ids are sorted before the whole set is compared.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{500, 502, 700}));
  EXPECT_EQ(gRideDatabase.GetNextRide(), nullptr);
  gRideDatabase.ClearDatabase();
  EXPECT_EQ(gRideDatabase.GetFirstRide(), nullptr);
  EXPECT_EQ(gRideDatabase.GetRideInfo(500), nullptr) << "the cache is emptied too";
}

// Type 0 reads the plain balance file alone, so the value stays 0 and both items are listed. Type
// 1 lays the online file over it, giving 9, and keeps "Plain", which has no such file. Type 2 lays
// the easy file over it, giving 7, and lists one item, since "Plain" has no easy file.
TEST_F(RideDatabase, GameTypesChooseTheOverlays) {
  RideItem easy = Ride("Easy", 10);
  easy.easy = [](SamText& s) { s.Set("Info.AttractionValue", 7); };
  easy.online = [](SamText& s) { s.Set("Info.AttractionValue", 9); };
  kit::AddRideItem(data_, "data:r:Rides", easy);
  kit::AddRideItem(data_, "data:r:Rides", Ride("Plain", 11));
  List("Rides", {"data:r:Rides"});
  data_.WriteGameFolder(game());

  const struct {
    int32_t type;
    int32_t count;
    int32_t value;  // Info.AttractionValue of id 10
  } cases[] = {{0, 2, 0}, {1, 2, 9}, {2, 1, 7}};
  for (const auto& c : cases) {
    gGameType = c.type;
    // A fresh manager for every case keeps the list of the case before from being scanned again.
    // The assignment destroys the old manager, so the global pointer has to be moved to the new
    // one before anything uses it, and List() must come after both.
    manager_ = std::make_unique<CKVResourceManager>();
    gGame.resourceManager = manager_.get();
    List("Rides", {"data:r:Rides"});
    ASSERT_EQ(gRideDatabase.LoadTheme(nullptr), 1) << c.type;
    EXPECT_EQ(gRideDatabase.Count(), c.count) << c.type;
    EXPECT_EQ(gRideDatabase.GetRideInfo(10)->mBalance.Int("Info", "AttractionValue"), c.value) << c.type;
    EXPECT_EQ(gRideDatabase.GetRideInfo(11) != nullptr, c.type != 2) << "easy type drops items without Easy_";
  }
}

TEST_F(RideDatabase, ABadOverlayStopsTheLoadWithItsName) {
  RideItem bad = Ride("Bad", 12);
  // The plain file of this item is good and its easy overlay is refused for the value 7. The
  // record therefore exists by the time the load fails, which is why the count at the end is 1 and
  // not 0.
  bad.easy = [](SamText& s) { s.Set("Info.IsChoosable", 7); };
  kit::AddRideItem(data_, "data:r:Rides", bad);
  CKVItemListResource* list = List("Rides", {"data:r:Rides"});
  // The game type must be 2 before the load, because the easy overlay is not applied for the other
  // types and the bad value would go unnoticed.
  gGameType = 2;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(gExitError.mSet, 1);
  EXPECT_EQ(gExitError.mKind, 3);
  // GetNext returns the entry at the position and moves the position on, so this reads the root
  // path of the list's first storage. The error text is that path, a colon and the overlay's file
  // name without its extension.
  void* head = list->mStorages->GetHeadPosition();
  const char* root = list->mStorages->GetNext(head)->GetRootPath();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(gExitError.mText), std::string(root) + ":Easy_Bad");
  EXPECT_EQ(gRideDatabase.Count(), 1) << "the record loaded so far stays";
}

TEST_F(RideDatabase, The331stItemFails) {
  // Ids run from 1 to 331 and names from R1000 to R1330, so no item is dropped as a duplicate and
  // the last one is exactly one more than the 330 records the database takes. The load then
  // reports failure but keeps the 330.
  for (int i = 0; i < 331; ++i) kit::AddRideItem(data_, "data:r:Rides", Ride("R" + std::to_string(1000 + i), i + 1));
  List("Rides", {"data:r:Rides"});
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(gRideDatabase.Count(), 330);
}

// Rows count from the last line of the shape. In "Exit" the '4' on the second line gives the
// entrance (0, 0) with direction 64, and the 'S' on the first line gives the exit (1, 1) with
// direction 16. In "Two" the '8' at column 1 of the last line wins over the other two marks,
// giving (1, 0) with direction 1, and the exit falls back to the same cell and direction. "None"
// has no marks and gets the defaults: cell (0, 0), directions 1 and 16.
TEST_F(RideDatabase, FootprintsGiveEntranceAndExit) {
  RideItem two = Ride("Two", 20);  // entrances at columns 1 (rows 0 and 1) and 2
  two.sam = [](SamText& s) { s.Set("Info.Id", 20).Map("Info.Shape", {".6.", ".88"}); };
  RideItem none = Ride("None", 21);
  none.sam = [](SamText& s) { s.Set("Info.Id", 21).Map("Info.Shape", {"**", "**"}); };
  RideItem exit = Ride("Exit", 22);
  exit.sam = [](SamText& s) { s.Set("Info.Id", 22).Set("Info.WhichUIType", 2).Map("Info.Shape", {"*S", "4*"}); };
  for (const RideItem& item : {two, none, exit}) kit::AddRideItem(data_, "data:r:Rides", item);
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  // The expected numbers are entrance x, y and direction, then exit x, y and direction, in the
  // order of the vector compared below.
  const struct {
    int id;
    int32_t ex, ey, edir, xx, xy, xdir;
  } cases[] = {{20, 1, 0, 1, 1, 0, 1}, {21, 0, 0, 1, 0, 0, 16}, {22, 0, 0, 64, 1, 1, 16}};
  for (const auto& c : cases) {
    const RideInfo* r = gRideDatabase.GetRideInfo(static_cast<uint16_t>(c.id));
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_EQ((std::vector<int32_t>{r->mEntranceX, r->mEntranceY, r->mEntranceDir, r->mExitX, r->mExitY, r->mExitDir}),
              (std::vector<int32_t>{c.ex, c.ey, c.edir, c.xx, c.xy, c.xdir}))
        << c.id;
  }
  EXPECT_EQ(gRideDatabase.GetRideInfo(22)->mUIType, 2);
}

// Emitter types of the particle library held by a ride's own emitters (or the library).
int32_t TakenEmitterTypes() {
  int32_t n = 0;
  for (const ParEmitter& e : gParLibrary.emitters) n += e.taken != 0;
  return n;
}

// The digit at the end of an emitter's file name, less one, is its slot: "fire3" goes to slot 2
// and "spark1" to slot 0. "smoke7" and "glowx" get no slot and must not take a library entry
// either, so the library's count grows by 2 and not by 4.
TEST_F(RideDatabase, EmittersBySlotDigitAndSoundsAreReleasedOnce) {
  RideItem item = Ride("Fx", 30);
  item.emitters = {"fire3.emt", "smoke7.emt", "glowx.emt", "spark1.emt"};
  item.sounds = true;
  kit::AddRideItem(data_, "data:r:Rides", item);
  RideItem quiet = Ride("Quiet", 31);
  quiet.files["cat_rideBANK.map"] = {1};  // not all three: no sounds
  kit::AddRideItem(data_, "data:r:Rides", quiet);
  List("Rides", {"data:r:Rides"});
  // The game's own emitter library holds the first type slot.
  gParLibrary.emitters[0].taken = 1;
  // Counted after the first slot is marked as taken, so that the mark is part of the baseline and
  // the later comparisons measure only what the items take and give back.
  const int32_t emitters = TakenEmitterTypes();
  // The sound scope has to be in place before the load, since the load is what registers the
  // item's category and the fake records that call.
  SoundOnScope sound;
  ASSERT_EQ(Load(), 1);
  const RideInfo* r = gRideDatabase.GetRideInfo(30);
  EXPECT_NE(r->GetCustomParticleEffect(2), 0u);
  EXPECT_NE(r->GetCustomParticleEffect(0), 0u);
  EXPECT_EQ(r->GetCustomParticleEffect(1), 0u);
  EXPECT_EQ(r->GetCustomParticleEffect(3), 0u);
  EXPECT_EQ(TakenEmitterTypes(), emitters + 2);
  EXPECT_NE(r->GetCustomSoundBank(), 0u);
  EXPECT_EQ(gRideDatabase.GetRideInfo(31)->GetCustomSoundBank(), 0u);
  // The item's own category: "cat_ride" over the item's folder.
  ASSERT_EQ(sound.audio.registered.size(), 1u);
  EXPECT_EQ(sound.audio.registered[0].name, "cat_ride");
  EXPECT_NE(sound.audio.registered[0].path.find("Fx"), std::string::npos) << sound.audio.registered[0].path;
  // The bank id is copied out now because r points into the database, and the record is gone after
  // ClearDatabase.
  const uint32_t bank = r->GetCustomSoundBank();
  // Both calls would release the custom effects. The first one has to leave the record without
  // them, so that the second finds nothing to release: the emitter count returns to the baseline
  // and the category is flushed once, not twice.
  gRideDatabase.DeleteCustomEffects();
  gRideDatabase.ClearDatabase();
  EXPECT_EQ(TakenEmitterTypes(), emitters);
  gParLibrary.emitters[0].taken = 0;
  EXPECT_EQ(sound.audio.Count("FlushCatagory"), 1);
  EXPECT_EQ(sound.audio.Last("FlushCatagory"), bank);
}

TEST(RideTexts, TagsAndValues) {
  // Blank lines between a tag and its value are skipped, the tags may come in any order, and
  // blanks around a value or after a tag do not count. A later NAME replaces an earlier one. An
  // unknown tag ends the reading: after BOGUS the SIGNA is not seen, but the name read before it
  // stays. "NAMES" is not taken for NAME, a tag without a value line sets nothing, and a text with
  // an odd number of bytes, made here by the extra "x", is not read at all.
  const struct {
    std::string bytes;
    std::u16string name, signA, signB;
  } cases[] = {
      {kit::RideText(u"NAME\r\n\r\nSwing boat\r\n"), u"Swing boat", u"MISSING STRING", u"MISSING STRING"},
      {kit::RideText(u"SIGNB\nLower\nNAME\nTop\n"), u"Top", u"MISSING STRING", u"Lower"},
      {kit::RideText(u"NAME\nA\nBOGUS\nx\nSIGNA\nS\n"), u"A", u"MISSING STRING", u"MISSING STRING"},
      {kit::RideText(u"NAME\n  Padded\n\n\t\nSIGNA \r\nOne\n\rNAME\nLater", 0), u"Later", u"One", u"MISSING STRING"},
      {kit::RideText(u"NAMES\nNo\n"), u"MISSING STRING", u"MISSING STRING", u"MISSING STRING"},
      {kit::RideText(u"NAME\nSwapped\n", 0xFFFE), u"Swapped", u"MISSING STRING", u"MISSING STRING"},
      {kit::RideText(u"NAME\nOdd\n") + "x", u"MISSING STRING", u"MISSING STRING", u"MISSING STRING"},
      {kit::RideText(u"NAME\n"), u"MISSING STRING", u"MISSING STRING", u"MISSING STRING"},
  };
  for (const auto& c : cases) {
    char16_t* strings[4] = {};
    // Every slot starts at the shared kMissingString pointer and the reader replaces only the
    // slots it finds a value for. The unchanged pointer then tells the cleanup below which slots
    // were filled.
    for (char16_t*& s : strings) s = const_cast<char16_t*>(kMissingString);
    // The size is given in bytes, not in characters, which is what lets the odd-length case reach
    // the reader.
    ReadRideStrings(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<uint32_t>(c.bytes.size()), strings);
    EXPECT_EQ(Str(strings[0]), c.name) << c.bytes.size();
    EXPECT_EQ(Str(strings[1]), c.signA) << c.bytes.size();
    EXPECT_EQ(Str(strings[2]), c.signB) << c.bytes.size();
    // A slot that was filled holds an array of its own, to be released here. The shared missing
    // string was not allocated for this call and must not be deleted.
    for (char16_t* s : strings)
      if (s != kMissingString) delete[] s;
  }
}

TEST_F(RideDatabase, NamesAndSignLines) {
  RideItem named = Ride("Named", 40);
  named.text = kit::RideText(u"NAME\nThe Swing\nSIGNA\nThe\n");
  kit::AddRideItem(data_, "data:r:Rides", named);
  // These three have no text file, so their names come from Info.Name. One, two and three words
  // cover the ways a name can be divided over the two sign lines.
  const struct {
    int id;
    const char* name;
  } imported[] = {{41, "Big Wheel"}, {42, "Wheel"}, {43, "Very Big Wheel"}};
  for (const auto& i : imported) {
    RideItem item{std::string("I") + std::to_string(i.id)};
    // Name and id are copied into locals so that the lambda can hold them by value; it is stored
    // in the item and may run when the loop has moved on.
    const std::string name = i.name;
    const int id = i.id;
    item.sam = [id, name](SamText& s) { s.Set("Info.Id", id).Set("Info.Name", name.c_str()); };
    kit::AddRideItem(data_, "data:r:Rides", item);
  }
  List("Rides", {"data:r:Rides"});
  gModBkwWorlds = true;
  ASSERT_EQ(Load(), 1);

  const RideInfo* r = gRideDatabase.GetRideInfo(40);
  EXPECT_EQ(r->mFlags & 1, 1u) << "a custom ride: it brought its texts";
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(40)), u"The Swing");
  char16_t buffer[64];
  // The length counts the terminator: 5 leaves room for four characters, so "The Swing" is cut to
  // "The " with the blank kept.
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(40, buffer, 5)), u"The ");
  gRideDatabase.GetSignNameA(40, buffer, 64);
  EXPECT_EQ(Str(buffer), u"The");
  // The text file gives SIGNA but no SIGNB. The second line then reads as missing; it is not
  // filled from the display name, as it is for the types without a text file.
  gRideDatabase.GetSignNameB(40, buffer, 64);
  EXPECT_EQ(Str(buffer), u"MISSING STRING");

  // The name is divided at its last blank: "Very Big Wheel" gives "Very Big" and "Wheel". A single
  // word goes to the first line whole and leaves the second one empty, which is different from the
  // missing string above.
  const struct {
    int id;
    std::u16string name, a, b;
  } lines[] = {{41, u"Big Wheel", u"Big", u"Wheel"}, {42, u"Wheel", u"Wheel", u""}, {43, u"Very Big Wheel", u"Very Big", u"Wheel"}};
  for (const auto& l : lines) {
    EXPECT_EQ(Str(gRideDatabase.GetTypeName(static_cast<uint16_t>(l.id))), l.name);
    gRideDatabase.GetSignNameA(static_cast<uint16_t>(l.id), buffer, 64);
    EXPECT_EQ(Str(buffer), l.a) << l.id;
    gRideDatabase.GetSignNameB(static_cast<uint16_t>(l.id), buffer, 64);
    EXPECT_EQ(Str(buffer), l.b) << l.id;
  }
  // A type without a text file is named by its settings file with or without imported worlds.
  gModBkwWorlds = false;
  gRideDatabase.GetSignNameA(41, buffer, 64);
  EXPECT_EQ(Str(buffer), u"Big");
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(41, buffer, 64)), u"Big Wheel");
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(999, buffer, 64)), u"") << "no record: the built-in name, empty";
}

TEST_F(RideDatabase, TypesWithoutTextsTakeTheirSettingsOrFolderNameWithoutImportedWorlds) {
  // The game's own rides: no text file, an id the built-in table does not know; without a settings
  // name either, the folder's.
  RideItem item{"Spinner"};
  item.sam = [](SamText& s) { s.Set("Info.Id", 3001).Set("Info.Name", "Spinning Cups"); };
  kit::AddRideItem(data_, "data:r:Rides", item);
  kit::AddRideItem(data_, "data:r:Rides", Ride("Unnamed", 3002));
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(3001)), u"Spinning Cups");
  char16_t buffer[64];
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(3001, buffer, 64)), u"Spinning Cups");
  // The division into two sign lines works the same with the imported-worlds switch off: "Spinning
  // Cups" is parted at its blank.
  gRideDatabase.GetSignNameA(3001, buffer, 64);
  EXPECT_EQ(Str(buffer), u"Spinning");
  gRideDatabase.GetSignNameB(3001, buffer, 64);
  EXPECT_EQ(Str(buffer), u"Cups");
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(3002)), u"Unnamed");
  // The folder's name serves for the sign as well as for the display name, and as a single word it
  // stands whole on the first line.
  gRideDatabase.GetSignNameA(3002, buffer, 64);
  EXPECT_EQ(Str(buffer), u"Unnamed");
}

TEST_F(RideDatabase, LongItemNamesAreKeptWhole) {
  // The name of 100 letters is longer than the record's field, which keeps the first 63. The item
  // must still load under its id.
  const std::string longName(100, 'L');
  kit::AddRideItem(data_, "data:r:Rides", Ride(longName, 50));
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  const RideInfo* r = gRideDatabase.GetRideInfo(50);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Str(r->mFileName), std::u16string(63, u'L')) << "63 characters and the terminator";
}

// The engine reads models by game path through the studio files, into the arena, as the game's
// engine glue will have it.
class EngineOverStudio {
 public:
  // The engine's own allocator pair is saved before it is replaced. Both hooks have to change
  // together, because a block taken from the arena can only be given back to the arena.
  EngineOverStudio() : malloc_(gMalloc), free_(gFree) {
    gMalloc = [](uint32_t bytes) { return kvl::ArenaAllocZeroed(bytes); };
    // The hook takes the pointer by reference and clears it, so the engine's own variable is null
    // after the release.
    gFree = [](void*& block) {
      kvl::ArenaFree(block);
      block = nullptr;
    };
  }
  // From here on a release goes to the engine's former function. Whatever was allocated during the
  // scope must be gone by then, which is why the tests clear the database and the types themselves
  // instead of leaving it to TearDown, which runs after this local has ended.
  ~EngineOverStudio() {
    gMalloc = malloc_;
    gFree = free_;
  }

 private:
  FileCallbacksScope files_{Open, Read, Seek, Tell, Close, Name};
  // The mode string is ignored and one fixed access value is used, as the engine only reads here.
  // A negative result from the studio file becomes the null handle.
  static void* Open(const char* path, const char*) {
    void* handle = nullptr;
    return QdFile_Open(handle, path, 0x80000000) >= 0 ? handle : nullptr;
  }
  // Answers in whole elements, as fread does, while QdFile_Read counts bytes: with a size of 4 and
  // 10 bytes read the result is 2. A size of zero returns early because of the division, and a
  // failed read gives 0.
  static size_t Read(void* buffer, size_t size, size_t count, void* handle) {
    int32_t done = 0;
    if (size == 0) return 0;
    QdFile_Read(handle, buffer, static_cast<uint32_t>(size * count), &done);
    return done > 0 ? static_cast<size_t>(done) / size : 0;
  }
  static int Seek(void* handle, long offset, int whence) {
    return QdFile_Seek(handle, static_cast<int32_t>(offset), static_cast<uint32_t>(whence)) < 0 ? -1 : 0;
  }
  static long Tell(void* handle) { return QdFile_GetSize(handle); }
  static int Close(void* handle) { return QdFile_Close(handle); }
  static const char* Name(const char* path, int32_t) { return path; }
  EngineAllocate malloc_;
  EngineRelease free_;
};

TEST_F(RideDatabase, ItemsLoadTheirModelsAndAnimationsAsRideTypes) {
  EngineOverStudio engine;
  BuildGeometryTables(4096);
  kit::Mesh mesh("wheel");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("base").Box("base", {0, 0, 0}, {2, 1, 3}, 1, wood);
  mesh.Node("arm", "base").Box("arm", {0, 0, 0}, {1, 1, 1}, 1, wood);
  kit::Animation spin;
  spin.lastFrame = 30;
  kit::NodeAnimation n;
  // Node numbers start at 0 in the order the nodes were added, so 1 is "arm". Its two keys sit at
  // frame 0 and at frame 30, the animation's last frame.
  n.target = 1;
  n.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {30, 0xFFFF, {0, 1, 0, 0}}};
  spin.nodes.push_back(n);
  RideItem item = Ride("Wheel", 60);
  item.sam = [](SamText& s) {
    // Each setting returns in the loaded type: the two simultaneous animations as two channels,
    // and the shape of three lines with two cells as a footprint 2 wide and 3 high.
    s.Set("Info.Id", 60).Set("UsageInfo.NumSimultAnims", 2).Map("Info.Shape", {"**", "**", "8*"});
    s.Row("SupplementalMeshes", 0, {{"FileName", "\"Extra\""}});
  };
  item.model = mesh;
  item.animations["M1"] = kit::AnimationFile(mesh, spin);
  item.animations["C"] = kit::AnimationFile(mesh, spin);
  item.files["Extra.md2"] = mesh.Bytes();
  kit::AddRideItem(data_, "data:r:Rides", item);
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  const RideInfo* r = gRideDatabase.GetRideInfo(60);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mLoadFailed, 0);
  tag_sRideAnimSet* type = GetRideType(r->mRideType);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->typeId, 60);
  EXPECT_EQ(type->numChannels, 2);
  EXPECT_EQ((std::vector<int32_t>{type->footprintWidth, type->footprintHeight}), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(type->slots[5].count, 1u);
  EXPECT_EQ(type->slots[0].flags, 0x1u);
  EXPECT_NE(type->flags & RSET_TYPE, 0u);
  EXPECT_EQ(r->mNumSupplementalMeshes, 1);
  EXPECT_NE(GetRideType(r->mSupplementalRideTypes[0]), nullptr);
  // The supplemental mesh becomes a ride type of its own, numbered one above the item: 60 gives
  // 61. Items with such meshes therefore need a gap after their ids.
  EXPECT_EQ(GetRideType(r->mSupplementalRideTypes[0])->typeId, 61);

  // The table is full at 329 types: the next load fails before anything is read.
  const uint32_t count = gRideTypeCount;
  gRideTypeCount = kMaxRideTypes - 1;
  EXPECT_EQ(LoadRideType("data:r:Rides:Wheel:", "Wheel", nullptr, nullptr, 0, 1, 1, nullptr, nullptr, 0, 0), 0u);
  // The true count has to be back before the cleanup, since the raised one claims types that were
  // not loaded.
  gRideTypeCount = count;
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();  // while the engine's memory is still the arena
}

// The kit's track-ride items load as ride types whose car meshes launch with seats and effect nodes.
TEST_F(RideDatabase, TrackRideItemsLaunchCarsWithSeatsAndEffectNodes) {
  EngineOverStudio engine;
  BuildGeometryTables(4096);
  struct Case {
    const char* name;
    uint16_t id;
    int32_t kind;
    int32_t nodeA;  // the effect node the car takes first
  } cases[] = {{"Bumpers", 600, -3, 2}, {"Karts", 610, -4, 1}, {"Boats", 620, -5, -1}};
  // The ids lie ten apart, which leaves room for the type number of each item's supplemental car
  // mesh.
  for (const Case& c : cases) kit::AddRideItem(data_, "data:r:Rides", kit::TrackRideItem(c.name, c.id, c.kind));
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  BMP_InitSystem();
  for (const Case& c : cases) {
    const RideInfo* r = gRideDatabase.GetRideInfo(c.id);
    ASSERT_NE(r, nullptr) << c.name;
    EXPECT_EQ(r->mBalance.Int("Bumper", "BumperType"), c.kind);
    ASSERT_EQ(r->mNumSupplementalMeshes, 1) << c.name;
    const int32_t ride = BMP_CreateRide(c.kind, 20 * 3072, 20 * 3072, 1, 0, c.id);
    BMP_SetRideModelSelection(ride, 0, 1);
    BMP_OpenRide(ride);
    // The riders must be waiting before the launch, or the car would leave with an empty rider
    // list and the seat check below would pass without looking at anything.
    for (int32_t peep : {1, 2, 3}) BMP_AddPeepToRideJoiningList(ride, peep);
    tagBUMP* car = BumpAt<tagBUMP>(BMP_LAUNCH(ride, 0));
    ASSERT_NE(car, nullptr) << c.name;
    EXPECT_NE(car->mesh, 0) << c.name;
    // A nodeA of -1 in the table means the car has no effect node. Otherwise the value picks one
    // among the mesh's data nodes of code 256, and the car must hold the same node that a direct
    // search finds.
    EXPECT_EQ(car->emitNodeA, c.nodeA < 0 ? -1 : BumpDataNode(car->mesh, 256, c.nodeA)) << c.name;
    if (c.nodeA >= 0) {
      EXPECT_GE(car->emitNodeA, 3) << c.name;  // after the three seats
    }
    // The riders form a chain of handles that BumpAt turns into pointers until it gives null.
    // Seats count from 1 and data nodes from 0, so the rider in seat 1 has head node 0.
    for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p; p = BumpAt<tagPEEPOFF>(p->next))
      EXPECT_EQ(p->headNode, p->seat - 1) << c.name;
  }
  // The bumper system ends before the types are destroyed, because its cars still refer to their
  // meshes.
  BMP_CloseSystem();
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();
}

// The kit park's coaster item loads as a coaster type whose pylon model is read through: the loft
// animation, the brace's data nodes, and the heights the loft range spans; its cars seat riders at
// their first four data nodes.
TEST_F(RideDatabase, TheKitCoastersPylonLoftsAndItsCarsSeatTheirRiders) {
  EngineOverStudio engine;
  BuildGeometryTables(4096);
  kit::AddParkItems(data_);
  List("Rides", {"data:levels:jungle:Rides"});
  ASSERT_EQ(Load(), 1);
  const RideInfo* r = gRideDatabase.GetRideInfo(kit::kParkCoaster);
  ASSERT_NE(r, nullptr);
  const tag_sCoasterType* t = FindCoasterType(r->mRideType);
  ASSERT_NE(t, nullptr);
  const sPylonControl& pylon = t->sNormalControl;
  EXPECT_NE(pylon.uiModelRideType, 0u);
  // The mask includes PCTRL_LOOP although it is not expected, so the check also proves that the
  // flag is clear on the normal pylon.
  EXPECT_EQ(pylon.uiFlags & (PCTRL_MODEL | PCTRL_ANIM_LOFT | PCTRL_LOOP), PCTRL_MODEL | PCTRL_ANIM_LOFT);
  // Its records: the control, end, track and top nodes.
  EXPECT_EQ(pylon.sNormal.uiNumControlNodes, 1u);
  EXPECT_EQ(pylon.sNormal.uiFirstControlNode, 1u);
  EXPECT_EQ(pylon.iEndNode, 1);
  EXPECT_EQ(pylon.sNormal.uiFixedControls, 0u);
  EXPECT_EQ(pylon.sNormal.iTrackNode, 2);
  EXPECT_EQ(pylon.iTopNode, 3);
  EXPECT_FLOAT_EQ(pylon.fBaseLoftHeight, kit::kPylonHeadLow);
  EXPECT_FLOAT_EQ(pylon.fFullLoftHeight, kit::kPylonHeadHigh);
  EXPECT_FLOAT_EQ(pylon.fTopNodeRise, 2);
  EXPECT_FLOAT_EQ(pylon.fMinHeight, 4);  // the file's, above the lowest the model reaches
  EXPECT_EQ(t->sSpecialControl.uiModelRideType, 0u);  // the loop pylon has no model
  // Two pylons posed apart, the older raised to the top, the newer left at the bottom: each head
  // stands where its own pose puts it.
  uint32_t pylons[2] = {};
  for (uint32_t& n : pylons) {
    n = InstanceRide(pylon.uiModelRideType, 1018, GetTempFixedRideParams(1, 1, 0, 0), 0, 0, nullptr, 1, 1, -1, 0);
    ASSERT_NE(n, 0u);
    StartPylonAnims(gRideAnimSets[n], &pylon);
  }
  for (int k = 0; k < 2; ++k) {
    PosePylonChannel(gRideAnimSets[pylons[k]], 0, k == 0 ? 1.0f : 0.0f);
    AnimateRideSet(gRideAnimSets[pylons[k]], 1, 0);
  }
  // The heads are read in a loop of their own, after both pylons were posed. If the two shared one
  // pose, the second would have overwritten the first and both would stand at the low height.
  // Element 13 of the matrix is the height part of its translation.
  for (int k = 0; k < 2; ++k) {
    sMatrix end{};
    ASSERT_TRUE(NodeWorldMatrix(gRideAnimSets[pylons[k]], static_cast<uint32_t>(pylon.iEndNode), &end));
    EXPECT_FLOAT_EQ(end.m[13], k == 0 ? kit::kPylonHeadHigh : kit::kPylonHeadLow) << k;
  }
  for (uint32_t n : pylons) DestroyRideInstance(n);
  const sCarType* car = t->psCentreCarType;
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->uiNumSeats, 4u);
  for (uint32_t seat = 0; seat < 4; ++seat) EXPECT_EQ(car->puiSeatNodes[seat], seat);
  // Coaster types are taken down before the ride types, since they name their pylon models by ride
  // type.
  DestroyCoasterTypes();
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();  // while the engine's memory is still the arena
}

// The kit coaster's "coaster.sam" with a value that does not read: the world's load ends, with the
// exit error that names the damaged file, and the coaster is not made a type of defaults.
TEST_F(RideDatabase, ADamagedCoasterFileEndsTheLoadWithItsName) {
  EngineOverStudio engine;
  BuildGeometryTables(4096);
  kit::AddParkItems(data_);
  // The line is added to the "coaster.sam" that AddParkItems has just made, so that call must come
  // first. "2x" begins like a number but is not one, and it must be refused as a whole instead of
  // being read as 2.
  data_.Sam("data:levels:jungle:Rides:Looper:coaster.sam").Line("sCoasterType", std::nullopt, {{"uiMaxTrains", "2x"}});
  CKVItemListResource* list = List("Rides", {"data:levels:jungle:Rides"});
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(gExitError.mSet, 1);
  EXPECT_EQ(gExitError.mKind, 3);
  void* head = list->mStorages->GetHeadPosition();
  const char* root = list->mStorages->GetNext(head)->GetRootPath();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(std::string(gExitError.mText), std::string(root) + ":coaster");
  const RideInfo* r = gRideDatabase.GetRideInfo(kit::kParkCoaster);
  ASSERT_NE(r, nullptr) << "the record loaded so far stays";
  EXPECT_EQ(FindCoasterType(r->mRideType), nullptr);
  DestroyCoasterTypes();
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();
}

// A world's list whose folder is missing (the list registered, no storage opened) holds no items:
// the converter writes only the lists that have items, so its worlds load.
TEST_F(RideDatabase, AListWithoutItsFolderIsAnEmptyList) {
  kit::AddRideItem(data_, "data:a:Rides", Ride("Swing", 500));
  List("Rides", {"data:a:Rides"});
  List("Shops", {"data:a:NoShops"});
  EXPECT_EQ(Load(), 1);
  EXPECT_EQ(gRideDatabase.Count(), 1);
}

// Rows with a kind between BALANCE_INT and BALANCE_MAP hold a value, and 113 is their number:
// adding or removing a key means changing it here. The last row must stay BALANCE_END.
TEST(RideBalance, TheKeyTableAsData) {
  int fields = 0;
  for (int i = 0; i < kRideBalanceRows; ++i)
    if (gRideBalanceDescription[i].kind >= BALANCE_INT && gRideBalanceDescription[i].kind <= BALANCE_MAP) ++fields;
  EXPECT_EQ(fields, 113);
  EXPECT_EQ(gRideBalanceDescription[kRideBalanceRows - 1].kind, BALANCE_END);
  CRideBalance balance;
  balance.Init();
  char text[] = "Info.Id 77\nUpgrades[2].CostOfUpgrade 900\nSupplementalMeshes[1].FileName \"extra\"\n";
  ASSERT_NE(balance.Parse("test", text, LOAD_REPLACE), 0) << BalanceLastDiagnostic();
  EXPECT_EQ(balance.Int("Info", "Id"), 77);
  EXPECT_EQ(balance.Int("Upgrades", "CostOfUpgrade", 2), 900);
  EXPECT_STREQ(balance.Text("SupplementalMeshes", "FileName", 1), "extra");
  // Just row 1 was set, yet the answer is 2: the count runs up to the highest row that was set and
  // includes the unset row 0 below it.
  EXPECT_EQ(balance.RowsSet("SupplementalMeshes"), 2);
  // Value answers null for a key the table does not have and for row 3 of the upgrades, so a
  // caller has to check before reading through it.
  EXPECT_EQ(balance.Value("Info", "Nothing"), nullptr);
  EXPECT_EQ(balance.Value("Upgrades", "WearRate", 3), nullptr);
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// The kit's preview ride types 100 to 102 read back by the database, marked as previews.
TEST_F(RideDatabase, ThePreviewRideTypesLoad) {
  kit::AddPreviewRideTypes(data_, "data:r:Rides");
  List("Rides", {"data:r:Rides"});
  ASSERT_EQ(Load(), 1);
  // Each of the three must carry the preview mark in its own balance values; the name of 101 then
  // shows that the kit's texts came along.
  for (uint16_t id : {100, 101, 102}) {
    const RideInfo* info = gRideDatabase.GetRideInfo(id);
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(info->mBalance.Int("Info", "IsPreviewRide"), 1) << id;
  }
  EXPECT_EQ(Str(gRideDatabase.GetTypeName(101)), u"Fence");
}

}  // namespace
}  // namespace kvl::test
