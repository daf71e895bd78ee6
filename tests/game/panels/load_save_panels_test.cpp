// The load and save dialogs over the kit's level with a player's save folder in a temporary user
// folder: the name box's rules, the case-blind overwrite question, rows filling the name box, and
// loading the save the chosen row shows.
#include "tests/game/panels/panel_screen.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/panels/dialogs.h"
#include "game/panels/error_queue.h"
#include "game/panels/load_save_panels.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/save_load.h"
#include "game/save/save_slots.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "tests/game/interface/kit_test_font.h"
#include "tests/kit/text_resources.h"

namespace kvl::test {
namespace {

// Drives the load and save dialogs through window messages, as a click or key press would, and
// checks what they leave on screen, on disk and in the game's globals. SetUp logs a player in and
// keeps that player's save folder for the jungle theme in folder_, where each test puts its files
// before opening a dialog, since the rows come from there. Box, List and Type look the dialog up
// afresh and don't check it, so a dialog must be open when they are called. TearDown closes
// whatever dialog is left before it frees the player.
class LoadSave : public PanelScreen {
 protected:
  void SetUp() override {
    PanelScreen::SetUp();
    std::filesystem::create_directories(user() / "save");
    gKVFileInfo.SetDataPath("data");
    gGame.themeNames.RemoveAll();
    gGame.AddThemeName("jungle");
    gGame.SetCurrentTheme("jungle");
    CFSUserInfo* users = UserInfo();
    users->GameLoginInit();
    const auto slot = static_cast<EFSUserInfoGameUser>(0);
    ASSERT_TRUE(users->CreateNewGameLoginUserInSlot(slot, u"Ann", false));
    users->GameLogin(slot);
    // Slot 0 and the name Ann give the folder 1Ann, and each theme has its own folder below it.
    folder_ = user() / "save" / "users" / "1Ann" / "jungle";
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // A test may end with its dialog open. It is closed and the queue drained while the player's
    // data still exists.
    if (InterfaceWindow* d = LoadSaveDialog()) UI_SendMessage(d, 4, 0, 0);
    UI_DispatchMessages(4096);
    if (gUserInfo) {
      gUserInfo->GameLogout();
      gUserInfo->mCurrentSlot = kGameUserNone;
    }
    delete gUserInfo;
    gUserInfo = nullptr;
    DestroyMasterSave();
    gGame.themeNames.RemoveAll();
    gGame.currentTheme = -1;
    gGame.currentThemeName.clear();
    PanelScreen::TearDown();
  }
  // The content is deliberately not a valid save: listing needs only the file's name, and a load
  // attempt must fail.
  void PutSaveFile(const char* name) { std::ofstream(folder_ / name, std::ios::binary) << "not a park"; }
  static InterfaceEditBox* Box() {
    return static_cast<InterfaceEditBox*>(LoadSaveDialog()->GetWindow(kLoadSaveNameId));
  }
  static InterfaceListControl2* List() {
    return static_cast<InterfaceListControl2*>(LoadSaveDialog()->GetWindow(kLoadSaveListId));
  }
  static void Type(const std::u16string& text) {
    // One message per character takes the text through the box's typing rules, one key at a time.
    for (char16_t c : text) UI_SendMessage(Box(), 65548, c, 0);
  }
  // Searches the root's children for one that holds the question's box, and gives null when no
  // question is up.
  static InterfaceWindow* Question() {
    for (InterfaceWindow* w = gUIRootWindow->GetChild(); w; w = w->GetNext())
      if (InterfaceWindow* box = w->GetWindow(kDialogBoxId)) return box;
    return nullptr;
  }
  std::filesystem::path folder_;
};

TEST_F(LoadSave, TheNameRefusesItsCharactersAndASixteenthOne) {
  CreateSavePanel(0);
  ASSERT_NE(LoadSaveDialog(), nullptr);
  Box()->SetText(u"");
  // Ten letters with nine refused characters between them, so just a to j remain.
  Type(u"a\\b/c:d*e?f\"g<h>i|j");
  EXPECT_EQ(std::u16string(gSavePanelName), u"abcdefghij");
  // Ten letters are in already, so k to o bring the name to fifteen, and p and q are dropped.
  Type(u"klmnopq");
  EXPECT_EQ(std::u16string(gSavePanelName), u"abcdefghijklmno");
}

TEST_F(LoadSave, AnExistingNameInAnyCaseAsksFirstAndExitKeepsTheDialog) {
  PutSaveFile("Park.KVLS");
  CreateSavePanel(0);
  ASSERT_NE(LoadSaveDialog(), nullptr);
  // Differs from the file's name only in case, which must still count as the same save.
  Box()->SetText(u"park");
  UI_SendMessage(LoadSaveDialog(), 256, -1, 0);
  UI_DispatchMessages(4096);
  InterfaceWindow* question = Question();
  ASSERT_NE(question, nullptr);
  UI_SendMessage(question, 256, kDialogButtonId, 0);  // button 0: exit
  UI_DispatchMessages(4096);
  EXPECT_EQ(Question(), nullptr);
  ASSERT_NE(LoadSaveDialog(), nullptr);
  EXPECT_EQ(std::u16string(gSavePanelName), u"park");
  std::ifstream kept(folder_ / "Park.KVLS", std::ios::binary);
  // The old bytes show that nothing was written over the save before the player agreed.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a park");
}

TEST_F(LoadSave, AChosenRowFillsTheNameBoxWithoutSaving) {
  PutSaveFile("Fair.KVLS");
  CreateSavePanel(0);
  ASSERT_EQ(List()->GetCount(), 1);
  // The last argument is the row's index, the one before it the list that sends the message.
  UI_SendMessage(LoadSaveDialog(), 1024, kLoadSaveListId, 0);
  EXPECT_EQ(std::u16string(gSavePanelName), u"Fair");
  EXPECT_NE(LoadSaveDialog(), nullptr);
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_)) ++files;
  // Still the one file put there, so choosing a row wrote no new save.
  EXPECT_EQ(files, 1);
}

TEST_F(LoadSave, AnEmptyFolderOffersOnlyExit) {
  CreateLoadPanel(0);
  ASSERT_NE(LoadSaveDialog(), nullptr);
  EXPECT_EQ(List()->GetCount(), 0);
  EXPECT_FALSE(LoadSaveDialog()->GetWindow(-1)->GetAttr() & UIATTR_SHOWN);
  EXPECT_FALSE(LoadSaveDialog()->GetWindow(kLoadSaveNameId)->GetAttr() & UIATTR_SHOWN);
  EXPECT_TRUE(LoadSaveDialog()->GetWindow(-2)->GetAttr() & UIATTR_SHOWN);
  // The game stands still while the dialog is open and runs again once exit closes it.
  EXPECT_FALSE(UI_GameRunning());
  UI_SendMessage(LoadSaveDialog(), 256, -2, 0);
  UI_DispatchMessages(4096);
  EXPECT_EQ(LoadSaveDialog(), nullptr);
  EXPECT_TRUE(UI_GameRunning());
}

TEST_F(LoadSave, LoadingTakesTheNameTheRowShows) {
  PutSaveFile("first.KVLS");
  PutSaveFile("second.KVLS");
  CreateLoadPanel(0);
  ASSERT_EQ(List()->GetCount(), 2);
  LCWord shown;
  // Cleared first, so the text pointer is null rather than garbage if the list fills nothing in.
  shown.whole = 0;
  List()->GetItem(1, 0, &shown);
  // Copied out because the load closes the dialog. The row is read rather than assumed, so the
  // test doesn't depend on the order of the list.
  const std::string name(shown.text, shown.text + std::char_traits<char16_t>::length(shown.text));
  // The folder changes under the open dialog: the row still names its save.
  std::filesystem::remove(folder_ / (name == "first" ? "second.KVLS" : "first.KVLS"));
  // Zeroed so that an error seen below can come only from this load.
  gSaveLoad.mLastError = 0;
  UI_SendMessage(LoadSaveDialog(), 1024, kLoadSaveListId, 1);
  EXPECT_NE(gSaveLoad.GetLastError(), 0) << name;  // the damaged save was tried, not a missing position
  EXPECT_EQ(LoadSaveDialog(), nullptr);
  // The player is told the save was refused; the box is this test's own, so no later test meets it.
  EXPECT_EQ(UI_ErrorsQueued(), 1u);
  UI_ClearErrors();
}

// A language whose date row does not format (here a variable nothing gives, after some words) gets
// the plain day/month/year, not those words with the numbers written over their start.
TEST_F(LoadSave, ADateRowThatFailsPartWayGivesThePlainDate) {
  // Rows 0 to 448, so the date row at index 448 is the last.
  std::vector<std::string> rows(449, "row");
  rows[448] = "Written on the day %{99}";
  const std::string bytes = kvl::kit::StringTable(1006, rows);
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(static_cast<int32_t>(bytes.size()) + 64), 0);
  file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing left the position at the end, and the factory reads from the current position.
  file.Seek(0, 0);
  TableFactory factory;
  XnResource* made = nullptr;
  ASSERT_EQ(factory.CreateInterface(file, &made, 1006, nullptr), 0);
  KitTestFont font(8, 12);
  auto* table = static_cast<XnITable*>(made);
  table->m_mbToUnicode = &font.converter;
  XnITable* const saved = gText.mTables[4];
  gText.mTables[4] = table;

  PutSaveFile("Fair.KVLS");
  using namespace std::chrono;
  // A day and month that differ show a swapped order: 5 March must read 05/03.
  const sys_seconds written = sys_days{year{2024} / March / 5} + hours{7} + minutes{9};
  std::filesystem::last_write_time(folder_ / "Fair.KVLS", file_clock::from_sys(written));
  CreateLoadPanel(0);
  std::u16string when;
  // A plain if instead of an assertion, which would return at once and leave the test's table
  // installed in gText.
  if (LoadSaveDialog() && List()->GetCount() == 1) {
    LCWord cell;
    cell.whole = 0;
    // Column 1 holds the date, column 0 the name.
    List()->GetItem(0, 1, &cell);
    if (cell.text) when = cell.text;
  }
  UI_SendMessage(LoadSaveDialog(), 4, 0, 0);
  UI_DispatchMessages(4096);
  gText.mTables[4] = saved;
  // The converter belongs to the local font, so the table lets go of it before being released.
  table->m_mbToUnicode = nullptr;
  table->Release();
  EXPECT_EQ(when, u"05/03/2024 07:09");
}

}  // namespace
}  // namespace kvl::test
