// The key actions of the cheat and debug tables: weather, money, research, awards, visitors and
// staff, park state, the advisor test, hoardings, coaster constants and the debug keys that do
// nothing in this build.
#include <cstdint>

#include "game/economy/advisor_speech.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_time.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/input/key_actions.h"
#include "game/interface/Intrface.h"
#include "game/interface/MessageCentre.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/save/master_save.h"
#include "game/shell/game_object.h"
#include "game/world/map_cell.h"
#include "game/world/park_fence.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"

// Runs the cheat and debug keys against the live game. The actions read what they work on from
// shared globals: the pointed cell, pointed object or selected thing of the interface, and the
// world with its bank account and map. Small helpers check that these exist, so a key pressed too
// early does nothing and still answers 1; force_ride_breakdown is the one action that can answer
// 0. The advisor tests share this index, which they step and then speak.
int32_t gTestAdvisorIndex = 259;

namespace {

constexpr int32_t kLitterKinds = 6;
// The advisor tests keep their index between 1 and this value.
constexpr int32_t kLastAdvice = 612;
constexpr uint32_t kDosh = 10000;

CMapCell* PointedCell() {
  // Null stands for two cases, no pointed cell and no map yet, so callers need a single test.
  const uint16_t id = gIntrface.mPointedCell;
  return id && gWorldMap ? gWorldMap->GetMapCell(id) : nullptr;
}

int32_t Litter(CMapCell::LitterType kind) {
  if (CMapCell* cell = PointedCell()) cell->PlaceLitter(kind);
  return 1;
}

// The cast is unchecked, so the world's account has to be a CBankAccount. Callers must test for
// null, which is the answer before a world exists.
CBankAccount* Bank() { return gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr; }

int32_t Loan(int kind) {
  if (CBankAccount* bank = Bank()) bank->ApplyForLoan(kind);  // traces its answer to a hook that does nothing
  return 1;
}

int32_t Ticket(int n) {
  // Numbers 0 to 5 are local tickets and 6 to 9 are global ones, whose own count starts again at
  // 0: win_ticket_7 asks for global type 7 - 6 = 1.
  if (n <= 5)
    MasterSave()->EarnedTicket(static_cast<GoldenTicketTypeLocal>(n));
  else
    MasterSave()->EarnedTicket(static_cast<GoldenTicketTypeGlobal>(n - 6), 100);
  return 1;
}

// Staff kinds by model; each is made with its default particulars.
struct StaffKind {
  int model;
};
constexpr StaffKind kGuard{CThing::MODEL_GUARD}, kResearcher{CThing::MODEL_RESEARCHER},
    kMechanic{CThing::MODEL_MECHANIC}, kHandyman{CThing::MODEL_HANDYMAN}, kEntertainer{CThing::MODEL_ENTERTAINER};

int32_t SpawnStaff(StaffKind kind) {
  // The new member of staff starts on the pointed cell. spawn_bag_o_staff comes through here once
  // per kind, so its five all start on the same cell.
  const uint16_t cell = gIntrface.mPointedCell;
  if (cell) STAFF_MakeGeneric(kind.model, cell);
  return 1;
}

int32_t SpawnPersons(int count) {
  const uint16_t cell = gIntrface.mPointedCell;
  if (!gWorld || !cell) return 1;
  // People are made only while the gates report status 1. Otherwise this press just opens the park
  // and makes nobody, and the key has to be pressed again.
  if (gWorld->ParkGates_GetStatus() != 1) {
    gWorld->SetParkOpenOrClosed(1, 0);
    return 1;
  }
  for (int i = 0; i < count; ++i) MakeThing<CPerson>(MapId{cell});
  return 1;
}

void Speak() { ADV_Call(gTestAdvisorIndex); }

}  // namespace

// ---- Money, research and awards ----

int32_t get_doshed_up() {
  if (CBankAccount* bank = Bank()) bank->MakeDeposit(kDosh);
  return 1;
}
int32_t apply_for_loan_1() { return Loan(0); }
int32_t apply_for_loan_2() { return Loan(1); }
int32_t apply_for_loan_3() { return Loan(2); }
int32_t apply_for_loan_4() { return Loan(3); }
int32_t complete_all_research() {
  CResearchLab_CheatCompleteAll();
  return 1;
}
int32_t uncomplete_all_research() {
  CResearchLab_CheatCompleteOnlyPaidFor();
  return 1;
}
int32_t start_cheating() {
  // This status is what lets the game view pass keys to the cheat table, so the key for it sits in
  // the debug table, which is asked without that condition.
  gCheat.SetCheatStatus(true);
  if (CBankAccount* bank = Bank()) bank->MakeDeposit(1);
  return 1;
}
int32_t win_ticket_0() { return Ticket(0); }
int32_t win_ticket_1() { return Ticket(1); }
int32_t win_ticket_2() { return Ticket(2); }
int32_t win_ticket_3() { return Ticket(3); }
int32_t win_ticket_4() { return Ticket(4); }
int32_t win_ticket_5() { return Ticket(5); }
int32_t win_ticket_6() { return Ticket(6); }
int32_t win_ticket_7() { return Ticket(7); }
int32_t win_ticket_8() { return Ticket(8); }
int32_t win_ticket_9() { return Ticket(9); }

// ---- People and staff ----

int32_t spawn_person() { return SpawnPersons(1); }
int32_t spawn_five_persons() { return SpawnPersons(5); }
int32_t spawn_guard() { return SpawnStaff(kGuard); }
int32_t spawn_researcher() { return SpawnStaff(kResearcher); }
int32_t spawn_mechanic() { return SpawnStaff(kMechanic); }
int32_t spawn_handyman() { return SpawnStaff(kHandyman); }
int32_t spawn_entertainer() { return SpawnStaff(kEntertainer); }
int32_t spawn_bag_o_staff() {
  for (const StaffKind& kind : {kGuard, kResearcher, kMechanic, kHandyman, kEntertainer}) SpawnStaff(kind);
  return 1;
}
int32_t populate_park() {
  if (gWorld) gWorld->PopulatePark();
  return 1;
}
int32_t clear_patrol_area() {
  const CThing* thing = gIntrface.mCurrentThing;
  // The selected thing counts here, not the pointed one. The model test comes first because only
  // staff have a patrol area to cancel.
  if (thing && CThing::IsStaff(thing->GetModel())) CStaff_CancelPatrolArea(thing->GetThingId());
  return 1;
}
int32_t start_strike() {
  // The strikes are forced for kinds 0 to 4 before the end-of-month message goes out. That message
  // is a local object, so its address is good only until this function returns.
  for (int kind = 0; kind < 5; ++kind) CStaffHQ_ForceStrike(kind);
  CMsgEndOfMonth endOfMonth;
  CMessageCentre::Get()->PostMessage(&endOfMonth);
  return 1;
}
int32_t show_person_history_info() { return 1; }  // the event history goes to the trace log, which is off

// ---- Park state ----

int32_t place_litter() {
  if (!gWorld) return 1;
  // The cast to unsigned keeps the remainder from going negative. The kind then falls between 1
  // and 5 and never on 0: a random 13 gives 1 + 13 % 5 = 4.
  const uint32_t r = static_cast<uint32_t>(gWorld->GetRand());
  return Litter(static_cast<CMapCell::LitterType>(1 + r % (kLitterKinds - 1)));
}
int32_t place_vomit() { return Litter(CMapCell::LITTER_VOMIT); }
int32_t place_bomb() { return Litter(CMapCell::LITTER_STINKBOMB); }
int32_t cheat_cleanup_park() {
  if (gWorldMap) gWorldMap->CleanUpPark();
  return 1;
}
int32_t create_arrival_vehicle() {
  if (gWorld) gWorld->ArrivalVehicle_DoNextLeg(1);
  return 1;
}
int32_t start_winning_sequence() {
  if (!gWorld) return 1;
  // The same key starts and ends the sequence, depending on whether its animation is playing.
  if (gWorld->IsPlayingWinningAnim())
    gWorld->EndWinningSequence();
  else
    gWorld->StartWinningSequence();
  return 1;
}
int32_t start_bankruptcy_sequence() {
  if (gWorld) gWorld->StartBankruptcySequence();
  return 1;
}
int32_t force_ride_breakdown() {
  CThing* thing = gIntrface.mPointedObject;
  // The model has to be checked before the cast below, which is valid only for a CObject.
  // Answering 0 reports the key as not taken when no such object is pointed.
  if (!thing || thing->GetModel() != CThing::MODEL_OBJECT) return 0;
  CObject* object = static_cast<CObject*>(thing);
  // An object that is already broken down gets no second request, though the key still counts as
  // taken.
  if (!object->IsBrokenDown()) object->RequestBreakdown();
  return 1;
}

// ---- Sound, coaster editing, advisor and hoardings ----

int32_t ChatterToggle() {
  gChatterToggle = !gChatterToggle;
  SND_SetChatterOnOff(gChatterToggle);
  return 1;
}
int32_t TestAdvisor() {
  // While ADV_Stat answers non-zero this key calls ADV_Slap; otherwise it speaks the current index
  // without moving it. The other three tests do nothing in that state, so the index moves only
  // when an entry is spoken.
  if (ADV_Stat()) {
    ADV_Slap();
  } else {
    if (gTestAdvisorIndex > kLastAdvice) gTestAdvisorIndex = 1;
    Speak();
  }
  return 1;
}
int32_t TestAdvisor2() {
  if (ADV_Stat()) return 1;
  gTestAdvisorIndex += 10;
  // Going past the end restarts at 1 and does not carry the excess over: 259 becomes 269, but 605
  // + 10 = 615 becomes 1.
  if (gTestAdvisorIndex > kLastAdvice) gTestAdvisorIndex = 1;
  Speak();
  return 1;
}
int32_t TestAdvisor4() {
  if (ADV_Stat()) return 1;
  gTestAdvisorIndex += 50;
  if (gTestAdvisorIndex > kLastAdvice) gTestAdvisorIndex = 1;
  Speak();
  return 1;
}
int32_t TestAdvisor3() {
  if (ADV_Stat()) return 1;
  gTestAdvisorIndex -= 10;
  // Stepping down stops at 1 instead of going round to the end: 8 - 10 = -2 becomes 1.
  if (gTestAdvisorIndex < 1) gTestAdvisorIndex = 1;
  Speak();
  return 1;
}
int32_t save_hoardings() {
  LLCC_WriteHoardingsToBalanceFile();
  return 1;
}
int32_t save_complete_hoardings() {
  LLCC_WriteCompleteHoardingsToBalanceFile();
  return 1;
}

// ---- No effect (their traces go to hooks that do nothing) ----

#define KVL_NO_EFFECT(name) \
  int32_t name() { return 1; }
// Each line makes a function that only answers 1. The key is therefore still taken on release, and
// tables asked later do not see it.
KVL_NO_EFFECT(force_ride_worn)
KVL_NO_EFFECT(dbgchan0)
KVL_NO_EFFECT(dbgchan1)
KVL_NO_EFFECT(dbgchan2)
KVL_NO_EFFECT(dbgchan3)
KVL_NO_EFFECT(dbgchan4)
KVL_NO_EFFECT(dbgchan5)
KVL_NO_EFFECT(dbgchan6)
KVL_NO_EFFECT(dbgchan7)
KVL_NO_EFFECT(dbgchan8)
KVL_NO_EFFECT(dbgchan9)
KVL_NO_EFFECT(show_script)
KVL_NO_EFFECT(LoadPtclLib)
KVL_NO_EFFECT(save_recording)
KVL_NO_EFFECT(select_debug_person)
KVL_NO_EFFECT(set_allow_loops_no_research)
KVL_NO_EFFECT(next_debug_text_mode)
KVL_NO_EFFECT(toggle_cell_flash)
KVL_NO_EFFECT(force_ride_condemned)
KVL_NO_EFFECT(force_ride_fix)
KVL_NO_EFFECT(debug_cell_neighbs)
KVL_NO_EFFECT(debug_cell_dirs)
KVL_NO_EFFECT(debug_track_cell_neighbs)
KVL_NO_EFFECT(debug_hoarding_cell_neighbs)
KVL_NO_EFFECT(debug_track_cell_dirs)
KVL_NO_EFFECT(wheres_my_script)
KVL_NO_EFFECT(park_attraction_value)
#undef KVL_NO_EFFECT
