/*
 * Checks how colon-separated game paths are matched against a root, opened through registered
 * resources, and turned into lists of rides and shops. A manager asks its resources in turn, and a
 * resource asks its own storages, which are folders or wad archives. The fixture tests write a
 * small game folder first, because storages, scans and opens all work on those files. The path and
 * item name rules are tested apart, from tables of cases that need no game data.
 */
#include "game/resource_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "studio/QdFile.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/item_lists.h"

namespace kvl::test {
namespace {

// A root matches without regard to case and only up to a whole part, so "data:uiextra:" is not
// below "data:ui:". Leading dots and colons and a doubled colon after the root are skipped, and
// the root itself matches with an empty rest.
TEST(QualifyFilename, AgainstARoot) {
  const struct {
    const char* path;
    const char* root;
    int result;
    const char* out;
  } cases[] = {
      {"DATA:UI:x.tga", "data:ui:", 1, "x.tga"},
      {"data:uiextra:x.tga", "data:ui:", 0, ""},
      {"data:ui::x.tga", "data:ui:", 1, "x.tga"},
      {".:data:ui:x.tga", "data:ui:", 1, "x.tga"},
      {".data:ui:x.tga", "data:ui:", 1, "x.tga"},
      {"::data:ui:x.tga", "data:ui:", 1, "x.tga"},
      {"data:ui:", "data:ui:", 1, ""},
      {"data", "data:ui:", 0, ""},
  };
  for (const auto& c : cases) {
    // The output starts as "junk" to prove that a failed match clears it.
    std::string path = c.path, root = c.root, out = "junk";
    EXPECT_EQ(QualifyFilename(path, root, out), c.result) << c.path;
    EXPECT_EQ(out, c.out) << c.path;
  }
}

class ResourceManager : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
  // Expects a file just opened, since it reads GetSize() bytes from the current position.
  static std::string Read(CFile& file) {
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
};

TEST_F(ResourceManager, OpensThroughResourcesInRegistrationOrderFolderBeforeArchive) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Put("data:ui:panel.txt", "folder").Put("data:uiw:panel.txt", "archive").Put("data:uiw:only.txt", "w");
  // Packed under another name because the folder "ui" already exists; the rename below then puts
  // ui.wad beside it, with panel.txt in both.
  data.Pack("data:uiw");
  data.WriteGameFolder(game());
  std::filesystem::rename(game() / "data" / "uiw.wad", game() / "data" / "ui.wad");

  CKVResourceManager manager;
  auto* ui = new CKVUIResource("UI", "data:ui");
  ui->AddDiscStorage("data:ui");
  ui->AddWADStorage("data:ui.wad");
  EXPECT_EQ(ui->StorageCount(), 2u);
  auto* data_ = new CKVTextureResource("Data", "data");
  data_->AddAllStorages("data");
  // Registration order decides, not creation order: "Data" is asked first. Only.txt exists just in
  // the archive, so that open falls through to "UI".
  manager.RegisterResource(data_);
  manager.RegisterResource(ui);

  CFile file;
  ASSERT_EQ(manager.OpenFile(file, "DATA:UI:panel.txt"), 1);
  EXPECT_EQ(Read(file), "folder");
  EXPECT_EQ(manager.pGetCurrentResource(), data_);  // "Data" opened it as a name below ui
  CFile archived;
  ASSERT_EQ(manager.OpenFile(archived, "data:ui:only.txt"), 1);
  EXPECT_EQ(Read(archived), "w");
  EXPECT_EQ(manager.pGetCurrentResource(), ui);
  CFile none;
  EXPECT_EQ(manager.OpenFile(none, "data:uiextra:panel.txt"), 0);

  // The search moves into the next storage, then ends for good.
  CFileInfo info{};
  // Storages are searched one after another and repeated names are kept: one entry from the folder
  // plus two from the archive makes three, although panel.txt is in both.
  ASSERT_EQ(ui->FindFirst("*.txt", info), 1);
  EXPECT_EQ(std::string(info.namePtr ? info.namePtr : info.name), "panel.txt");
  ASSERT_EQ(ui->FindNext(info), 1);
  EXPECT_EQ(ui->pGetCurrentSearchStorage(), ui->pGetLastFoundFileStorage());
  int more = 0;
  while (ui->FindNext(info)) ++more;
  EXPECT_EQ(more, 1);  // the archive's second entry
  EXPECT_EQ(ui->FindNext(info), 0);

  CKVBaseResource* found = nullptr;
  EXPECT_EQ(manager.FindResource("ui", &found), 1);
  EXPECT_EQ(found, ui);
  EXPECT_EQ(manager.FindResource("nothing", &found), 0);
  // No resource is current by now: the last open failed and the last lookup found nothing.
  EXPECT_EQ(manager.pGetCurrentResource(), nullptr);
  EXPECT_EQ(manager.UnregisterResource(ui), 1);
  EXPECT_EQ(manager.FindResource("UI", &found), 0);

  auto* first = new CKVSharedTextureResource("SharedTex", "data:a");
  auto* second = new CKVSharedTextureResource("Small_SharedTex", "data:b");
  manager.RegisterResource(first);
  manager.RegisterResource(second);
  // With two shared texture resources registered, the one registered later is handed back.
  EXPECT_EQ(manager.SharedTextureResource(), second);
}

TEST_F(ResourceManager, ItemListsFromTheKitsRidesAndShops) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::Item swing{"pRide_Swing_01"};
  swing.wad = true;
  swing.sounds = true;
  swing.coaster = true;
  swing.easy = true;
  kvl::kit::Item quiet{"pRide_Quiet"};
  quiet.online = true;
  quiet.sounds = true;
  kvl::kit::Item shop{"Shop_Food_Big_1"};
  shop.particles = true;
  kvl::kit::AddItem(data, "data:levels:jungle:Rides", swing);
  kvl::kit::AddItem(data, "data:levels:jungle:Rides", quiet);
  kvl::kit::AddItem(data, "data:levels:jungle:Shops", shop);
  data.WriteGameFolder(game());
  // The kit gave this ride sounds; without its bank file HasSounds() must answer 0.
  std::filesystem::remove(game() / "data" / "levels" / "jungle" / "Rides" / "pRide_Quiet" / "BankHD.sdt");

  CKVItemListResource rides("Rides", "data:levels:jungle:Rides");
  rides.AddLocalStorage("data:levels:jungle:Rides");
  EXPECT_EQ(rides.ScanItems(), 2);
  EXPECT_EQ(rides.FindItem("ride_swing"), 1);
  EXPECT_EQ(rides.FindItem("pRide_Quiet"), 1);
  CKVItemResource* items[2] = {};
  int n = 0;
  // GetNext returns the item and moves the position on, to null after the last one. The array has
  // room for just the two items scanned above.
  for (void* at = rides.mItems->GetHeadPosition(); at;) items[n++] = rides.mItems->GetNext(at);
  // Picked by name, so the test does not depend on the scan order.
  CKVItemResource* swingItem = items[0]->mName == "Ride_Swing" ? items[0] : items[1];
  CKVItemResource* quietItem = swingItem == items[0] ? items[1] : items[0];
  EXPECT_EQ(swingItem->mName, kvl::kit::ItemName("pRide_Swing_01"));
  EXPECT_EQ(swingItem->HasSounds(), 1);
  EXPECT_EQ(quietItem->HasSounds(), 0);
  CFile sam, easy, coaster, online;
  EXPECT_EQ(swingItem->GetSamFile(sam), 1);
  EXPECT_EQ(swingItem->GetEasySamFile(easy), 1);
  EXPECT_EQ(swingItem->GetCoasterSamFile(coaster), 1);
  EXPECT_EQ(swingItem->GetOnlineSamFile(online), 0);
  CFile quietOnline;
  EXPECT_EQ(quietItem->GetOnlineSamFile(quietOnline), 1);
  // The list opens a path below an item from that item's storage.
  CFile through;
  EXPECT_EQ(rides.OpenFile(through, "data:levels:jungle:Rides:pRide_Quiet:pRide_Quiet.sam", kKVReadMode), 1);

  CKVItemListResource shops("Shops", "data:levels:jungle:Shops");
  shops.AddLocalStorage("data:levels:jungle:Shops");
  EXPECT_EQ(shops.ScanItems(), 1);
  EXPECT_EQ(shops.FindItem("Shop_Food_Big_1"), 1);  // three "_": the name stays
  void* head = shops.mItems->GetHeadPosition();
  EXPECT_EQ(shops.mItems->GetNext(head)->HasParticles(), 1);
}

// Exactly two underscores trigger the cut: "pRide_A_B" loses "_B" and its leading "p" and becomes
// "Ride_A". With one or three underscores the name stays whole, "p" included.
TEST(ItemNames, TwoUnderscoresCutTheLastPart) {
  const struct {
    const char* entry;
    const char* name;
  } cases[] = {{"pRide_A_B", "Ride_A"}, {"Ride_A", "Ride_A"}, {"Ride_A_B_C", "Ride_A_B_C"}, {"pRide_A", "pRide_A"},
               {"Ride_A_B.wad", "Ride_A"}};
  for (const auto& c : cases) {
    CFileInfo info{};
    std::snprintf(info.name, sizeof info.name, "%s", c.entry);
    // No files lie behind this item, so its queries must answer 0 while the name still comes from
    // the entry alone.
    CKVItemResource item(info, "nowhere");
    EXPECT_EQ(item.mName, c.name) << c.entry;
    CFile file;
    EXPECT_EQ(item.GetSamFile(file), 0);
    EXPECT_EQ(item.HasSounds(), 0);
  }
}

}  // namespace
}  // namespace kvl::test
