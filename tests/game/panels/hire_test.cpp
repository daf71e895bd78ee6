// The hire panel over the kit's level with the staff pool filled by hand: the balance in the title
// bar, the rows following the pool's changes, the accounts moved by the picked applicant's wage,
// and hiring into the staff-placing mouse mode.
#include "tests/game/panels/lists_fixture.h"

#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"

namespace kvl::test {
namespace {

class HirePanel : public ListsScreen {
 protected:
  CStaffDB& Pool() { return world_->mMacroAI.mStaffDB; }
  // An applicant in a slot; SetValid tells the interface as the pool does.
  void Applicant(int slot, int32_t kind, uint8_t grade, int32_t name = 0) {
    CStaffInfo& c = Pool().mStaff[slot];
    c.mType = kind;
    c.mPayGrade = grade;
    c.mName = name;
    c.mSubType = static_cast<uint8_t>(slot);
    c.SetValid(true, slot);
  }
  static InterfaceListControl2* List() { return UI_FindList(gHirePanelWindow, kHireListId); }
  static InterfaceWindow* InAccounts(int32_t id) {
    InterfaceWindow* box = gHirePanelWindow->GetWindow(kHireAccountsBox);
    return box ? box->GetWindow(id) : nullptr;
  }
  static std::vector<int32_t> Slots() {
    std::vector<int32_t> slots;
    for (int32_t r = 0; r < List()->GetCount(); ++r) slots.push_back(Word(List(), r));
    return slots;
  }
  CParkAnalyser* Analyser() { return static_cast<CParkAnalyser*>(world_->GetParkAnalyser()); }
};

TEST_F(HirePanel, TheTitleBarShowsTheBalanceAndANegativeOneWithoutItsSign) {
  struct Case {
    int32_t balance;
    const char16_t* text;
  };
  const Case cases[] = {{250, u"row 458 250"}, {-250, u"row 459 250"}, {0, u"row 458 0"}};
  CreateHireListPanel(0);
  Dispatch();
  auto* probe = new ListsProbe;
  gHirePanelWindow->GetWindow(kHireBankId)->SetClientDrawObject(probe);
  for (const Case& c : cases) {
    Bank()->mBalance = c.balance;
    UI_SendMessage(gHirePanelWindow, 16, 524416, 0);
    EXPECT_EQ(probe->text, c.text) << c.balance;
  }
}

TEST_F(HirePanel, RowsFollowThePoolAsSlotsEmptyChangeAndFill) {
  Applicant(0, STAFF_HANDYMAN, 1);
  Applicant(3, STAFF_MECHANIC, 1);
  Applicant(5, STAFF_HANDYMAN, 2);
  Applicant(7, STAFF_HANDYMAN, 0);
  CreateHireListPanel(STAFF_HANDYMAN);
  Dispatch();
  ASSERT_EQ(List()->GetCount(), 3);

  // Emptied: its row goes at once.
  Pool().mStaff[5].SetValid(false, 5);
  EXPECT_EQ(List()->FindData(5), -1);
  // Changed: the row is made again with the current wage.
  Pool().mStaff[7].mPayGrade = 3;
  Pool().mStaff[7].SetValid(true, 7);
  ASSERT_EQ(List()->GetCount(), 2);
  EXPECT_EQ(Number(List(), List()->FindData(7), 1), Pool().mStaff[7].GetSalary());
  // Filled: one of the shown kind is added, another kind is not.
  Applicant(9, STAFF_HANDYMAN, 1);
  Applicant(10, STAFF_GUARD, 1);
  EXPECT_GE(List()->FindData(9), 0);
  EXPECT_EQ(List()->FindData(10), -1);
  EXPECT_EQ(List()->GetCount(), 3);
  // A slot refilled with another kind leaves the list (mended: it used to stay, showing a stranger).
  Pool().mStaff[0].mType = STAFF_GUARD;
  Pool().mStaff[0].SetValid(true, 0);
  EXPECT_EQ(List()->FindData(0), -1);

  // The mechanics' button refills the list with its kind.
  UI_SendMessage(List(), 257, 9363, 1);
  EXPECT_EQ(gHirePanelType, STAFF_MECHANIC);
  EXPECT_EQ(Slots(), (std::vector<int32_t>{3}));
}

TEST_F(HirePanel, PickingAnApplicantMovesOnlyWagesAndBalanceByItsWage) {
  Analyser()->mMonthlyIncome.SetAtEnd(1000);
  Analyser()->mMonthlyWages.SetAtEnd(300);
  Analyser()->mMonthlyExpenditure.SetAtEnd(700);
  Applicant(2, STAFF_GUARD, 4);
  CreateHireListPanel(STAFF_GUARD);
  Dispatch();
  ASSERT_EQ(List()->GetCount(), 1);
  std::vector<ListsProbe*> probes;
  for (int32_t id : {kHireIncome, kHireWages, kHireOther, kHireBalance}) {
    probes.push_back(new ListsProbe);
    InAccounts(id)->SetClientDrawObject(probes.back());
  }
  const int32_t wage = Pool().mStaff[2].GetSalary();
  ASSERT_GT(wage, 0);
  UI_SendMessage(gHirePanelWindow, 1025, kHireListId, 0);
  EXPECT_EQ(probes[0]->value, -12345);  // income and other spending stay as read
  EXPECT_EQ(probes[1]->value, 300 + wage);
  EXPECT_EQ(probes[2]->value, -12345);
  EXPECT_EQ(probes[3]->value, 1000 - 400 - 300 - wage);
  EXPECT_EQ(gHirePanelWindow->GetWindow(kHireGradeBox)->GetWindow(kHireGradeBar)->GetValue(), 4 * 1024 / 5);
  EXPECT_EQ(gHireListDeposits, 1000);
  EXPECT_EQ(gHireListWord14, 400);
}

TEST_F(HirePanel, HiringClosesThePanelInTheStaffPlacingMode) {
  Applicant(4, STAFF_ENTERTAINER, 1);
  CreateHireListPanel(STAFF_ENTERTAINER);
  Dispatch();
  UI_SendMessage(gHirePanelWindow, 1024, kHireListId, 0);
  Dispatch();
  EXPECT_EQ(gHirePanelWindow, nullptr);
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 5);
  EXPECT_EQ(Pool().mStaff[4].mOnPointer, 1);
}

TEST_F(HirePanel, AnotherKindAskedOfTheOpenPanelSwitchesItInPlace) {
  Applicant(1, STAFF_HANDYMAN, 1);
  Applicant(2, STAFF_RESEARCHER, 1);
  CreateHireListPanel(-1);
  Dispatch();
  InterfaceWindow* panel = gHirePanelWindow;
  EXPECT_EQ(Slots(), (std::vector<int32_t>{1}));
  CreateHireListPanel(STAFF_RESEARCHER);
  Dispatch();
  EXPECT_EQ(gHirePanelWindow, panel);
  EXPECT_EQ(Slots(), (std::vector<int32_t>{2}));
  auto* group = static_cast<InterfaceCheckButtons*>(List()->GetWindow(kHireKindsId));
  EXPECT_EQ(group->GetCurrent(), 9361);
  // The same kind again builds the panel anew; −1 next time shows the researchers.
  UIMain_CheckPanel();
  Dispatch();
  CreateHireListPanel(-1);
  EXPECT_EQ(Slots(), (std::vector<int32_t>{2}));
}

}  // namespace
}  // namespace kvl::test
