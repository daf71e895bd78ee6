// The lobby's park panels and online islands over the interface: the park search (its first row,
// Return while searching, the progress, the rows with masked names, unlisted cities and unranked
// parks), the park list and its failure, the row words dropped when a list is refilled, the park
// details (what opens, the owner's withdraw button, its lines, the visit's end), the publish panel,
// and the online islands built from a city's best parks.
#include "game/online/online_park_panels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_screens.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/online/online_city_panels.h"
#include "game/panels/panel_lists.h"
#include "tests/game/lobby/lobby_online_fixture.h"
#include "tests/game/lobby/text_probe.h"

namespace {

using online_test::Probe;
using online_test::TextProbe;

class OnlinePanels : public online_test::LobbyOnlineTest {
 protected:
  void SetUp() override {
    LobbyOnlineTest::SetUp();
    AddCity(1, u"Rivermouth");
    AddCity(2, u"Showcase", 1);
    AddTheme(9, "jungle");
    AddTheme(10, "space");
    AddTheme(11, "desert");  // a theme without a lobby descriptor
    MasterSave()->SetSwearFilter(false);
  }
  void TearDown() override {
    RemoveOnlineParkFindPanel();
    RemoveOnlineParkListPanel();
    RemoveOnlineParkInfoPanel();
    RemovePublishParkPanel();
    Pump();
    LobbyOnlineTest::TearDown();
  }
  static std::u16string CellText(InterfaceListControl2* list, int32_t row, int32_t column) {
    LCWord cell;
    cell.whole = 0;
    list->GetItem(row, column, &cell);
    return cell.text ? std::u16string(cell.text) : std::u16string(u"<null>");
  }
  static int32_t CellNumber(InterfaceListControl2* list, int32_t row, int32_t column) {
    LCWord cell;
    cell.whole = 0;
    list->GetItem(row, column, &cell);
    return cell.number;
  }
  static int32_t RowData(InterfaceListControl2* list, int32_t row) {
    int32_t data = 99;
    list->GetData(row, &data);
    return data;
  }
  static InterfaceButton* SearchButton() {
    return dynamic_cast<InterfaceButton*>(gOnlineParkFindPanel->GetWindow(kParkFindSearchId));
  }
};

TEST_F(OnlinePanels, TheSearchPanelRowsProgressAndReturnWhileSearching) {
  CreateOnlineParkFindPanel(nullptr);
  ASSERT_NE(gOnlineParkFindPanel, nullptr);
  CreateOnlineParkFindPanel(nullptr);  // open already: nothing
  InterfaceListControl2* list = UI_FindList(gOnlineParkFindPanel, kParkFindListId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::u16string(gFindPanelPlayerName), u"Ada");
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(RowData(list, 0), 0);
  EXPECT_TRUE(textsUp_);
  EXPECT_EQ(CellText(list, 0, 0), u"No parks found");
  // Choosing the no-parks row opens nothing.
  UI_SendMessage(gOnlineParkFindPanel, 1024, 0, 0);
  EXPECT_EQ(gOnlineParkInfoPanel, nullptr);

  // Return starts the search once; a second Return while it runs starts nothing more.
  UI_SendMessage(gOnlineParkFindPanel, 2050, kParkFindNameId, 0);
  EXPECT_EQ(SearchButton()->GetState(), 1);
  Pump();
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  const uint32_t asked = online->mOwnerParkList->mRequest;
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(RowData(list, 0), -1);
  EXPECT_EQ(CellText(list, 0, 0), u"Searching");
  UI_SendMessage(gOnlineParkFindPanel, 2050, kParkFindNameId, 0);
  Pump();
  EXPECT_EQ(online->mOwnerParkList->mRequest, asked);
  UpdateParkFindPanelProgress(37);
  EXPECT_EQ(CellText(list, 0, 1), u"37 %");

  // The answer: a masked name, an unlisted city, an unranked park.
  MasterSave()->SetSwearFilter(true);
  MasterSave()->mBadWords = {u"darn"};
  std::vector<CFSOnlinePark*> parks = {Park(5, u"Darn Park", 1, 9), Park(6, u"Far Park", 77, 10)};
  parks[1]->rank = kUnranked;
  FillOnlineParkFindList(parks);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(SearchButton()->GetState(), 0);
  EXPECT_EQ(CellText(list, 0, 0), u"**** Park");
  EXPECT_EQ(std::u16string(parks[0]->name.m_text), u"Darn Park") << "the record keeps what was received";
  EXPECT_EQ(CellText(list, 0, 2), u"Rivermouth");
  EXPECT_EQ(CellText(list, 1, 2), u"");
  EXPECT_EQ(CellNumber(list, 1, 3), kUnranked);
  EXPECT_EQ(CellNumber(list, 0, 3), 4);
  EXPECT_EQ(CellNumber(list, 0, 4), 12);

  // Each fill hands out fresh row words and drops the old ones.
  const int32_t first = RowData(list, 0);
  EXPECT_EQ(gOnlineParkFindRows.Park(first), parks[0]);
  FillOnlineParkFindList({parks[1]});
  EXPECT_EQ(gOnlineParkFindRows.Park(first), nullptr);
  EXPECT_EQ(gOnlineParkFindRows.Size(), 1u);
  EXPECT_EQ(gOnlineParkFindRows.Park(RowData(list, 0)), parks[1]);
  FillOnlineParkFindList({});
  EXPECT_EQ(RowData(list, 0), 0);
  for (CFSOnlinePark* park : parks) delete park;
}

int gClosed = 0;
void Closed() { ++gClosed; }

TEST_F(OnlinePanels, TheParkListFillsForTheChosenCityAndClosesWhenItsListFails) {
  SetOnlineParkSelection(*CFSOnlineSystem::Instance()->mCityList->mRecords[0]);
  gClosed = 0;
  CreateOnlineParkListPanel(Closed);
  ASSERT_NE(gOnlineParkListPanel, nullptr);
  EXPECT_EQ(CFSOnlineSystem::Instance()->mCityParkList->mCriterion, 1);
  InterfaceListControl2* list = UI_FindList(gOnlineParkListPanel, kParkListListId);
  ASSERT_NE(list, nullptr);
  std::vector<CFSOnlinePark*> parks = {Park(5, u"Loop Park", 1, 9)};
  OnlineParkListPostGetAllParksInCityCallbackFn(0, nullptr, &parks);
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(CellText(list, 0, 0), u"Loop Park");
  EXPECT_EQ(CellNumber(list, 0, 2), 4);
  // Choosing the row opens its details inside the list panel.
  UI_SendMessage(gOnlineParkListPanel, 1024, 0, 0);
  ASSERT_NE(gOnlineParkInfoPanel, nullptr);
  EXPECT_EQ(gOnlineParkInfoPanel->GetParent(), gOnlineParkListPanel);
  EXPECT_EQ(OnlineParkInfoPanelPark().id, 5);
  RemoveOnlineParkInfoPanel();
  Pump();
  // A failure closes the panel without its close function.
  OnlineParkListPostGetAllParksInCityCallbackFn(1, nullptr, &parks);
  Pump();
  EXPECT_EQ(gOnlineParkListPanel, nullptr);
  EXPECT_EQ(gClosed, 0);
  // Escape closes it with its close function.
  CreateOnlineParkListPanel(Closed);
  UI_SendMessage(gOnlineParkListPanel, 65547, 27, 0);
  Pump();
  EXPECT_EQ(gOnlineParkListPanel, nullptr);
  EXPECT_EQ(gClosed, 1);
  for (CFSOnlinePark* park : parks) delete park;
}

TEST_F(OnlinePanels, TheDetailsPanelOpensForListedParksAndShowsTheOwnerTheWithdrawButton) {
  CFSOnlinePark* park = Park(5, u"Loop Park", 1, 9);
  // Unlisted city or theme: nothing opens.
  park->city = 77;
  CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  EXPECT_EQ(gOnlineParkInfoPanel, nullptr);
  park->city = 1;
  park->theme = 99;
  CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  EXPECT_EQ(gOnlineParkInfoPanel, nullptr);
  park->theme = 9;

  const struct {
    const char16_t* login;
    int32_t city;
    bool withdraw;
  } cases[] = {{u"Ada", 1, true}, {u"aDA", 1, true}, {u"Bob", 1, false}, {u"Ada", 2, false}};
  for (const auto& c : cases) {
    CFSOnlineSystem::Instance()->mCustomerName = c.login;
    park->city = c.city;
    CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
    ASSERT_NE(gOnlineParkInfoPanel, nullptr);
    InterfaceWindow* withdraw = gOnlineParkInfoPanel->GetWindow(kParkInfoUnpublishId);
    EXPECT_EQ((withdraw->GetAttr() & UIATTR_SHOWN) != 0, c.withdraw) << c.city;
    RemoveOnlineParkInfoPanel();
    Pump();
  }

  // The lines, with an empty second owner and an unranked park; a second open does nothing.
  park->city = 1;
  park->rank = kUnranked;
  CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  InterfaceWindow* panel = gOnlineParkInfoPanel;
  ASSERT_NE(panel, nullptr);
  CFSOnlinePark other = *park;
  other.id = 6;
  CreateOnlineParkInfoPanel(other, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  EXPECT_EQ(gOnlineParkInfoPanel, panel);
  EXPECT_EQ(OnlineParkInfoPanelPark().id, 5);
  delete park;  // the panel keeps its own copy
  EXPECT_EQ(std::u16string(OnlineParkInfoPanelPark().name.m_text), u"Loop Park");
  RemoveOnlineParkInfoPanel();
  Pump();
}

TEST_F(OnlinePanels, TheDetailsLinesReadTheirRowsAndTheVisitEndsTheLobby) {
  ASSERT_TRUE(textsUp_) << "the kit's texts did not load";
  CFSOnlinePark* park = Park(5, u"Darn Park", 1, 9);
  park->rank = kUnranked;
  park->owner = u"darn Ada";
  MasterSave()->SetSwearFilter(true);
  MasterSave()->mBadWords = {u"darn"};
  std::u16string theme;
  gGame.GetLocalisedThemeName("jungle", theme);
  OnlineParkInfoTexts texts = OnlineParkInfoTextsOf(*park);
  auto line = [&](int32_t id) {
    for (const auto& [lineId, text] : texts.lines)
      if (lineId == id) return text;
    return std::u16string(u"<none>");
  };
  EXPECT_EQ(line(kParkInfoOwnerId), u"Owner : **** Ada");
  EXPECT_EQ(line(kParkInfoDateId), u"Published : 24/12/2001");
  EXPECT_EQ(line(kParkInfoSecondOwnerId), u"Built with : Nobody");
  EXPECT_EQ(line(kParkInfoRankId), u"Rank : -");
  EXPECT_EQ(line(kParkInfoValue6Id), u"Visits : 12");
  EXPECT_EQ(line(kParkInfoValue7Id), u"Votes : 3");
  EXPECT_EQ(line(kParkInfoThemeId), u"Theme : " + theme);
  EXPECT_EQ(line(kParkInfoFlagId), u"Visitors allowed : No");
  EXPECT_EQ(texts.title, u"**** Park");
  EXPECT_FALSE(texts.withdraw);
  park->secondOwner = u"Bob";
  park->rank = 2;
  park->city = 2;  // a showcase city: the theme only, never withdrawn
  park->owner = u"Ada";
  texts = OnlineParkInfoTextsOf(*park);
  ASSERT_EQ(texts.lines.size(), 1u);
  EXPECT_EQ(line(kParkInfoOwnerId), u"Theme : " + theme);
  EXPECT_FALSE(texts.withdraw);
  park->city = 1;
  texts = OnlineParkInfoTextsOf(*park);
  EXPECT_EQ(line(kParkInfoSecondOwnerId), u"Built with : Bob");
  EXPECT_EQ(line(kParkInfoRankId), u"Rank : 2");
  EXPECT_TRUE(texts.withdraw);

  // A failed visit brings the lobby's window back and leaves the lobby running; a good one leaves
  // for the park in the online game.
  CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  ASSERT_NE(gOnlineParkInfoPanel, nullptr);
  UI_SendMessage(gLobby->mWindow, 6, 0, 0);
  VisitParkPostDownloadCallbackFn(1, nullptr);
  Pump();
  EXPECT_EQ(gOnlineParkInfoPanel, nullptr);
  EXPECT_NE(gLobby->mWindow->GetAttr() & UIATTR_SHOWN, 0u);
  EXPECT_EQ(gLobby->mState, kLobbyRunning);
  EXPECT_EQ(CGameType::Instance().GetGameType(), kGameTypeNormal);
  CreateOnlineParkInfoPanel(*park, nullptr, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
  VisitParkPostDownloadCallbackFn(0, nullptr);
  Pump();
  EXPECT_EQ(gLobby->mState, kLobbyPlay);
  EXPECT_EQ(CGameType::Instance().GetGameType(), kGameTypeOnline);
  delete park;
}

TEST_F(OnlinePanels, ThePublishPanelOffersTheThemeAndSendsOnlyOnOk) {
  gGame.SetCurrentTheme("jungle");
  std::u16string theme;
  gGame.GetLocalisedThemeName("jungle", theme);
  CreatePublishParkPanel();
  ASSERT_NE(gPublishParkPanel, nullptr);
  EXPECT_EQ(std::u16string(gPublishParkName), theme.substr(0, 15));
  EXPECT_EQ(std::u16string(gPublishParkDescription), u"Tell visitors about your park");
  // Return in the description sends nothing and keeps the panel.
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  UI_SendMessage(gPublishParkPanel, 2050, kPublishDescriptionId, 0);
  Pump();
  ASSERT_NE(gPublishParkPanel, nullptr);
  EXPECT_EQ(online->mUploadFile.Length(), 0u);
  // Escape closes it unsent.
  UI_SendMessage(gPublishParkPanel, 2052, kPublishNameId, 0);
  Pump();
  EXPECT_EQ(gPublishParkPanel, nullptr);
  EXPECT_EQ(online->mUploadFile.Length(), 0u);

  // OK asks for the upload into the chosen city; here no upload server is listed, and the failed
  // upload still steps the globe back to the player's own world.
  kvl::test::LogCapture log;
  SetOnlineParkSelection(*online->mCityList->mRecords[0]);
  gLobbyScreens->mThemeIslands->Hide();
  gLobbyScreens->mPublishGlobe->Show();
  online->mPublishing = 1;
  CreatePublishParkPanel();
  ASSERT_NE(gPublishParkPanel, nullptr);
  UI_SendMessage(gPublishParkPanel, 256, -1, 0);
  Pump();
  EXPECT_EQ(gPublishParkPanel, nullptr);
  EXPECT_TRUE(log.Has("online: publishing a park into city 1")) << log.Text();
  EXPECT_TRUE(log.Has("online: the publish request ended in failure")) << log.Text();
  EXPECT_FALSE(gLobbyScreens->mPublishGlobe->IsVisible());
  EXPECT_EQ(online->mPublishing, 0);
  EXPECT_TRUE(gLobbyScreens->mThemeIslands->IsVisible());
}

TEST_F(OnlinePanels, TheOnlineIslandsStandInListOrderSkippingParksWithoutADescriptor) {
  CLBScreenComponentOnlineIslands* islands = gLobbyScreens->mOnlineIslands;
  SetOnlineParkSelection(*CFSOnlineSystem::Instance()->mCityList->mRecords[0]);
  gLobbyScreens->mThemeIslands->Hide();
  islands->Show();
  EXPECT_NE(gCityLobbyWindow, nullptr);
  EXPECT_EQ(islands->ParksReady(), 0);
  EXPECT_EQ(CFSOnlineSystem::Instance()->mTopTenList->mCriterion, 1);
  std::vector<CFSOnlinePark*> parks = {Park(5, u"First", 1, 9), Park(6, u"No Lobby", 1, 11),
                                       Park(7, u"Third", 1, 10), Park(8, u"No Theme", 1, 50)};
  PostGetTop10ParksListCallbackFunction(0, islands, &parks);
  ASSERT_EQ(islands->IslandCount(), 2);
  EXPECT_EQ(islands->IslandAt(0)->mPark, parks[0]);
  EXPECT_EQ(islands->IslandAt(1)->mPark, parks[2]);
  EXPECT_EQ(islands->IslandAt(1)->mOrder, 1) << "the third park takes place 1";
  EXPECT_EQ(islands->mCurrentIsland, islands->IslandAt(0));
  EXPECT_EQ(islands->ParksReady(), 1);

  // Escape while circling with no download opens the lobby menu (not taken); during a download it
  // stops the download and is taken.
  EXPECT_EQ(islands->ProcessCancel(), 0);
  CFSOnlineSystem::Instance()->mDownloadRequested = 1;
  EXPECT_EQ(islands->ProcessCancel(), 1);
  EXPECT_EQ(CFSOnlineSystem::Instance()->mDownloadRequested, 0);

  // Choosing opens the details; a good download starts the flight in, which ends the lobby.
  islands->SelectCurrentIsland();
  ASSERT_NE(gOnlineParkInfoPanel, nullptr);
  EXPECT_EQ(islands->PanelsShown(), 0);
  RemoveOnlineParkInfoPanel();
  Pump();
  OnlineIslandParkDownloadCompleteCallback(0, islands);
  EXPECT_EQ(islands->mZoomState, kIslandZoomTurning);
  OnlineIslandParkDownloadCompleteCallback(1, islands);
  EXPECT_EQ(islands->mZoomState, kIslandZoomCircling);
  islands->EnterCurrentIsland();
  EXPECT_EQ(gLobby->mState, kLobbyPlay);
  EXPECT_EQ(CGameType::Instance().GetGameType(), kGameTypeOnline);

  // A list without a usable park, and a failed list, go back to the globe.
  for (int failed : {0, 1}) {
    islands->Hide();
    gLobbyScreens->mDownloadGlobe->Hide();
    islands->Show();
    std::vector<CFSOnlinePark*> none = {parks[1], parks[3]};
    PostGetTop10ParksListCallbackFunction(failed, islands, &none);
    EXPECT_FALSE(islands->IsVisible()) << failed;
    EXPECT_TRUE(gLobbyScreens->mDownloadGlobe->IsVisible()) << failed;
  }
  gLobbyScreens->mDownloadGlobe->Hide();
  for (CFSOnlinePark* park : parks) delete park;
}

TEST_F(OnlinePanels, AChatSatelliteOpensItsParksDetailsOnlyForAListedSatellite) {
  CFSOnlineSystemParkList& satellites = *CFSOnlineSystem::Instance()->mChatSatelliteList;
  satellites.mRecords.push_back(Park(5, u"Loop Park", 1, 9));
  satellites.mRecords.push_back(Park(6, u"Lost Park", 77, 9));  // its city is not listed
  for (int index : {-1, 2, 1}) {
    CFSOnlineSystem::Instance()->EnterChatSatellite(index);
    EXPECT_EQ(gOnlineParkInfoPanel, nullptr) << index;
  }
  CFSOnlineSystem::Instance()->EnterChatSatellite(0);
  ASSERT_NE(gOnlineParkInfoPanel, nullptr);
  EXPECT_EQ(OnlineParkInfoPanelPark().id, 5);
}

}  // namespace
