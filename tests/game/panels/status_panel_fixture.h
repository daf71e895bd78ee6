// The park screen over the kit's level with one attraction of each kind the status panels show,
// made through the world's API, a row formatter that names the rows it is asked for, and recording
// draw objects that keep what they were told after their windows are gone.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/ui_StatusPanel.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_iterators.h"
#include "tests/game/panels/park_screen_fixture.h"
#include "tests/kit/attraction_sam.h"
#include "tests/kit/park_harness.h"

// The interface's row formatter (the text draw objects' header pulls in the engine's stand-ins).
extern int32_t (*gUIRowFormatter)(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value);

namespace kvl::test {

enum : ObjectId {
  kTimedType = 2101,
  kOneCapacityType,
  kCoasterType,
  kShopType,
  kPlainShopType,
  kPrizeType,
  kNoPrizeType,
  kToiletType,
  kStaffRoomType,
  kFeatureType,
  kUpgradeType,
};

// What a recording draw object was told: the last value and text.
struct ToldRecord {
  int32_t value = -1;
  std::u16string text;
  int values = 0;
};
inline std::map<int32_t, ToldRecord> gStatusTold;

class StatusRecorder : public InterfaceDrawObject {
 public:
  explicit StatusRecorder(int32_t id) : id_(id) {}
  void Change(uint32_t mask, DOChange* change) override {
    if (!change) return;
    ToldRecord& r = gStatusTold[id_];
    if (mask & (0x80 | 0x8)) {
      r.value = change->value;
      ++r.values;
    }
    if ((mask & 0x100) && change->text && change->text->text) r.text = change->text->text;
  }

 private:
  int32_t id_;
};

// "r<row>" or "r<row>:<value>": which row a window was given.
inline int32_t NamingRowFormatter(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  std::string s = "r" + std::to_string(row);
  if (variable >= 0) s += ":" + std::to_string(value);
  if (row == 26 || row == 27 || row == 28) s += "\nr" + std::to_string(row) + "b";
  uint32_t i = 0;
  for (; i < s.size() && i + 1 < capacity; ++i) out[i] = static_cast<char16_t>(s[i]);
  out[i] = 0;
  return 0;
}
inline std::u16string Row(int32_t row) {
  std::string s = "r" + std::to_string(row);
  return std::u16string(s.begin(), s.end());
}
inline std::u16string Row(int32_t row, int32_t value) {
  std::string s = "r" + std::to_string(row) + ":" + std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

class StatusPanels : public ParkScreen {
 protected:
  void SetUp() override {
    ParkScreen::SetUp();
    oldFormatter_ = gUIRowFormatter;
    gUIRowFormatter = NamingRowFormatter;
    gStatusTold.clear();
    gPlayerSettings.mCurrent.ConfirmDeleteOn = 0;
    const struct {
      ObjectId id;
      const char* name;
      kit::AttractionSam sam;
    } types[] = {
        {kTimedType, "timed", kit::TimedRide()},
        {kOneCapacityType, "onecap", kit::OneCapacityRide()},
        {kCoasterType, "coaster", kit::CoasterRide()},
        {kShopType, "saltshop", kit::IngredientShop(2)},
        {kPlainShopType, "plainshop", kit::IngredientShop(0)},
        {kPrizeType, "prize", kit::PrizeSideshow(true)},
        {kNoPrizeType, "noprize", kit::PrizeSideshow(false)},
        {kToiletType, "toilet", kit::ToiletFeature()},
        {kStaffRoomType, "staffroom", kit::StaffRoomFeature()},
        {kFeatureType, "feature", kit::PlainFeature()},
        {kUpgradeType, "upgrade", kit::PlacedUpgrade(kTimedType)},
    };
    for (const auto& t : types) data_.Sam(Path(t.name)) = t.sam.Sam();
    data_.WriteGameFolder(game());
    for (const auto& t : types) Add(t.id, t.name, t.sam);
    // The new types get their controls, as a level's types get theirs when it loads.
    world_->mControls.CheckAllControlsInitialised();
  }
  void TearDown() override {
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
    gUIRowFormatter = oldFormatter_;
    ParkScreen::TearDown();
  }

  static std::string Path(const std::string& name) { return "data:rides:" + name + ":" + name + ".sam"; }
  void Add(ObjectId id, const std::string& name, const kit::AttractionSam& sam) {
    const std::u16string wide(name.begin(), name.end());
    ASSERT_EQ(LoadRideRecord(id, wide.c_str(), Path(name).c_str()), 1) << name;
  }
  // A new attraction of the type on its own cell.
  CObject* Place(ObjectId type) {
    const MapId cell = CMap::IdOf(static_cast<int>(20 + 3 * (placed_ % 30)), static_cast<int>(40 + 3 * (placed_ / 30)));
    ++placed_;
    CObject* object = MakeThing<CObject>(cell, type, int32_t{0}, int32_t{0});
    EXPECT_NE(object, nullptr);
    // Its cell is a ride cell, so the editing tools find it there.
    CCellBase::MapCellOf(cell)->mType = CELL_RIDE;
    return object;
  }

  static InterfaceWindow* Panel() { return gUIPanelWindow; }
  // A window anywhere under the given one (the open panel by default).
  static InterfaceWindow* Find(InterfaceWindow* in, int32_t id) {
    for (InterfaceWindow* c = in ? in->GetChild() : nullptr; c; c = c->GetNext()) {
      if (c->GetID() == id) return c;
      if (InterfaceWindow* deeper = Find(c, id)) return deeper;
    }
    return nullptr;
  }
  static InterfaceWindow* Win(int32_t id) { return Find(gUIPanelWindow, id); }
  static bool Shown(int32_t id) {
    InterfaceWindow* w = Win(id);
    return w && (w->GetAttr() & UIATTR_SHOWN);
  }
  static int32_t Press(int32_t id, int32_t state = 0) { return UI_SendMessage(gUIPanelWindow, 256, id, state); }
  static int32_t Control(int32_t id, int32_t value) { return UI_SendMessage(gUIPanelWindow, 2048, id, value); }
  // Replaces the window's client draw object by a recorder; null when the window is missing.
  static InterfaceWindow* Record(int32_t id) {
    InterfaceWindow* w = Win(id);
    if (w) w->SetClientDrawObject(new StatusRecorder(id));
    return w;
  }
  static void Refresh() { UI_SendMessage(gUIPanelWindow, 16, kAnimTimerBase, 0); }
  void Close() {
    UI_SendMessage(gUIPanelWindow, 256, -1, 0);
    UI_DispatchMessages(4096);
  }

  int32_t (*oldFormatter_)(char16_t*, uint32_t, uint32_t, int32_t, int32_t) = nullptr;
  int placed_ = 0;
};

}  // namespace kvl::test
