// The park screen over the kit's level with people and attractions made through the world: real
// visitors and staff of every kind, attractions of each category, the staff balance laid over the
// level's, and the interface rows formatted as "row N" or "row N value" so texts can be read back.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "game/economy/object.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_locator.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/shell/shell_balance.h"
#include "tests/game/panels/panel_screen.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/kit/attraction_sam.h"
#include "tests/kit/staff_sam.h"

// The interface rows' formatter (InterfaceTextObjectSprite.h, whose engine stand-in clashes with
// the engine headers the level fixture brings in).
extern int32_t (*gUIRowFormatter)(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value);

namespace kvl::test {

inline int32_t ListsFakeRow(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  std::string text = "row " + std::to_string(row);
  if (variable >= 0) text += " " + std::to_string(value);
  uint32_t i = 0;
  for (; i + 1 < capacity && i < text.size(); ++i) out[i] = static_cast<char16_t>(text[i]);
  out[i] = 0;
  return 0;
}

inline std::u16string ListsWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A draw object that keeps the last value, text and font colour it was told.
class ListsProbe : public InterfaceDrawObject {
 public:
  void Change(uint32_t mask, DOChange* change) override {
    if (!change) return;
    if (mask & 0x80) value = change->value;
    if ((mask & 0x100) && change->text && change->text->text) text = change->text->text;
    if ((mask & 0x40000) && change->text) {
      const uint8_t* c = change->text->colour;
      colour = {c[0], c[1], c[2]};
    }
  }
  int32_t value = -12345;
  std::u16string text;
  std::vector<uint8_t> colour;
};

class ListsScreen : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    kit::SamText staff;
    kit::StaffBalanceSam(staff, kit::StaffPoolValues());
    std::string body = staff.Render();
    ASSERT_EQ(gMainBalance.Parse("lists test balance", body.data(), LOAD_OVERLAY), 1);
    oldFormatter_ = gUIRowFormatter;
    gUIRowFormatter = &ListsFakeRow;
    gAllItemsListType = 0;
    gAllRidesSort = gAllShopsSort = gAllShowsSort = gAllFeaturesSort = 1;
    gAllKidsSelectedIndex = 1;
    gStaffType = 0;
    gStaffSort = 1;
    gHirePanelType = 0;
    gHireSortColumn = 1;
    world_->mMacroAI.mStaffDB = CStaffDB();
    for (int y = 20; y < 110 && cells_.size() < 400; ++y)
      for (int x = 20; x < 110 && cells_.size() < 400; ++x)
        if (!(Cell(x, y)->GetFlag() & MAPFLAG_OUTSIDE)) cells_.push_back(CMap::IdOf(x, y));
    ASSERT_FALSE(cells_.empty());
  }
  void TearDown() override {
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
    gUIRowFormatter = oldFormatter_;
    PanelScreen::TearDown();
  }

  MapId Place() { return cells_[next_++ % cells_.size()]; }
  CPerson* Visitor() { return MakeThing<CPerson>(Place()); }
  CStaff* Staff(uint8_t model, const char16_t* name) {
    CStaff* s = STAFF_MakeGeneric(model, Place());
    if (s) s->SetName(name);
    return s;
  }
  // An attraction of a test type of the category (0 ride, 1 shop, 2 sideshow, 3 feature); an
  // upgrade names the type it upgrades.
  CObject* Attraction(ObjectId type, int32_t category, ObjectId upgrades = 0) {
    if (!loadedTypes_.count(type)) {
      // The ride database's record of the kind gives the category and the figures.
      const kit::AttractionSam kinds[] = {kit::TimedRide(), kit::IngredientShop(0), kit::PrizeSideshow(false),
                                          kit::PlainFeature()};
      kit::AttractionSam sam = kinds[category & 3];
      if (upgrades) sam.addOn = {{"UpgradesId", std::to_string(upgrades)}, {"UpgradeType", "2"}};
      const std::string name = "list" + std::to_string(type);
      const std::string path = "data:rides:" + name + ":" + name + ".sam";
      data_.Sam(path) = sam.Sam();
      data_.WriteGameFolder(game());
      const std::u16string wide = ListsWide(name);
      EXPECT_EQ(LoadRideRecord(type, wide.c_str(), path.c_str()), 1) << name;
      loadedTypes_.insert(type);
    }
    return MakeThing<CObject>(Place(), type, int32_t{0}, int32_t{0});
  }
  // Frees a thing as the end of a turn does, without the death event the panels hear.
  void FreeSilently(CThing* thing) {
    thing->mDead = 1;
    world_->AddToPendingDeleteList(thing->GetThingId());
    world_->DeletePendingThings();
  }
  static void Dispatch() { UI_DispatchMessages(4096); }
  static int32_t Number(InterfaceListControl2* list, int32_t row, int32_t column) {
    LCWord w{};
    list->GetItem(row, column, &w);
    return w.number;
  }
  static std::u16string Text(InterfaceListControl2* list, int32_t row, int32_t column) {
    LCWord w{};
    list->GetItem(row, column, &w);
    return w.text ? std::u16string(w.text) : std::u16string();
  }
  static int32_t Word(InterfaceListControl2* list, int32_t row) {
    int32_t word = 0;
    list->GetData(row, &word);
    return word;
  }
  // Probes on every cell of the list's first visible row windows, column by column.
  static std::vector<std::vector<ListsProbe*>> Probe(InterfaceListControl2* list, int32_t rows) {
    std::vector<std::vector<ListsProbe*>> probes;
    for (int32_t j = 0; j < rows && j < list->mVisibleRows; ++j) {
      probes.emplace_back();
      for (int32_t c = 0; c < list->mColumnCount; ++c) {
        InterfaceWindow* cell = list->RowCell(list->mRowWindows[j], c);
        auto* probe = new ListsProbe;
        cell->SetClientDrawObject(probe);
        probes.back().push_back(probe);
      }
    }
    return probes;
  }

  std::vector<MapId> cells_;
  size_t next_ = 0;
  std::set<ObjectId> loadedTypes_;
  int32_t (*oldFormatter_)(char16_t*, uint32_t, uint32_t, int32_t, int32_t) = nullptr;
};

}  // namespace kvl::test
