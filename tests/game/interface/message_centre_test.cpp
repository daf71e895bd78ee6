/*
 * These tests check how a message bus keeps a list of thing ids for each message type, delivers a
 * posted message along the matching list, and saves and loads those lists. Walkers made by the
 * world fixture report each message through a static hook, which appends to a global record and
 * can then run a test's own callback. That callback lets a test change subscriptions or post again
 * while a delivery is under way. The fixture resets the record and callback before each test and
 * removes the hook afterwards, because these globals outlive a single test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interface/MessageCentre.h"
#include "game/save/save_load.h"
#include "studio/FileSystem.h"
#include "tests/game/world/world_fixture.h"
#include "tests/kit/bytes.h"

namespace kvl::test {
namespace {

using wml::FileSystem::CMemFile;

struct BusDelivery {
  ThingId id;
  int type;
};
std::vector<BusDelivery> gBusDeliveries;
// Null means record only. It is a plain function pointer, so a lambda assigned to it cannot
// capture anything and has to reach the bus through CMessageCentre::Get().
void (*gBusDuringDelivery)(CCountingWalker* thing, CMsg* msg) = nullptr;

void RecordBusDelivery(CCountingWalker* thing, CMsg* msg) {
  // The entry is added before the callback runs, so deliveries from a nested post are recorded
  // after the one that triggered them.
  gBusDeliveries.push_back({thing->GetThingId(), msg->GetType()});
  if (gBusDuringDelivery) gBusDuringDelivery(thing, msg);
}

class Bus : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gBusDeliveries.clear();
    gBusDuringDelivery = nullptr;
    CCountingWalker::sMessageHook = RecordBusDelivery;
  }
  void TearDown() override {
    CCountingWalker::sMessageHook = nullptr;
    gBusDuringDelivery = nullptr;
    // Cleared here because a test may set it, and a leftover value would make later loads read the
    // other format.
    gPortEarlySave = false;
    WorldTest::TearDown();
  }
  static CMessageCentre& bus() { return *CMessageCentre::Get(); }
  static std::vector<ThingId> Told() {
    std::vector<ThingId> ids;
    for (const BusDelivery& d : gBusDeliveries) ids.push_back(d.id);
    return ids;
  }
  static std::string SavedBus() {
    CMemFile file;
    file.Open(4096);
    EXPECT_EQ(bus().Save(&file), 0);
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    // Writing left the position at the end, so rewind before reading the bytes back.
    file.Seek(0, wml::FileSystem::kSeekStart);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  static int LoadBus(const std::string& bytes) {
    CMemFile file;
    file.Open(4096);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    return bus().Load(&file);
  }
  // A module: the type count, then each type's ids (types not named are empty).
  static std::string Module(const std::vector<std::pair<int, std::vector<uint16_t>>>& lists) {
    std::string s;
    kit::Put32(s, 29);
    for (int type = 0; type < 29; ++type) {
      const std::vector<uint16_t>* ids = nullptr;
      for (const auto& [t, v] : lists)
        if (t == type) ids = &v;
      // A count is written for every type, even an empty one, so a module without ids is 4 + 29 *
      // 4 = 120 bytes.
      kit::Put32(s, ids ? static_cast<uint32_t>(ids->size()) : 0);
      if (ids)
        for (uint16_t id : *ids) kit::Put16(s, id);
    }
    return s;
  }
};

TEST_F(Bus, DeliversInIdOrderWhateverTheSubscriptionOrder) {
  std::vector<CCountingWalker*> things;
  for (int i = 0; i < 5; ++i) things.push_back(Make(CThing::MODEL_PERSON));
  for (int i : {3, 0, 4, 1, 2}) EXPECT_TRUE(bus().Subscribe(things[i]->GetThingId(), 10));
  // A repeated subscription returns false, as does type 29, since valid types run from 0 to 28.
  // The UnsubscribeAll result of 2 below counts just the lists for types 10 and 0.
  EXPECT_FALSE(bus().Subscribe(things[0]->GetThingId(), 10));
  EXPECT_FALSE(bus().Subscribe(things[0]->GetThingId(), 29));
  EXPECT_TRUE(bus().Subscribe(things[0]->GetThingId(), 0));
  CMsgRideDeleted msg(99);
  EXPECT_TRUE(bus().PostMessage(&msg));
  EXPECT_EQ(Told(), (std::vector<ThingId>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bus().UnsubscribeAll(things[0]->GetThingId()), 2);
  EXPECT_EQ(bus().UnsubscribeAll(things[0]->GetThingId()), 0);
}

// A thing subscribing during delivery hears the same message only when its id is above the one
// being told; one leaving (even the thing being told, as it dies) is skipped without harm.
TEST_F(Bus, ChangesDuringDeliveryAreSeenAsTheListStands) {
  for (int i = 0; i < 6; ++i) Make(CThing::MODEL_PERSON);
  // Thing 2 adds 1, which is already passed, and 5, which is still ahead. Thing 4 then removes
  // itself and adds 6. Delivery goes on to 5 and 6, and 1 is never told.
  for (ThingId id : {2, 4}) bus().Subscribe(id, 10);
  gBusDuringDelivery = [](CCountingWalker* thing, CMsg*) {
    if (thing->GetThingId() == 2) {
      CMessageCentre::Get()->Subscribe(1, 10);
      CMessageCentre::Get()->Subscribe(5, 10);
    }
    if (thing->GetThingId() == 4) {
      CMessageCentre::Get()->UnsubscribeAll(4);  // its own entry
      CMessageCentre::Get()->Subscribe(6, 10);
    }
  };
  CMsgRideDeleted msg(1);
  bus().PostMessage(&msg);
  EXPECT_EQ(Told(), (std::vector<ThingId>{2, 4, 5, 6}));
}

TEST_F(Bus, ADyingGuardLeavesEveryListFirst) {
  CCountingWalker* guard1 = Make(CThing::MODEL_GUARD);
  CCountingWalker* guard2 = Make(CThing::MODEL_GUARD);
  CCountingWalker* later = Make(CThing::MODEL_GUARD);
  for (CCountingWalker* g : {guard1, guard2, later})
    for (int type : {10, 12, 27}) bus().Subscribe(g->GetThingId(), type);
  // The first guard's death, posted while the second is told it, removes the third before its turn.
  gBusDuringDelivery = [](CCountingWalker* thing, CMsg* msg) {
    // The IsSubscribed check ends the recursion: the nested post tells guard 2 again and re-enters
    // this callback, but by then guard 3 is off the lists.
    if (thing->GetThingId() == 2 && msg->GetType() == 27 && CMessageCentre::Get()->IsSubscribed(3, 27)) {
      CMsgDeath death(3);
      CMessageCentre::Get()->PostMessage(&death);
    }
  };
  CMsgDeath death(guard1->GetThingId());
  bus().PostMessage(&death);
  // The second guard hears both deaths (the nested one first), the third neither.
  EXPECT_EQ(Told(), (std::vector<ThingId>{2, 2}));
  for (int type : {10, 12, 27}) {
    EXPECT_FALSE(bus().IsSubscribed(1, type));
    EXPECT_FALSE(bus().IsSubscribed(3, type));
    EXPECT_TRUE(bus().IsSubscribed(2, type));
  }
}

TEST_F(Bus, SavesCountsAndAscendingIds) {
  for (int i = 0; i < 3; ++i) Make(CThing::MODEL_MECHANIC);
  for (ThingId id : {3, 1, 2}) bus().Subscribe(id, 12);
  const std::string saved = SavedBus();
  // Type count, 29 counts of four bytes, then three ids of two bytes: 4 + 116 + 6 = 126.
  EXPECT_EQ(saved.size(), 4u + 29 * 4 + 3 * 2);
  EXPECT_EQ(saved, Module({{12, {1, 2, 3}}}));

  // Dropping the centre ensures that the ids checked next come from the loaded bytes and not from
  // the earlier subscriptions.
  CMessageCentre::Destroy();
  ASSERT_EQ(LoadBus(saved), 0);
  EXPECT_EQ(bus().mLists[12].mIds, (std::vector<ThingId>{1, 2, 3}));
  CMessageCentre::Destroy();
  EXPECT_EQ(SavedBus().size(), 4u + 29 * 4);
}

TEST_F(Bus, RefusesBadModules) {
  Make(CThing::MODEL_PERSON);
  Make(CThing::MODEL_PERSON);
  const std::string good = Module({{10, {1, 2}}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string longCount = good;
  // Types 0 to 9 have no ids, so their counts are packed together and type 10's count starts at
  // byte 44.
  longCount[4 + 10 * 4] = 100;  // more ids than the module holds
  const std::vector<Case> cases = {
      {"a duplicate id", Module({{10, {1, 1}}})},
      {"id 0", Module({{10, {0}}})},
      {"id 10240", Module({{10, {10240}}})},
      {"a count past the end", longCount},
      {"a cut module", good.substr(0, good.size() - 1)},
      {"no type count", std::string(2, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadBus(c.bytes), -1) << c.what;

  // An id whose thing is gone is dropped; posting never reaches an empty slot.
  ASSERT_EQ(LoadBus(Module({{10, {2, 40}}})), 0);
  EXPECT_EQ(bus().mLists[10].mIds, (std::vector<ThingId>{2}));
}

class ShortWriteFile : public wml::FileSystem::CFile {
 public:
  // The budget counts whole calls, not bytes: that many writes succeed in full, and later ones
  // report 0 bytes written.
  int32_t Write(const void*, uint32_t n) override { return budget-- > 0 ? static_cast<int32_t>(n) : 0; }
  int budget = 0;
};

TEST_F(Bus, AShortWriteFailsTheSave) {
  Make(CThing::MODEL_PERSON);
  bus().Subscribe(1, 10);
  // The failure comes at the first write, then further in. The case of 11 relies on Save making
  // more than eleven writes.
  for (int budget : {0, 5, 11}) {
    ShortWriteFile file;
    file.budget = budget;
    EXPECT_EQ(bus().Save(&file), -1) << budget;
  }
}

TEST_F(Bus, EarlySavesRebuildFromTheModels) {
  CCountingWalker* guard = Make(CThing::MODEL_GUARD);
  Make(CThing::MODEL_UIMSGRECEIVER);
  // Recorded: one visitor-style subscription to 10, none to 27.
  std::string early;
  kit::Put32(early, 29);
  // Only counts are written, with no ids after them. The loader has to work out the ids from the
  // things that exist, and a type with count 0 stays empty.
  for (int type = 0; type < 29; ++type) kit::Put32(early, type == 10 ? 2 : type == 12 ? 1 : 0);
  gPortEarlySave = true;
  ASSERT_EQ(LoadBus(early), 0);
  EXPECT_EQ(bus().mLists[10].mIds, (std::vector<ThingId>{1, 2}));
  EXPECT_EQ(bus().mLists[12].mIds, (std::vector<ThingId>{guard->GetThingId()}));
  EXPECT_TRUE(bus().mLists[27].mIds.empty());
  for (int type : {18, 8, 15, 19, 28}) EXPECT_FALSE(bus().IsSubscribed(2, type)) << type;
}

}  // namespace
}  // namespace kvl::test
