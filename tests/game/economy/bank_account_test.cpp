/*
 * Drives a CBankAccount through borrowing, monthly instalments, early pay-off, bankruptcy and
 * saving, and compares balance and yearly profit with worked sums. The fixture loads the kit's
 * balance text before it makes the account, because the opening balance, fee and loan terms come
 * from that text. Month and year ends reach the account as messages through CMessageCentre, while
 * the test of odd loan records writes its fields and calls MonthlyUpdate directly. A loan moves
 * the balance by whole sums, but profit by its interest alone.
 */
#include "game/economy/bank_account.h"

#include <string>

#include "game/economy/park_analyser.h"
#include "game/shell/shell_balance.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/kit/economy_sam.h"

namespace kvl::test {
namespace {

// The span of one day in the unit BeenInTheRedFor returns. TurnAfterDays divides by 37500000000 a
// turn and rounds up: 180 days make 4147.2 turns, so it gives 4148.
constexpr int64_t kDay = 864000000000;

class Bank : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    kit::SamText sam;
    kit::BankAccountSam(sam);
    std::string text = sam.Render();
    // Has to come before MakeThing, since the new account takes its opening values from
    // gMainBalance.
    ASSERT_EQ(gMainBalance.Parse("bank.sam", text.data(), LOAD_REPLACE), 1);
    bank_ = MakeThing<CBankAccount>();
    ASSERT_NE(bank_, nullptr);
    world().mBankAccount = bank_->GetThingId();
  }
  // The message lives on this stack frame; the account has handled it by the time PostMessage
  // returns, so tests can read the results on the next line.
  void EndOfMonth() {
    CMsgEndOfMonth msg;
    CMessageCentre::Get()->PostMessage(&msg);
  }
  // The turn at which a span of whole days has passed since turn 0.
  static uint32_t TurnAfterDays(int days) { return static_cast<uint32_t>((days * kDay + 37500000000 - 1) / 37500000000); }

  CBankAccount* bank_ = nullptr;
};

TEST_F(Bank, TheKitsBalanceTextGivesTheDefaultAccount) {
  EXPECT_EQ(bank_->GetBalance(), 50000);
  EXPECT_EQ(bank_->mAdmissionFee, 20u);
  EXPECT_EQ(bank_->mLoans[0].monthly_repayment, 3651);
  EXPECT_EQ(bank_->mLoans[1].monthly_repayment, 1825);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bank_->mLoans[i].loan_available, i == 3 ? 1 : 0) << i;
  EXPECT_EQ(bank_->mLoans[7].lenderNameIndex, 7);
}

TEST_F(Bank, LoansFollowTheCreditLine) {
  auto* analyser = MakeThing<CParkAnalyser>();
  ASSERT_NE(analyser, nullptr);
  world().mParkAnalyser = analyser->GetThingId();
  analyser->mParkValue.Set(60000);
  EXPECT_EQ(bank_->GetLoanInfo(1).loan_available, 1);
  EXPECT_EQ(bank_->GetLoanInfo(0).loan_available, 0);
  ASSERT_EQ(bank_->ApplyForLoan(1), 1);
  EXPECT_EQ(bank_->ApplyForLoan(1), 0);
  EXPECT_EQ(bank_->GetBalance(), 100000);
  EXPECT_EQ(bank_->GetProfitThisYear(), 0);
  // The debt counts the interest still to come: 36 instalments of 1825 make 65700 for the 50000
  // borrowed.
  EXPECT_EQ(bank_->TotalOutstandingOnLoans(), 65700u);
  // 60000 - 65700 leaves no credit.
  EXPECT_EQ(bank_->GetLoanInfo(3).loan_available, 0);
  EXPECT_FALSE(bank_->AnyLoanAvailable());
  EXPECT_EQ(bank_->GetCheapestLoanTaken(), 1);
}

TEST_F(Bank, PayingOffALoanCountsOnlyTheRemainingInterest) {
  ASSERT_EQ(bank_->ApplyForLoan(1), 1);
  for (int month = 0; month < 12; ++month) EndOfMonth();
  EXPECT_EQ(bank_->mLoans[1].months_repaid, 12);
  EXPECT_EQ(bank_->GetBalance(), 100000 - 12 * 1825);
  int32_t profit = bank_->GetProfitThisYear();
  // Interest is 65700 - 50000 = 15700 over 36 months, cut to 436 a month. The rest of an
  // instalment repays the principal and leaves profit alone.
  EXPECT_EQ(profit, -12 * 436);
  EXPECT_EQ(bank_->OutstandingOnLoan(1), 43800u);
  ASSERT_EQ(bank_->PayOffLoan(1), 1);
  EXPECT_EQ(bank_->GetBalance(), 100000 - 12 * 1825 - 43800);
  // 24 months are left at 436 interest each, 10464 together, though the balance pays the full 24 x
  // 1825 = 43800.
  EXPECT_EQ(bank_->GetProfitThisYear(), profit - 10464);
  EXPECT_EQ(bank_->mLoans[1].loan_bought, 0);
  EXPECT_EQ(bank_->GetCheapestLoanTaken(), -1);

  // With a negative balance a pay-off fails.
  ASSERT_EQ(bank_->ApplyForLoan(2), 1);
  bank_->MakeWithdrawal(200000);
  EXPECT_EQ(bank_->PayOffLoan(2), 0);
}

// A loaded loan record may hold any values: its products are taken wide and the account's sums wrap
// as 32-bit sums do, so nothing overflows.
TEST_F(Bank, LoadedLoanRecordsOfAnySizePayOffWithoutOverflow) {
  LoanRecord& l = bank_->mLoans[2];
  // No borrowed amount is set, so the whole repayment counts as interest.
  l = LoanRecord{};
  l.loan_bought = 1;
  l.repayment_period_in_months = 100000;
  l.monthly_repayment = 100000;  // the period times the repayment passes 2^31
  bank_->mBalance = 2000000000;
  bank_->MonthlyUpdate();
  EXPECT_EQ(bank_->GetProfitThisYear(), -100000);  // the month's repayment less its interest of 100000
  EXPECT_EQ(l.months_repaid, 1);
  const uint32_t owed = bank_->OutstandingOnLoan(2);
  // 99999 x 100000 is 9999900000, which wraps to 1409965408 in 32 bits.
  EXPECT_EQ(owed, static_cast<uint32_t>(99999ull * 100000ull));
  const int32_t profit = bank_->GetProfitThisYear();
  ASSERT_EQ(bank_->PayOffLoan(2), 1);
  EXPECT_EQ(bank_->GetBalance(), 2000000000 - 100000 - static_cast<int32_t>(owed));
  // Only the interest of the 99999 months not paid counts: 100000 a month, wrapped as 32-bit sums wrap.
  EXPECT_EQ(bank_->GetProfitThisYear(), profit - static_cast<int32_t>(static_cast<uint32_t>(99999ull * 100000ull)));
  EXPECT_EQ(l.loan_bought, 0);

  // Repaid months past the period and the largest values.
  l.loan_bought = 1;
  l.repayment_period_in_months = INT32_MAX;
  l.months_repaid = INT32_MIN;
  l.monthly_repayment = INT32_MAX;
  l.amount_available = INT32_MIN;
  bank_->mBalance = INT32_MAX;
  bank_->OutstandingOnLoan(2);
  bank_->PayOffLoan(2);
  l.loan_bought = 1;
  l.months_repaid = INT32_MAX;
  bank_->MonthlyUpdate();
  EXPECT_EQ(l.months_repaid, INT32_MIN);
}

TEST_F(Bank, TheLastInstalmentEndsTheLoanAndTheYearResetsProfit) {
  ASSERT_EQ(bank_->ApplyForLoan(4), 1);  // 24 months
  for (int month = 0; month < 24; ++month) EndOfMonth();
  // The 24th instalment closes the loan and puts its month count back to 0.
  EXPECT_EQ(bank_->mLoans[4].loan_bought, 0);
  EXPECT_EQ(bank_->mLoans[4].months_repaid, 0);
  int32_t balance = bank_->GetBalance();
  CMsgEndOfYear year;
  CMessageCentre::Get()->PostMessage(&year);
  EXPECT_EQ(bank_->GetProfitThisYear(), 0);
  EXPECT_EQ(bank_->GetBalance(), balance);
}

TEST_F(Bank, BankruptcyComesAfter180DaysInTheRedCountedFromTheFirstEntry) {
  world().mGameTick = 10;
  bank_->MakeWithdrawal(60000);
  EXPECT_EQ(bank_->mTurnEnteredRed, 10u);
  // Deposits alone do not end the red spell, so the next dip keeps the first turn.
  world().mGameTick = 20;
  bank_->MakeDeposit(20000);
  world().mGameTick = 30;
  bank_->MakeWithdrawal(20000);
  EXPECT_EQ(bank_->mTurnEnteredRed, 10u);

  // Looks through the messages posted since the test began, so the false result has to be checked
  // before the true one.
  auto bankrupt = [] {
    for (const auto& p : CMessageCentre::Get()->posted)
      if (p.type == 19 && p.value == 2) return true;
    return false;
  };
  // One turn short: 4147 turns of 37500000000 stay under 180 days, 4148 pass them. The account
  // judges this at the end of a month, so both ticks are followed by EndOfMonth.
  world().mGameTick = 10 + TurnAfterDays(180) - 1;
  EXPECT_LT(bank_->BeenInTheRedFor(), 180 * kDay);
  EndOfMonth();
  EXPECT_FALSE(bankrupt());
  world().mGameTick = 10 + TurnAfterDays(180);
  EXPECT_GE(bank_->BeenInTheRedFor(), 180 * kDay);
  EndOfMonth();
  EXPECT_TRUE(bankrupt());
}

TEST_F(Bank, ReplayedWithdrawalsCostNothingAndTheRecordRoundTrips) {
  bank_->mWithdrawalsEnabled = 0;
  bank_->MakeWithdrawal(1000);
  EXPECT_EQ(bank_->GetBalance(), 50000);
  bank_->mWithdrawalsEnabled = 1;
  bank_->PayAdmission();
  bank_->ApplyForLoan(5);
  EndOfMonth();
  ASSERT_EQ(bank_->Serialise(Open("wb"), 1, 0, 2), 0);
  // Head 8 bytes, 7 values and 8 loans of 8 values, 4 bytes each.
  EXPECT_EQ(Close().size(), 8u + 4u * (7 + 64));

  CBankAccount loaded(static_cast<const CSerialise*>(nullptr));
  loaded.ForceThingId(0);
  ASSERT_EQ(loaded.Serialise(Open("rb"), 0, 0, 2), 0);
  Close();
  EXPECT_EQ(loaded.GetBalance(), bank_->GetBalance());
  EXPECT_EQ(loaded.GetProfitThisYear(), bank_->GetProfitThisYear());
  EXPECT_EQ(loaded.mLoans[5].months_repaid, 1);
  EXPECT_EQ(loaded.mAdmissionFee, 20u);

  // 40 of the 292 bytes end early in the loan records, so the load runs out of data and returns 1.
  Write(saved_.substr(0, 40));
  CBankAccount cut(static_cast<const CSerialise*>(nullptr));
  EXPECT_EQ(cut.Serialise(Open("rb"), 0, 0, 2), 1);
  Close();
}

}  // namespace
}  // namespace kvl::test
