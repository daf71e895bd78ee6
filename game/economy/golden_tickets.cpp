/*
 * Turns park figures into tickets, and tickets into ride types. A check reads the park analyser,
 * compares the figure with its threshold and calls EarnedGoldenTicket, which asks the master save
 * whether anything is new; only then does TellTheWorld post the advisor's messages. Buying runs
 * from a ride type's cost to the save's spending power. The tickets themselves live in the master
 * save. The rest fills the frame with quads in randomly picked near-white colours.
 */
#include "game/economy/golden_tickets.h"

#include "base/log.h"
#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/shell/game_type.h"
#include "game/world/world.h"
#include "host/msl.h"
#include "platform/gl_entry.h"

namespace {

// Counted in units of 100 nanoseconds: 30 days are 2,592,000 seconds, times 10,000,000.
constexpr int64_t kMonth = 25920000000000LL;  // 30 days

int32_t Local(const char* field) { return EconomyBalanceValue("GoldenTicketLocal", field, -1); }
int32_t Global(const char* field) { return EconomyBalanceValue("GoldenTicketGlobal", field, -1); }

// A ticket the park's figures earned, as the log tells it.
void LogWon(const char* family, int kind, int32_t won) {
  KellsUtilities::UDebug("golden ticket won: %s %d (answer %d)", family, kind, static_cast<int>(won));
}

void Announce(int32_t message, int32_t response) {
  CMsgAdvisor msg(CAdvisorRequest(message, 0, 0, response));
  CMessageCentre::Get()->PostMessage(&msg);
}

int32_t TicketCost(ObjectId type) {
  const RideInfo* info = gRideDatabase.GetRideInfo(static_cast<uint16_t>(type));
  // A type the ride database does not know costs 0, so CanIAfford accepts it whenever spending
  // power is not negative.
  return info ? info->mBalance.Int("UsageInfo", "GoldenTicketCost") : 0;
}

}  // namespace

CGoldenTicketControl& GoldenTicketControl() {
  static CGoldenTicketControl control;
  return control;
}

void CGoldenTicketControl::CheckForTickets() {
  if (gGameType != kGameTypeNormal) return;
  CheckForLocal();
  CheckForGlobal();
  CheckForSecret();
}

void CGoldenTicketControl::CheckForLocal() {
  CParkAnalyser* a = ParkAnalyser();
  if (!a || !gWorld) return;
  CFSGlobalMasterSave* save = MasterSave();
  auto have = [save](int kind) { return save->HaveTicket(static_cast<GoldenTicketTypeLocal>(kind)); };
  auto earn = [this](int kind) { EarnedGoldenTicket(static_cast<GoldenTicketTypeLocal>(kind)); };
  CThing* bank = gWorld->GetBankAccount();
  // The model is checked before the cast below. Without a bank account profit reads 0, so ticket 4
  // also tests this flag; otherwise a negative threshold would be passed by a park with no
  // account.
  const bool banked = bank && bank->mModel == CThing::MODEL_BANKACCOUNT;
  const int32_t months = Local("RecentVisitorMonths");
  const int admissions = a->NumberOfVisitorsSinceBeginning(), inPark = a->NumberOfVisitorsInPark();
  const int recent = a->NumberOfVisitorsInLastMonths(months);
  const float happiness = a->GetHappinessLevel();
  const int32_t profit = banked ? static_cast<CBankAccount*>(bank)->GetProfitThisYear() : 0;
  // Whole months only, as the division drops the rest: 95 days give 3.
  const int64_t monthsRun = gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceSessionStart() / kMonth;
  // The figures each check weighs, so a ticket won can be set beside the figure that won it.
  KellsUtilities::UDebug("golden-ticket figures on turn %u: %d admissions, %d in the park, happiness %.1f, profit %d, "
                         "%d admissions in the last %d months after %lld months\n",
                         static_cast<unsigned>(gWorld->mGameTick), admissions, inPark, static_cast<double>(happiness),
                         static_cast<int>(profit), recent, static_cast<int>(months), static_cast<long long>(monthsRun));
  if (!have(0) && admissions > Local("Visitors")) earn(0);
  if (!have(1) && inPark > Local("PeopleInPark")) earn(1);
  // Happiness alone is not enough: the park must also hold more than a set number of visitors, so
  // a few contented ones cannot win this.
  if (!have(2) && happiness > static_cast<float>(Local("Happiness")) && inPark > Local("AtLeastThisManyHappyPeople"))
    earn(2);
  if (!have(3) && a->AllObjectsResearchedAndPresent()) earn(3);
  if (!have(4) && banked && profit > Local("ProfitYear")) earn(4);
  // The park must have run longer than the window it is judged on. With a window of 3 months,
  // monthsRun must reach 4, which is 120 days.
  if (!have(5) && recent > Local("RecentVisitors") && monthsRun > months) earn(5);
}

void CGoldenTicketControl::CheckForGlobal() {
  CParkAnalyser* a = ParkAnalyser();
  if (!a) return;
  ThingId thing = 0;
  // Unlike the local checks, this does not ask first whether the ticket is held, because the save
  // also weighs the value and can answer that an award moved. The comparison is made in 64 bits,
  // before the value is narrowed for the save.
  auto earn = [this](int kind, int64_t value, int32_t key) {
    if (value > key) EarnedGoldenTicket(static_cast<GoldenTicketTypeGlobal>(kind), static_cast<int32_t>(value));
  };
  const int64_t coaster = a->GetHighestCoaster(&thing, 0), karts = a->GetMostExcitingGokart(&thing);
  const int64_t water = a->GetLongestTrackRideOfTrackType(&thing, 2), covered = a->NumberOfCellsCoveredByObjects();
  KellsUtilities::UDebug("golden-ticket records: coaster %lld high, karts %lld exciting, water track %lld long, "
                         "%lld cells covered\n",
                         static_cast<long long>(coaster), static_cast<long long>(karts), static_cast<long long>(water),
                         static_cast<long long>(covered));
  earn(0, coaster, Global("CoasterHeight"));
  earn(1, karts, Global("GokartExcitement"));
  earn(2, water, Global("WaterLength"));
  earn(3, covered, Global("MinCellsCovered"));
}

void CGoldenTicketControl::CheckForSecret() {
  CParkAnalyser* a = ParkAnalyser();
  const auto cameras = static_cast<GoldenTicketTypeSecret>(0);
  if (a && !MasterSave()->HaveTicket(cameras) && a->PercentageOfParkCoveredByCameras() == 100)
    EarnedGoldenTicket(cameras);
}

bool CGoldenTicketControl::EarnedGoldenTicket(GoldenTicketTypeLocal kind) {
  // The save both records the ticket and says what changed, so this must run before any
  // announcement. The two overloads below follow the same steps.
  const int32_t won = MasterSave()->EarnedTicket(kind);
  if (won == kTicketNothingNew) return false;
  LogWon("local", kind, won);
  TellTheWorld(kind, static_cast<GoldenTicketTypeWon>(won));
  return true;
}

bool CGoldenTicketControl::EarnedGoldenTicket(GoldenTicketTypeGlobal kind, int32_t value) {
  const int32_t won = MasterSave()->EarnedTicket(kind, value);
  if (won == kTicketNothingNew) return false;
  LogWon("global", kind, won);
  TellTheWorld(kind, static_cast<GoldenTicketTypeWon>(won));
  return true;
}

bool CGoldenTicketControl::EarnedGoldenTicket(GoldenTicketTypeSecret kind) {
  const int32_t won = MasterSave()->EarnedTicket(kind);
  if (won == kTicketNothingNew) return false;
  LogWon("secret", kind, won);
  TellTheWorld(kind, static_cast<GoldenTicketTypeWon>(won));
  return true;
}

void CGoldenTicketControl::TellTheWorld(GoldenTicketTypeLocal kind, GoldenTicketTypeWon won) {
  // Answers 1 to 3 pick consecutive messages, here 215 to 217; an answer of 2 gives 216. Other
  // answers post nothing here.
  if (won >= 1 && won <= 3) Announce(214 + won, kind);
  TellIfFirst();
}

void CGoldenTicketControl::TellTheWorld(GoldenTicketTypeGlobal kind, GoldenTicketTypeWon won) {
  if (won >= 1 && won <= 3) Announce(219 + won, kind);
  // A moved award gets a further message of its own, 234 to 237 by kind; the bounds on kind keep
  // the number inside those four.
  if (won == kTicketAwardMoved && kind >= 0 && kind < 4) Announce(234 + kind, -1);
  TellIfFirst();
}

void CGoldenTicketControl::TellTheWorld(GoldenTicketTypeSecret kind, GoldenTicketTypeWon won) {
  if (won >= 1 && won <= 3) Announce(224 + won, kind);
  TellIfFirst();
}

void CGoldenTicketControl::TellIfFirst() {
  // Runs after the save has been told, so the count already takes in the new ticket. Secret ones
  // count too, so one of them can be the first.
  if (MasterSave()->HowManyTicketsIncludingSecrets() != 1) return;
  Announce(311, -1);
  Announce(315, -1);
}

int CGoldenTicketControl::HowManyTickets() { return MasterSave()->HowManyTickets(); }

bool CGoldenTicketControl::SpendTicketOn(ObjectId type) {
  // An online game approves the purchase without charging or recording anything.
  if (gGameType == kGameTypeOnline) return true;
  const int32_t cost = TicketCost(type);
  if (MasterSave()->SpendingPower() < cost) return false;
  // The save can still refuse after the cost check, answering 0; the caller must then treat the
  // type as not bought.
  if (MasterSave()->SpendTicketOn(type, cost) == 0) return false;
  KellsUtilities::UDebug("golden tickets spent on ride type %u: %d, %d left to spend\n", static_cast<unsigned>(type),
                         static_cast<int>(cost), static_cast<int>(MasterSave()->SpendingPower()));
  return true;
}

bool CGoldenTicketControl::HasBeenBought(ObjectId type) { return MasterSave()->HasBeenBought(type); }

bool CGoldenTicketControl::CanIAfford(ObjectId type) { return MasterSave()->SpendingPower() >= TicketCost(type); }

const double gWhiteOutColors[4][4] = {
    {1.0, 1.0, 1.0, 1.0}, {0.92, 0.92, 0.92, 1.0}, {0.84, 0.84, 0.86, 1.0}, {0.96, 0.96, 0.9, 1.0}};

void WhiteOutQuads(void (*quad)(double x, double y, int colour, void* user), void* user) {
  constexpr double kWidth = 1.0 / 160.0, kHeight = 1.0 / 120.0;
  for (int column = 0;; ++column) {
    const double x = -1.0 + column * kWidth;
    // The small tolerance keeps rounding from dropping the column at x = 1.0, which is number 320.
    // The next would start at 1.00625 and ends the loop.
    if (x > 1.0 + 1e-9) break;
    // The mask gives 0 to 3, matching the four rows of gWhiteOutColors. One random number is drawn
    // per quad, 321 * 241 = 77361 for each call.
    for (int row = 0; row < 241; ++row) quad(x, -1.0 + row * kHeight, Rand() & 3, user);
  }
}

void STATIC_WhiteOut() {
  // Saves the switches turned off below, which glPopAttrib restores. The current colour is not
  // among them, so it stays at the last quad's. No matrix is set here, so the caller's matrices
  // decide where the quads land.
  glPushAttrib(GL_ENABLE_BIT);
  for (GLenum cap : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_BLEND, GL_FOG}) glDisable(cap);
  glBegin(GL_QUADS);
  WhiteOutQuads(
      [](double x, double y, int colour, void*) {
        // These must equal the sizes in WhiteOutQuads, which spaces the corners; otherwise the
        // quads would overlap or leave gaps.
        constexpr double kWidth = 1.0 / 160.0, kHeight = 1.0 / 120.0;
        glColor4dv(gWhiteOutColors[colour]);
        glVertex2d(x, y);
        glVertex2d(x + kWidth, y);
        glVertex2d(x + kWidth, y + kHeight);
        glVertex2d(x, y + kHeight);
      },
      nullptr);
  glEnd();
  glPopAttrib();
}

void __sinit_GoldenTickets_cpp() {
  // The module's fixed texts are constants here.
}
