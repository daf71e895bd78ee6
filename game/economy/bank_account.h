// The park's money: balance, admission fee, eight loans with fixed monthly instalments, the year's
// profit and the watch on how long the park has been in the red.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

struct LoanRecord {
  int32_t loan_available = 0;
  int32_t amount_available = 0;
  int32_t APR_in_percent = 0;
  int32_t repayment_period_in_months = 0;
  int32_t monthly_repayment = 0;
  int32_t loan_bought = 0;
  int32_t months_repaid = 0;
  int32_t lenderNameIndex = 0;
};

class CBankAccount : public CThing {
 public:
  static constexpr int kLoans = 8;

  CBankAccount();
  explicit CBankAccount(const CSerialise* s) : CThing(s) {}

  int32_t GetBalance() const { return mBalance; }
  void MakeDeposit(uint32_t amount);
  void MakeWithdrawal(uint32_t amount);
  void SetAdmissionFee(uint32_t fee) { mAdmissionFee = fee; }
  void PayAdmission();
  int GetNumberOfLoansBought() const;
  LoanRecord GetLoanInfo(int loan);
  bool AnyLoanAvailable();
  int ApplyForLoan(int loan);
  int PayOffLoan(int loan);
  uint32_t OutstandingOnLoan(int loan) const;
  uint32_t TotalOutstandingOnLoans() const;
  int GetCheapestLoanTaken() const;
  int32_t GetProfitThisYear() const { return mProfitThisYear; }
  // 100-ns units of park-calendar time; 0 when not in the red.
  int64_t BeenInTheRedFor() const;
  void MonthlyUpdate();
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy() { CThing::FinalDestroy(); }
  int Serialise(void* stream, int saving, int saveKind, int version);

  int32_t mBalance = 0;
  int32_t mBatchBalance = 0;
  LoanRecord mLoans[kLoans];
  int32_t mWithdrawalsEnabled = 1;
  uint32_t mAdmissionFee = 0;
  int32_t mLastBalance = 0;
  uint32_t mTurnEnteredRed = 0;
  int32_t mProfitThisYear = 0;

 private:
  // The withdrawal steps shared by spending, instalments and pay-offs.
  void Withdraw(uint32_t amount);
  bool Available(int loan) const;
};

// The park's bank account as the map's editing tools use it: the world's account, none before a
// level has made one (the balance then reads 0 and payments go nowhere).
CBankAccount* ParkBankAccount();
int32_t BANK_GetBalance();
void BANK_MakeWithdrawal(int32_t amount);
void BANK_MakeDeposit(int32_t amount);

// A value of the main balance table (row -1 for a group without rows); 0 when it is missing.
int32_t EconomyBalanceValue(const char* group, const char* field, int row);

// The instalment of a loan: amount x (1 + APR / 100) ^ (months / 24) / months, saturated to 32 bits.
uint32_t MonthlyRepayment(int32_t amount, int32_t aprPercent, int32_t months);
