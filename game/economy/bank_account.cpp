/*
 * Keeps the park's balance, its loans and the year's profit, and decides when a long debt becomes
 * bankruptcy. Deposits and withdrawals go through two routines that also book the sums with the
 * park analyser, while the month message adds the batched money, takes the loan instalments and
 * then tests how long the park has been in debt. That watch rests on mLastBalance and
 * mTurnEnteredRed, which withdrawals keep up to date. Too long a debt is posted as an event, and
 * the account's own message handler starts the bankruptcy sequence. Amounts and loan terms come
 * from the main balance table.
 */
#include "game/economy/bank_account.h"

#include <cmath>

#include "base/log.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/interface/MessageCentre.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/world.h"

namespace {

// In 100-ns units, and tested with a strict greater-than, so exactly 180 days in the red is
// already enough.
constexpr int64_t kBankruptAfter = 155519999999999;  // 180 days less one unit

int32_t Balance(const char* group, const char* field, int row) { return EconomyBalanceValue(group, field, row); }

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0; }

// Money moves on the account's 32-bit sums as a 32-bit machine adds: a sum past the range wraps.
// Loaded records may hold any values, so nothing here may overflow a signed product or sum.
void AddTo(int32_t& total, int64_t amount) {
  total = static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

// What a loan costs in interest each month: (period x repayment - amount) / period, taken wide.
int64_t MonthlyInterest(const LoanRecord& l) {
  if (l.repayment_period_in_months == 0) return 0;
  return (int64_t{l.repayment_period_in_months} * l.monthly_repayment - l.amount_available) /
         l.repayment_period_in_months;
}

// A month sum of the analyser, when the world has one.
void Book(CHistory<int, 144> CParkAnalyser::*series, uint32_t amount) {
  if (CParkAnalyser* a = ParkAnalyser()) (a->*series).mTemp += static_cast<int>(amount);
}

}  // namespace

// A negative row asks for a group without rows and reads its first value. Otherwise the value lies
// row x stride entries in. A missing entry and a real 0 look the same to the caller.
int32_t EconomyBalanceValue(const char* group, const char* field, int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() ||
      !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value[row < 0 ? 0 : row * ref.stride].i;
}

uint32_t MonthlyRepayment(int32_t amount, int32_t aprPercent, int32_t months) {
  if (months == 0) return 0;
  // For 10000 at 10 percent over 12 months the exponent is 0.5: 10000 x 1.0488 / 12 = 874.007, cut
  // to 874.
  double value = amount * std::pow(1.0 + aprPercent / 100.0, months / 12.0 * 0.5) / months;
  // A rate below -100 percent can make pow return NaN, and converting NaN or an out-of-range
  // double to an integer is undefined, so these cases are settled before the cast.
  if (std::isnan(value) || value < 0) return 0;
  if (value >= 4294967296.0) return 4294967295u;
  return static_cast<uint32_t>(value);
}

CBankAccount::CBankAccount() : CThing(1, MODEL_BANKACCOUNT) {
  mBalance = Balance("BankAccountInfo", "InitialCash", -1);
  mAdmissionFee = static_cast<uint32_t>(Balance("BankAccountInfo", "InitialAdmissionFee", -1));
  for (int i = 0; i < kLoans; ++i) {
    LoanRecord& l = mLoans[i];
    l = LoanRecord{};
    l.amount_available = Balance("LoanInfo", "LoanAmount", i);
    l.APR_in_percent = Balance("LoanInfo", "APRInPercent", i);
    l.repayment_period_in_months = Balance("LoanInfo", "RepaymentPeriodInMonths", i);
    l.lenderNameIndex = Balance("LoanInfo", "Lendername", i);
    // This is just the starting value; GetLoanInfo and AnyLoanAvailable work it out again from the
    // park's value. The unsigned compare makes a negative amount unavailable.
    l.loan_available = static_cast<uint32_t>(l.amount_available) <= 10000 ? 1 : 0;
    l.monthly_repayment =
        static_cast<int32_t>(MonthlyRepayment(l.amount_available, l.APR_in_percent, l.repayment_period_in_months));
  }
  // Without an id the bus has nothing to deliver to. Message 12 runs the monthly update, 13 clears
  // the year's profit and 19 carries events.
  if (mId == 0) return;
  CMessageCentre* bus = CMessageCentre::Get();
  bus->Subscribe(mId, 12);
  bus->Subscribe(mId, 19);
  bus->Subscribe(mId, 13);
}

CBankAccount* ParkBankAccount() {
  CThing* thing = gWorld ? gWorld->GetBankAccount() : nullptr;
  // The model is checked before the downcast, so a thing of another kind counts as no account.
  return thing && thing->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(thing) : nullptr;
}

int32_t BANK_GetBalance() {
  const CBankAccount* bank = ParkBankAccount();
  return bank ? bank->GetBalance() : 0;
}

void BANK_MakeWithdrawal(int32_t amount) {
  if (CBankAccount* bank = ParkBankAccount()) bank->MakeWithdrawal(static_cast<uint32_t>(amount));
}

void BANK_MakeDeposit(int32_t amount) {
  if (CBankAccount* bank = ParkBankAccount()) bank->MakeDeposit(static_cast<uint32_t>(amount));
}

// mLastBalance is left alone here: the watch on the red sees a deposit at the next withdrawal.
void CBankAccount::MakeDeposit(uint32_t amount) {
  AddTo(mBalance, amount);
  Book(&CParkAnalyser::mMonthlyIncome, amount);
  AddTo(mProfitThisYear, amount);
}

void CBankAccount::Withdraw(uint32_t amount) {
  if (!mWithdrawalsEnabled) return;
  AddTo(mBalance, -int64_t{amount});
  // The turn is stored just on the step from a non-negative mLastBalance to a negative balance.
  // Going from 100 to -50 stores it; a further withdrawal to -60 keeps it, so the debt's age runs
  // from its start. The compare must come before mLastBalance is overwritten.
  if (mBalance < 0 && mLastBalance >= 0) mTurnEnteredRed = Tick();
  mLastBalance = mBalance;
  Book(&CParkAnalyser::mMonthlyExpenditure, amount);
  AddTo(mProfitThisYear, -int64_t{amount});
}

void CBankAccount::MakeWithdrawal(uint32_t amount) { Withdraw(amount); }

void CBankAccount::PayAdmission() {
  MakeDeposit(mAdmissionFee);
  Book(&CParkAnalyser::mMonthlyAdmission, mAdmissionFee);
  if (CParkAnalyser* a = ParkAnalyser()) a->PersonPaidAdmission(static_cast<int>(mAdmissionFee));
}

int CBankAccount::GetNumberOfLoansBought() const {
  int n = 0;
  for (const LoanRecord& l : mLoans) n += l.loan_bought != 0;
  return n;
}

bool CBankAccount::Available(int loan) const {
  // The credit left is the park's value less what is still owed, taken in 64 bits so that it can
  // go negative. A value of 50000 with 20000 owed allows a loan of up to 30000.
  int64_t credit = static_cast<int64_t>(ParkAnalyser() ? ParkAnalyser()->GetParkValue(20) : 0) - TotalOutstandingOnLoans();
  return mLoans[loan].amount_available <= credit;
}

LoanRecord CBankAccount::GetLoanInfo(int loan) {
  if (loan < 0 || loan >= kLoans) return LoanRecord{};
  mLoans[loan].loan_available = Available(loan) ? 1 : 0;
  return mLoans[loan];
}

// Stops at the first loan that can be taken, so the loan_available flags of later records may be
// stale afterwards. GetLoanInfo refreshes the one it returns.
bool CBankAccount::AnyLoanAvailable() {
  for (int i = 0; i < kLoans; ++i) {
    mLoans[i].loan_available = Available(i) ? 1 : 0;
    if (mLoans[i].loan_available && !mLoans[i].loan_bought) return true;
  }
  return false;
}

int CBankAccount::ApplyForLoan(int loan) {
  if (loan < 0 || loan >= kLoans || mLoans[loan].loan_bought) return 0;
  uint32_t amount = static_cast<uint32_t>(mLoans[loan].amount_available);
  // Borrowed money counts as the month's income but not as profit, so MakeDeposit is not used
  // here.
  AddTo(mBalance, amount);
  Book(&CParkAnalyser::mMonthlyIncome, amount);
  mLoans[loan].loan_bought = 1;
  return 1;
}

uint32_t CBankAccount::OutstandingOnLoan(int loan) const {
  if (loan < 0 || loan >= kLoans || !mLoans[loan].loan_bought) return 0;
  const LoanRecord& l = mLoans[loan];
  // The debt is the instalments still to come, interest included: 3 of 12 months paid at 874
  // leaves 9 x 874 = 7866. Unsigned arithmetic lets odd loaded values wrap without undefined
  // behaviour.
  return (static_cast<uint32_t>(l.repayment_period_in_months) - static_cast<uint32_t>(l.months_repaid)) *
         static_cast<uint32_t>(l.monthly_repayment);
}

uint32_t CBankAccount::TotalOutstandingOnLoans() const {
  uint32_t total = 0;
  for (int i = 0; i < kLoans; ++i) total += OutstandingOnLoan(i);
  return total;
}

int CBankAccount::GetCheapestLoanTaken() const {
  int best = -1;
  uint32_t least = 0;
  for (int i = 0; i < kLoans; ++i) {
    uint32_t owed = OutstandingOnLoan(i);
    if (!mLoans[i].loan_bought || owed == 0) continue;
    // The strict compare keeps the lower index when two loans owe the same.
    if (best < 0 || owed < least) best = i, least = owed;
  }
  return best;
}

int CBankAccount::PayOffLoan(int loan) {
  if (loan < 0 || loan >= kLoans || !mLoans[loan].loan_bought) return 0;
  LoanRecord& l = mLoans[loan];
  uint32_t owed = OutstandingOnLoan(loan);
  if (static_cast<int64_t>(mBalance) < static_cast<int64_t>(owed)) return 0;
  Withdraw(owed);
  const int64_t remaining = int64_t{l.repayment_period_in_months} - l.months_repaid;
  // The interest of the months not yet paid is not owed: it goes back on the year's profit.
  if (l.repayment_period_in_months != 0) {
    const uint32_t unpaid = static_cast<uint32_t>(MonthlyInterest(l)) * static_cast<uint32_t>(remaining);
    // Withdraw has already taken the whole debt off the profit. Adding back all but the interest
    // leaves the remaining interest as the net charge: with 7866 owed and 9 months at 40, 7506
    // returns and the profit falls by 360.
    AddTo(mProfitThisYear, int64_t{owed} - int64_t{unpaid});
  }
  l.loan_bought = 0;
  l.months_repaid = 0;
  return 1;
}

int64_t CBankAccount::BeenInTheRedFor() const {
  if (mLastBalance >= 0 || !gWorld) return 0;
  return gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceGameTurn(mTurnEnteredRed);
}

void CBankAccount::MonthlyUpdate() {
  // The batch goes in before the instalments come out, so its money counts when Withdraw checks
  // for the red.
  MakeDeposit(static_cast<uint32_t>(mBatchBalance));
  mBatchBalance = 0;
  for (LoanRecord& l : mLoans) {
    if (!l.loan_bought) continue;
    Withdraw(static_cast<uint32_t>(l.monthly_repayment));
    l.months_repaid = static_cast<int32_t>(static_cast<uint32_t>(l.months_repaid) + 1);
    // Repaying the principal is no loss: of an instalment of 874 with 40 interest, 834 goes back
    // and the profit drops by 40.
    if (l.repayment_period_in_months != 0) AddTo(mProfitThisYear, int64_t{l.monthly_repayment} - MonthlyInterest(l));
    if (l.months_repaid == l.repayment_period_in_months) {
      // After the last instalment the record is free again, and ApplyForLoan will accept it anew.
      l.loan_bought = 0;
      l.months_repaid = 0;
    }
  }
  // The runs read the month's instalments and the watch on the red from this line.
  if (mLastBalance < 0)
    KellsUtilities::UDebug("bank at the month's end on turn %u: balance %d, %d loans taken, %u owed, in the red since turn %u\n",
                           Tick(), mBalance, GetNumberOfLoansBought(), TotalOutstandingOnLoans(), mTurnEnteredRed);
  else
    KellsUtilities::UDebug("bank at the month's end on turn %u: balance %d, %d loans taken, %u owed, not in the red\n",
                           Tick(), mBalance, GetNumberOfLoansBought(), TotalOutstandingOnLoans());
  // Both balances must be negative, because a deposit since the last withdrawal may have lifted
  // mBalance while mLastBalance still shows the debt.
  if (mBalance < 0 && mLastBalance < 0 && gWorld &&
      gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceGameTurn(mTurnEnteredRed) > kBankruptAfter) {
    CMsgEvent bankrupt(2);
    CMessageCentre::Get()->PostMessage(&bankrupt);
  }
}

void CBankAccount::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  switch (msg->GetType()) {
    case 12: MonthlyUpdate(); break;
    case 13: mProfitThisYear = 0; break;
    case 19: {
      int kind = static_cast<CMsgEvent*>(msg)->mEventType;
      if (kind == 2) {
        // The event can be posted again in later months while the debt lasts; the state check
        // keeps a running bankruptcy from being started twice.
        if (gWorld && gWorld->mWorldState != CWorld::WORLD_BANKRUPT && !gWorld->IsPlayingWinningAnim())
          gWorld->StartBankruptcySequence();
      } else if (kind == 10) {
        mBatchBalance = 0;
        mBalance = Balance("BankAccountInfo", "InitialCash", -1);
      }
      break;
    }
    default: break;
  }
}

int CBankAccount::Serialise(void* stream, int saving, int saveKind, int version) {
  if (CThing::Serialise(stream, saving, saveKind, version)) return 1;
  // Save kinds above 1 carry just the base part. For the others, the order of the moves below is
  // the layout in the stream, so a field added or moved changes the format.
  if (saveKind > 1) return 0;
  if (MOVEVAR(stream, mAdmissionFee, "mAdmissionFee", saving) || MOVEVAR(stream, mBalance, "mBalance", saving) ||
      MOVEVAR(stream, mBatchBalance, "mBatchBalance", saving) ||
      MOVEVAR(stream, mWithdrawalsEnabled, "mWithdrawalsEnabled", saving) ||
      MOVEVAR(stream, mLastBalance, "mLastBalance", saving) ||
      MOVEVAR(stream, mTurnEnteredRed, "mTurnEnteredRed", saving) ||
      MOVEVAR(stream, mProfitThisYear, "mProfitThisYear", saving))
    return 1;
  for (LoanRecord& l : mLoans) {
    if (MOVEVAR(stream, l.loan_available, "mLoans[loan].loan_available", saving) ||
        MOVEVAR(stream, l.amount_available, "mLoans[loan].amount_available", saving) ||
        MOVEVAR(stream, l.APR_in_percent, "mLoans[loan].APR_in_percent", saving) ||
        MOVEVAR(stream, l.repayment_period_in_months, "mLoans[loan].repayment_period_in_months", saving) ||
        MOVEVAR(stream, l.monthly_repayment, "mLoans[loan].monthly_repayment", saving) ||
        MOVEVAR(stream, l.loan_bought, "mLoans[loan].loan_bought", saving) ||
        MOVEVAR(stream, l.months_repaid, "mLoans[loan].months_repaid", saving) ||
        MOVEVAR(stream, l.lenderNameIndex, "mLoans[loan].lenderNameIndex", saving))
      return 1;
  }
  // A loaded account makes sure of its subscriptions; the bus ignores an id it already lists.
  if (!saving && mId != 0) {
    CMessageCentre* bus = CMessageCentre::Get();
    for (int type : {12, 19, 13}) bus->Subscribe(mId, type);
  }
  return 0;
}
