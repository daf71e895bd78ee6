// What the pointer tells over the park (the help line, the cursor and what a click will do) and the
// state line of an attraction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/economy/staff_hq.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/help_window.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/ride_preview.h"
#include "tests/game/panels/park_screen_fixture.h"

namespace kvl::test {
namespace {

// Fixture for the state line tests. QuietRide makes an attraction with no condition to report, and
// Strike and Assign then add one condition at a time by writing the fields of the staff
// headquarters, the attraction and the staff member directly. Staff made by Assign are kept in a
// list until Dismiss kills them, so each case must end with Dismiss before the next one starts.
class AttractionStates : public ParkScreen {
 protected:
  // Makes the headquarters on first use and stores its thing id in the world, so that later calls
  // find the same one and strike flags set earlier are kept.
  CStaffHQ* Headquarters() {
    if (!world_->GetStaffHQ()) world_->mStaffHQ = MakeThing<CStaffHQ>()->GetThingId();
    return static_cast<CStaffHQ*>(world_->GetStaffHQ());
  }
  // Kind 0 handymen, 1 mechanics.
  void Strike(int kind, bool on) { Headquarters()->mStrikeLevel[kind].mStriking = on ? 1 : 0; }
  // A mechanic (or a handyman) assigned to the attraction; at work on it, or on the way.
  CStaff* Assign(CObject* o, bool mechanic, bool atWork) {
    // The link is written on both sides: the staff member holds the attraction's id in a field
    // that depends on the trade, and the attraction holds the staff member's id. The state line
    // tells "assigned" from "at work" by the staff member's mState, as in 8 against 9 for an
    // upgrade.
    CStaff* staff = nullptr;
    if (mechanic) {
      auto* m = MakeThing<CMechanic>(o->mEntryPos);
      m->mObjectToRepair = o->GetThingId();
      m->mState = atWork ? CStaff::Repairing : CStaff::WalkingToBreakdown;
      staff = m;
    } else {
      auto* h = MakeThing<CHandyman>(o->mEntryPos);
      // The handyman uses the toilet field even though the cases put him on a kShop object; there
      // FLAG_RELIEF is what turns a service request into handyman's work.
      h->mToiletToClean = o->GetThingId();
      h->mState = atWork ? CStaff::CleaningToilet : CStaff::WalkingToCleanToilet;
      staff = h;
    }
    o->mAssignedStaffMember = staff->GetThingId();
    staff_.push_back(staff);
    return staff;
  }
  // Clearing the list matters as much as killing the staff, since the pointers must not be used
  // again by the next call. The attraction's own mAssignedStaffMember is not touched here, so the
  // caller resets it.
  void Dismiss() {
    for (CStaff* staff : staff_) staff->KillMe();
    staff_.clear();
  }
  // Staff made by Assign since the last Dismiss.
  std::vector<CStaff*> staff_;
  // An open ride with nothing to report: no queue, its exit leading on to open ground.
  CObject* QuietRide(ObjectId type) {
    // Each field set here rules out a state the cases expect elsewhere: zero flags leave out the
    // queue and relief states, mCanLoad 1 makes it open, and the exit one cell on with a direction
    // set avoids state 24, which the last case gets by setting mExitPos to 0.
    const MapId at = Grass();
    CObject* ride = MakeThing<CObject>(at, type, int32_t{0}, int32_t{0});
    ride->mFlags = 0;
    ride->mCanLoad = 1;
    ride->mState = CObject::FUNCTIONING;
    ride->mEntryPos = at;
    ride->mExitPos = static_cast<MapId>(at + 1);
    CCellBase::MapCellOf(ride->mExitPos)->ModifyDirection(DIR_PLUS_Y);
    return ride;
  }
};

TEST_F(AttractionStates, EachSituationGivesItsState) {
  // One row: set changes a fresh quiet ride and the staff situation, mode is passed on to
  // UIMain_GetObjectState, and state is the number it must return.
  struct Case {
    const char* what;
    ObjectId type;
    std::function<void(CObject*)> set;
    int32_t mode;
    int32_t state;
  };
  // Writes only the world's first-of-trade fields and makes no staff, which is enough to tell
  // "none hired" from "hired but unassigned", 5 against 6 for an upgrade. Several cases hire just
  // the other trade, to show that it does not count.
  auto hire = [this](bool mechanics, bool handymen) {
    world_->mFirstMechanic = mechanics ? 1 : 0;
    world_->mFirstHandyman = handymen ? 1 : 0;
  };
  // Some rows set two conditions to pin down which one wins. The condemned ride also requests
  // service with no mechanic hired, which alone would give 17, yet 3 is expected. A broken down
  // ride stays at 2 while its mechanic is on the way and turns to 21 once he is at work.
  const Case cases[] = {
      {"nothing to report", kRide3, [](CObject*) {}, 0, 1},
      {"mode 1", kRide3, [](CObject*) {}, 1, 0},
      {"mode 2, open", kRide3, [](CObject*) {}, 2, 0},
      {"mode 2, closed", kRide3, [](CObject* o) { o->mCanLoad = 0; }, 2, 1},
      {"condemned", kRide3, [](CObject* o) { o->mState = CObject::CONDEMNED; o->mRequestedService = 1; }, 0, 3},
      {"broken down", kRide3, [](CObject* o) { o->mState = CObject::BROKEN_DOWN; }, 0, 2},
      {"broken down, mechanic at work", kRide3,
       [&](CObject* o) { o->mState = CObject::BROKEN_DOWN; Assign(o, true, true); }, 0, 21},
      {"broken down, mechanic on the way", kRide3,
       [&](CObject* o) { o->mState = CObject::BROKEN_DOWN; Assign(o, true, false); }, 0, 2},
      {"kart track unusable", kKart, [](CObject* o) { o->mIsTrackRideValid = 0; }, 0, 25},
      {"upgrade, no mechanic", kRide3, [&](CObject* o) { hire(false, true); o->mState = CObject::AWAITING_UPGRADE; }, 0, 5},
      {"upgrade, strike", kRide3,
       [&](CObject* o) { hire(true, false); Strike(1, true); o->mState = CObject::AWAITING_UPGRADE; }, 0, 7},
      {"upgrade, unassigned", kRide3, [&](CObject* o) { hire(true, false); o->mState = CObject::AWAITING_UPGRADE; }, 0, 6},
      {"upgrade, assigned", kRide3,
       [&](CObject* o) { hire(true, false); o->mState = CObject::AWAITING_UPGRADE; Assign(o, true, false); }, 0, 8},
      {"upgrade, at work", kRide3,
       [&](CObject* o) {
         hire(true, false);
         o->mState = CObject::AWAITING_UPGRADE;
         Assign(o, true, true);
       }, 0, 9},
      {"mechanic wanted, none hired", kRide3, [&](CObject* o) { hire(false, true); o->mRequestedService = 1; }, 0, 17},
      {"mechanic wanted, strike", kRide3,
       [&](CObject* o) { hire(true, true); Strike(1, true); o->mRequestedService = 1; }, 0, 19},
      {"mechanic wanted, unassigned", kRide3, [&](CObject* o) { hire(true, false); o->mRequestedService = 1; }, 0, 18},
      {"mechanic wanted, assigned", kRide3,
       [&](CObject* o) { hire(true, false); o->mRequestedService = 1; Assign(o, true, false); }, 0, 20},
      {"mechanic at work", kRide3,
       [&](CObject* o) {
         // Differs from the row before only in the mechanic being at work, which moves the state
         // from 20 to 21, the same number a broken down ride gives with its mechanic at work.
         hire(true, false);
         o->mRequestedService = 1;
         Assign(o, true, true);
       }, 0, 21},
      {"handyman wanted, none hired", kShop, [&](CObject* o) { hire(true, false); o->mFlags = CObject::FLAG_RELIEF; o->mRequestedService = 1; }, 0, 11},
      {"handyman wanted, strike", kShop,
       [&](CObject* o) {
         hire(false, true);
         // Kind 0 is the handymen's strike; without this line the row would match the unassigned
         // one and give 12 instead of 13.
         Strike(0, true);
         o->mFlags = CObject::FLAG_RELIEF;
         o->mRequestedService = 1;
       }, 0, 13},
      {"handyman wanted, unassigned", kShop,
       [&](CObject* o) { hire(false, true); o->mFlags = CObject::FLAG_RELIEF; o->mRequestedService = 1; }, 0, 12},
      {"handyman wanted, assigned", kShop,
       [&](CObject* o) {
         hire(false, true);
         o->mFlags = CObject::FLAG_RELIEF;
         o->mRequestedService = 1;
         Assign(o, false, false);
       }, 0, 14},
      {"handyman at work", kShop,
       [&](CObject* o) {
         hire(false, true);
         o->mFlags = CObject::FLAG_RELIEF;
         o->mRequestedService = 1;
         Assign(o, false, true);
       }, 0, 15},
      {"queue not connected, open", kShop, [](CObject* o) { o->mFlags = CObject::FLAG_QUEUE; }, 0, 22},
      {"queue not connected, closed", kShop, [](CObject* o) { o->mFlags = CObject::FLAG_QUEUE; o->mCanLoad = 0; }, 0, 23},
      {"exit not connected", kRide3, [](CObject* o) { o->mExitPos = 0; }, 0, 24},
  };
  for (const Case& c : cases) {
    // Staff and strikes go back to none before set runs, so a row starts from the same situation
    // whatever the row before it did. The Strike calls also make sure the headquarters exists from
    // the first row on.
    hire(false, false);
    Strike(0, false);
    Strike(1, false);
    CObject* ride = QuietRide(c.type);
    c.set(ride);
    EXPECT_EQ(UIMain_GetObjectState(ride, c.mode), c.state) << c.what;
    // The ride lets go of its staff member before Dismiss kills him, so it never holds the id of a
    // dead thing, and it is back in the functioning state when it is killed itself.
    ride->mAssignedStaffMember = 0;
    Dismiss();
    ride->mState = CObject::FUNCTIONING;
    ride->KillMe();
  }
  hire(false, false);
}

// The pointer over each kind of place: the context kind, the cursor and the help line, rewritten
// only when what lies under the pointer changes.
TEST_F(ParkScreen, ThePointerTellsWhatLiesBeneathIt) {
  CObject* ride = MakeThing<CObject>(Grass(), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  const MapId rideCell = ride->GetMapId();
  CCellBase::MapCellOf(rideCell)->mType = CELL_RIDE;
  // Has to be another cell than the ride's, as the rows expect kind 2 here and kind 4 there.
  const MapId grass = Grass();
  char16_t rideName[64] = {};
  ride->GetUIName(rideName, 64);
  // The special cells lie in a row at offsets 2 to 6 from the ride.
  const MapId path = static_cast<MapId>(rideCell + 2), queue = static_cast<MapId>(rideCell + 3);
  const MapId pylon = static_cast<MapId>(rideCell + 4), water = static_cast<MapId>(rideCell + 5);
  CCellBase::MapCellOf(path)->mType = CELL_PATH;
  CCellBase::MapCellOf(queue)->mType = CELL_QUEUE;
  CCellBase::MapCellOf(pylon)->mType = CELL_PYLON;
  CCellBase::MapCellOf(water)->mType = CELL_WATER;
  // Kart track over grass, linked to the ride; the ride's track is not closed yet.
  const MapId track = static_cast<MapId>(rideCell + 6);
  // Track is kept in its own cell layer, so the map cell below keeps its type. The parent is the
  // ride's map cell, not its thing id.
  CCellBase::TrackCellOf(track)->mType = CELL_KART_TRACK;
  CCellBase::TrackCellOf(track)->mParentID = rideCell;
  ride->mIsTrackRideValid = 0;
  const MapId gate = world_->mMap.GetParkEntrancePos(0), booth = world_->mMap.GetTicketBoothPos(1);
  // Cell 0 serves as the neutral place in the loop below, so a gate or booth at 0 could not be
  // told from pointing at nothing.
  ASSERT_NE(gate, 0);
  ASSERT_NE(booth, 0);
  CPerson* visitor = MakeThing<CPerson>(grass);
  visitor->mArrivalIndex = 42;
  CGuard* guard = MakeThing<CGuard>(grass);
  guard->SetName(u"Gus");

  struct Case {
    const char* what;
    MapId cell;
    CThing* walker;
    uint16_t shift;
    int32_t kind, cursor;
    std::u16string help;
  };
  const std::u16string guardName = u"Staff: Gus";
  // Shift value 3 makes the visitor row describe the person; the same visitor with 0 falls through
  // to the grass under him, kind 2. The guard is described without Shift.
  const Case cases[] = {
      {"grass", grass, nullptr, 0, 2, 3, u"Click to lay a path"},
      {"path", path, nullptr, 0, 1, 3, u"Click to lay more path"},
      {"queue", queue, nullptr, 0, 3, 4, u"Click to extend the queue"},
      {"ride", rideCell, nullptr, 0, 4, 2, u"Ride: " + std::u16string(rideName)},
      {"pylon", pylon, nullptr, 0, 6, 11, u"Click to edit the coaster"},
      {"water", water, nullptr, 0, 0, 0, u""},
      {"kart track", track, nullptr, 0, 5, 6, u"Click to edit the track"},
      {"the gates", gate, nullptr, 0, 14, 2, u"The park gates"},
      {"the cell before the gates", static_cast<MapId>(gate - 1), nullptr, 0, 14, 2, u"The park gates"},
      {"a ticket booth", booth, nullptr, 0, 13, 2, u"The ticket booth"},
      {"a visitor, Shift held", grass, visitor, 3, 7, 2, u"Visitor 42"},
      {"a visitor, no Shift", grass, visitor, 0, 2, 3, u"Click to lay a path"},
      {"a guard", grass, guard, 0, 11, 2, guardName},
  };
  for (const Case& c : cases) {
    // From a neutral place, so every case changes the kind.
    gIntrface.mPointedCell = 0;
    gIntrface.mPointedWalker = nullptr;
    gUIMainShiftState = 0;
    ContextMouse(0);
    // Set after the neutral call, so only the call on the row's own cell can replace it.
    gUIHelpWindow.mText = u"unchanged";
    gIntrface.mPointedCell = c.cell;
    gIntrface.mPointedWalker = c.walker;
    gUIMainShiftState = c.shift;
    ContextMouse(0);
    EXPECT_EQ(gContextKind, c.kind) << c.what;
    EXPECT_EQ(gGameWindow->mCursor, c.cursor) << c.what;
    // Kind 0 writes no help at all, so the empty text in the water row is not compared; the marker
    // must still be there.
    EXPECT_EQ(gUIHelpWindow.mText, c.kind == 0 ? u"unchanged" : c.help) << c.what;
    // The same place again: nothing is rewritten.
    gUIHelpWindow.mText = u"unchanged";
    ContextMouse(0);
    EXPECT_EQ(gUIHelpWindow.mText, u"unchanged") << c.what;
  }
  gIntrface.mPointedWalker = nullptr;
  gUIMainShiftState = 0;

  // While a locator is up nothing is described.
  gStaffPanelState = 1;
  // The last row left kind 11 and cursor 2, and grass would normally give 2 and 3, so the zeros
  // show that the description is taken away.
  gIntrface.mPointedCell = grass;
  ContextMouse(0);
  EXPECT_EQ(gContextKind, 0);
  EXPECT_EQ(gGameWindow->mCursor, 0);
  gStaffPanelState = 0;
}

// Clicks by what the pointer described: the gates and booths open the entry price, a visitor with
// Shift its status panel, track selects its ride for editing, a pylon opens the coaster editor.
TEST_F(ParkScreen, AClickActsOnWhatThePointerDescribed) {
  const MapId grass = Grass();
  CPerson* visitor = MakeThing<CPerson>(grass);
  CObject* ride = MakeThing<CObject>(grass, ObjectId{kRide3}, int32_t{0}, int32_t{0});
  const MapId pylon = static_cast<MapId>(ride->GetMapId() + 1);
  CCellBase::MapCellOf(pylon)->mType = CELL_PYLON;
  // The click has to get from the pylon or track cell to its ride, so both carry the ride's map
  // cell as parent.
  CCellBase::MapCellOf(pylon)->mParentID = ride->GetMapId();
  const MapId track = static_cast<MapId>(ride->GetMapId() + 2);
  CCellBase::TrackCellOf(track)->mType = CELL_KART_TRACK;
  CCellBase::TrackCellOf(track)->mParentID = ride->GetMapId();
  struct Case {
    const char* what;
    MapId cell;
    CThing* walker;
    uint16_t shift;
    // True only for the visitor row; the other rows are told apart by their cell in the loop.
    bool opensPanel;
  };
  const Case cases[] = {
      {"the gates", world_->mMap.GetParkEntrancePos(1), nullptr, 0, false},
      {"a booth", world_->mMap.GetTicketBoothPos(0), nullptr, 0, false},
      {"a visitor", grass, visitor, 3, true},
      {"kart track", track, nullptr, 0, false},
      {"a pylon", pylon, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    // Without this, a selection left from an earlier row could satisfy the track check.
    UI_ClearSelected();
    gIntrface.mPointedCell = c.cell;
    gIntrface.mPointedWalker = c.walker;
    gUIMainShiftState = c.shift;
    Send(65537, At(500, 500), 0);
    Send(65541, 0, At(500, 500));
    if (c.opensPanel) {
      EXPECT_TRUE(gVisitorStatusPanel.IsOpen()) << c.what;
      EXPECT_EQ(gStaffRoomPanelThing, visitor) << c.what;
      UIMain_CheckPanel();
      UI_DispatchMessages(4096);
    } else if (c.cell == track) {
      EXPECT_EQ(UI_GetSelectedObject(), ride) << c.what;  // track selects its ride
    } else if (c.cell == pylon) {
      EXPECT_EQ(gCoasterEditObject, ride) << c.what;  // the coaster panel took the ride for editing
    } else {
      // The entry price panel.
      EXPECT_NE(gParkScreenWindow, nullptr) << c.what;
      // The gates and the booth check the same window pointer, so a panel left open by the first
      // would let the second pass without opening anything.
      RemoveEntryPricePanel();
      UI_DispatchMessages(4096);
    }
    Send(65540, 0, At(500, 500));
    CMouse::AssignDefaultMode();
  }
  // The pylon row comes last, so edit mode is still on here, even after the default mouse mode was
  // assigned, and has to be ended by hand.
  EXPECT_TRUE(gCoasterEditMode);
  EndCoasterEditMode();
  gIntrface.mPointedWalker = nullptr;
  gUIMainShiftState = 0;
}

// In the first-person target mode only rides are offered; elsewhere the help asks for one.
TEST_F(ParkScreen, TheCamcorderOffersRides) {
  CObject* ride = MakeThing<CObject>(Grass(), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  char16_t rideName[64] = {};
  ride->GetUIName(rideName, 64);
  gUIInterface.CamcorderMode();
  ASSERT_EQ(CurrentMode(), 9);
  UnhighlightRide();
  // The candidate is set by hand; pointing at the ride must then turn it into the highlighted one.
  SetPotentiallyHighlightedRide(ride->RideSet());
  gIntrface.mPointedCell = ride->GetMapId();
  ContextMouse(0);
  EXPECT_EQ(gUIHelpWindow.mText, u"Ride: " + std::u16string(rideName));
  EXPECT_EQ(gHighlightedRide, ride->RideSet());
  SetPotentiallyHighlightedRide(nullptr);
  UnhighlightRide();
  // With candidate and highlight cleared, a cell three further on must replace the ride's name
  // with the request.
  gIntrface.mPointedCell = static_cast<MapId>(ride->GetMapId() + 3);
  ContextMouse(0);
  EXPECT_EQ(gUIHelpWindow.mText, u"Choose a ride");
  CMouse::AssignDefaultMode();
}

// The camcorder offers a ride on any cell of it a click takes the player on it from: its footprint,
// entrance and exit lead to it. A queue leads to it too, but a click there starts a walk.
TEST_F(ParkScreen, TheCamcorderOffersARideOnItsLinkedCells) {
  CObject* ride = MakeThing<CObject>(Grass(), ObjectId{kRide3}, int32_t{0}, int32_t{0});
  char16_t rideName[64] = {};
  ride->GetUIName(rideName, 64);
  const std::u16string offered = u"Ride: " + std::u16string(rideName);
  gUIInterface.CamcorderMode();
  ASSERT_EQ(CurrentMode(), 9);
  const struct {
    CELL_MODES type;
    const char16_t* help;
  } cases[] = {{CELL_RIDE, offered.c_str()},
               {CELL_RIDE_ENTRANCE, offered.c_str()},
               {CELL_RIDE_EXIT, offered.c_str()},
               {CELL_QUEUE, u"Choose a ride"}};
  // One neighbouring cell takes each type in turn, so only its type differs between the rows.
  const MapId linked = static_cast<MapId>(ride->GetMapId() + 1);
  for (const auto& c : cases) {
    CCellBase::MapCellOf(linked)->mType = c.type;
    CCellBase::MapCellOf(linked)->mParentID = ride->GetMapId();
    gIntrface.mPointedCell = ride->GetMapId();  // from the cell the ride is listed on
    ContextMouse(0);
    // Moving here from the ride's own cell checks that the offer stays on the footprint, entrance
    // and exit but gives way to the request on a queue, although the queue cell has the same
    // parent.
    gIntrface.mPointedCell = linked;
    ContextMouse(0);
    EXPECT_EQ(gUIHelpWindow.mText, c.help) << c.type;
  }
  CCellBase::MapCellOf(linked)->mParentID = 0;
  UnhighlightRide();
  CMouse::AssignDefaultMode();
}

}  // namespace
}  // namespace kvl::test
