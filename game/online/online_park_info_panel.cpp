/*
 * Shows the details of one published park and lets the player visit it, withdraw it or leave.
 * Opening the panel copies the park, the callbacks and the host window into file-level state,
 * builds the window and fills it with the texts from OnlineParkInfoTextsOf. The message handler
 * and the download callback work from that state, so there is one panel at a time. A visit closes
 * the panel before the download is requested; its result comes to VisitParkPostDownloadCallbackFn,
 * which passes it on to the callback stored at opening.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

InterfaceWindow* gOnlineParkInfoPanel = nullptr;

namespace {

enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgDestroyed = 20,
  kMsgCommand = 256,
  kMsgKeyUp = 65547,
  kKeyEscape = 27,
  kLineFont = 6,
};

// The panel's own copy, so it does not depend on the list that held the park.
CFSOnlinePark& PanelPark() {
  // A static local outlives the window, which the visit command needs: it hands this park to the
  // download after sending the close message.
  static CFSOnlinePark park;
  return park;
}
// Run when the player leaves by the exit button or Escape, but not after a visit or a withdrawal.
void (*gInfoClose)() = nullptr;
// Called with gInfoContext when a visit's download ends. Both stay set after the panel has closed,
// since the answer can come later than that.
OnlineCallback gInfoDownloaded = nullptr;
const void* gInfoContext = nullptr;
// The window the panel was built on. It is the lobby window when the caller named no parent, so
// comparing it with LobbyWindow tells the two ways of opening apart.
InterfaceWindow* gInfoParent = nullptr;

const std::vector<int16_t>& InfoScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kParkInfoPanelId, {248, 30, 1800, 1007}).FrameHash(0xf76e431a);
    s.Create(2, 0x1, kParkInfoVisitId, {1481, 800, 1635, 953}).Help(369).Help2(-1).FrameHash(0x5d1c2e80).End();
    s.Create(2, 0x1, -2, {1671, 820, 1754, 903}).Help(2).Help2(-1).Frame("b_exit").End();
    s.Create(2, 0x1, kParkInfoUnpublishId, {1322, 800, 1476, 953}).Help(367).Help2(-1).FrameHash(0x5d1c2e81).End();
    s.Window(1, 0x1, kParkInfoDescriptionId, {922, 207, 1602, 655}).Frame("!frame").ClientRect({953, 229, 1577, 625}).End();
    s.Window(1, 0x1, kParkInfoTitleId, {512, 75, 1536, 155}).End();
    s.Window(1, 0x1, kParkInfoFactsId, {345, 211, 892, 651}).Frame("!frame");
    // The table fixes where each line stands, about 50 units apart from top to bottom. Texts are
    // matched to lines by id, so the order in which OnlineParkInfoTextsOf adds them does not
    // matter: value 7 stands above value 6 here, though it is added after it.
    const struct {
      int32_t id;
      UIScriptWords::Rect rect;
    } lines[] = {{kParkInfoOwnerId, {380, 233, 861, 278}},       {kParkInfoDateId, {380, 283, 861, 328}},
                 {kParkInfoThemeId, {380, 333, 861, 377}},       {kParkInfoSecondOwnerId, {380, 382, 861, 427}},
                 {kParkInfoRankId, {380, 432, 861, 477}},        {kParkInfoValue7Id, {380, 482, 861, 527}},
                 {kParkInfoValue6Id, {380, 532, 861, 577}},      {kParkInfoFlagId, {380, 582, 861, 626}}};
    // The facts box is still open here, which makes these lines its children. Line depends on that
    // when it looks them up.
    for (const auto& line : lines) s.Window(1, 0x1, line.id, line.rect).End();
    s.End();  // the facts box
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

// A missing text row becomes an empty string, so callers can join the result without a check.
std::u16string Row(int32_t row) {
  const char16_t* text = UIMain_GetString(static_cast<uint32_t>(row));
  return text ? std::u16string(text) : std::u16string();
}

std::u16string Narrow16(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (const char* p = text; p && *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

std::u16string Number(int32_t value) { return Narrow16(std::to_string(value).c_str()); }

// Folds only the letters A to Z, so "ANNA" equals "Anna" while accented capitals differ from their
// small forms. Null counts as empty text.
bool SameIgnoringCase(const char16_t* a, const char16_t* b) {
  auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  a = a ? a : u"";
  b = b ? b : u"";
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  // The loop stops at the end of the shorter text, and the two are equal only if both ended there.
  // For "Ann" and "Anna" this compares the terminator with "a" and gives false.
  return *a == *b;
}

// The fact lines lie inside the facts box, not on the panel itself.
void Line(InterfaceWindow* panel, int32_t id, const std::u16string& text) {
  InterfaceWindow* facts = panel->GetWindow(kParkInfoFactsId);
  InterfaceWindow* line = facts ? facts->GetWindow(id) : nullptr;
  if (!line) return;
  line->SetClientDrawObject(new InterfaceTextObjectSprite);
  line->SetFont(GetFontTableEntry(kLineFont));
  line->SetClientDrawText(text.c_str());
}

CLBScreenComponentAdvisor* Advisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }
void ClearAdvisor() {
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->ClearAll();
}
InterfaceWindow* LobbyWindow() { return gLobby ? gLobby->mWindow : nullptr; }

void ShowLobbyWindow() {
  if (InterfaceWindow* lobby = LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 1, 0);
}

// Closes the panel, or its parent panel (which takes the details with it).
void CloseForGood(InterfaceWindow* window) {
  // The lobby must stay when it is the host, so only the details window is closed. Any other host
  // is a panel on which the details were built as a child.
  if (!gInfoParent || gInfoParent == LobbyWindow()) {
    ClearAdvisor();
    UI_SendMessage(window, kMsgClose, 0, 0);
  } else {
    UI_SendMessage(gInfoParent, kMsgClose, 0, 0);
  }
}

}  // namespace

const CFSOnlinePark& OnlineParkInfoPanelPark() { return PanelPark(); }

// Works out what the panel shows without touching a window: the title, the description, a list of
// line ids with their texts, and whether the player may withdraw the park.
OnlineParkInfoTexts OnlineParkInfoTextsOf(const CFSOnlinePark& park) {
  OnlineParkInfoTexts out;
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  const CFSOnlineCity* city = ReturnCityInfo(online->mCityList.get(), park.city);
  const char* themeName = online->mThemeList ? online->mThemeList->ReturnOnlineThemeName(park.theme) : nullptr;
  std::u16string theme;
  // For an unknown theme the string stays empty, and the theme line then ends after its separator.
  if (themeName) gGame.GetLocalisedThemeName(themeName, theme);
  const std::u16string sep = u" : ";
  out.title = OnlineShownText(park.name.m_text);
  out.description = OnlineShownText(park.description.m_text);
  // Here the theme goes into the owner's line at the top of the box instead of its usual place.
  // The other lines get no entry and so no text.
  if (city && city->special) {
    // A showcase city's parks show only their theme and are never withdrawn.
    out.lines.emplace_back(kParkInfoOwnerId, Row(272) + sep + theme);
    return out;
  }
  out.lines.emplace_back(kParkInfoOwnerId,
                         OnlineShownText((Row(275) + sep + (park.owner.m_text ? park.owner.m_text : u"")).c_str()));
  // Compares the name as received, not the shown one, which the word filter may have changed. The
  // result decides whether the unpublish button appears.
  out.withdraw = SameIgnoringCase(online->GetLoginCustomerName(), park.owner.m_text);
  // Starts out zeroed and is formatted with a limit of 127, so the last element stays a
  // terminator. Without a text table the date is simply empty.
  char16_t date[128] = {};
  if (XnITable* table = gText.mUIText()) {
    XnIntegerVTag first(16, park.date[0]), second(17, park.date[1]), third(18, park.date[2]);
    // The casts matter because variable arguments are not converted: each must already be an
    // XnVTag pointer, and the null one ends the list.
    table->FormatString(date, 127, 448, static_cast<XnVTag*>(&first), static_cast<XnVTag*>(&second),
                        static_cast<XnVTag*>(&third), static_cast<XnVTag*>(nullptr));
  }
  out.lines.emplace_back(kParkInfoDateId, Row(277) + sep + date);
  // Both a null and an empty second owner are replaced by text row 284.
  const char16_t* secondOwner = park.secondOwner.m_text;
  out.lines.emplace_back(kParkInfoSecondOwnerId,
                         Row(276) + sep + (secondOwner && *secondOwner ? std::u16string(secondOwner) : Row(284)));
  out.lines.emplace_back(kParkInfoValue6Id, Row(279) + sep + Number(park.value6));
  out.lines.emplace_back(kParkInfoValue7Id, Row(280) + sep + Number(park.value7));
  out.lines.emplace_back(kParkInfoThemeId, Row(272) + sep + theme);
  out.lines.emplace_back(kParkInfoRankId,
                         Row(273) + sep + (park.rank == kUnranked ? std::u16string(u"-") : Number(park.rank)));
  out.lines.emplace_back(kParkInfoFlagId, Row(283) + sep + Row(park.flag17 == 0 ? 332 : 333));
  return out;
}

void CreateOnlineParkInfoPanel(const CFSOnlinePark& park, InterfaceWindow* parent, void (*close)(),
                               OnlineCallback downloaded, const void* context) {
  // A request made while a panel is up is ignored, so the first park stays shown. Parks that fail
  // the city or theme check are not opened either.
  if (gOnlineParkInfoPanel || !PortParkCityListed(&park) || !PortParkThemeListed(&park)) return;
  InterfaceWindow* host = parent ? parent : LobbyWindow();
  if (!host) return;
  CFSOnlinePark& copy = PanelPark();
  // Copied before the window is built, along with the callbacks and the host below, so that
  // messages handled during Build already find the state of this park.
  copy = park;
  gInfoClose = close;
  gInfoDownloaded = downloaded;
  gInfoContext = context;
  gInfoParent = host;
  const std::vector<int16_t>& words = InfoScript();
  // Building on the host makes the panel its child, which CloseForGood relies on when it closes
  // only the host.
  InterfaceWindow* panel = host->Build(words.data(), static_cast<int32_t>(words.size()), OnlineParkInfoPanelMsg);
  if (!panel) return;
  gOnlineParkInfoPanel = panel;
  panel->setZ(static_cast<int16_t>(UI_GetHighestZ(nullptr, nullptr) + 4));
  if (parent) {
    // Over another panel the details sit 200 units lower. Top and bottom move by the same amount,
    // so the height is kept.
    const CoolRect at = panel->mPosition;
    panel->SetPosition(at.left, static_cast<int16_t>(at.top + 200), at.right, static_cast<int16_t>(at.bottom + 200));
  }

  const OnlineParkInfoTexts texts = OnlineParkInfoTextsOf(copy);
  for (const auto& [id, text] : texts.lines) Line(panel, id, text);
  // The button exists in the script for each park and is hidden unless the owner's name matches
  // the login name.
  if (InterfaceWindow* unpublish = panel->GetWindow(kParkInfoUnpublishId)) unpublish->Show(texts.withdraw ? 1 : 0);
  if (InterfaceWindow* description = panel->GetWindow(kParkInfoDescriptionId)) {
    description->SetClientDrawObject(new InterfaceTextObjectSprite);
    description->SetFont(GetFontTableEntry(kLineFont));
    description->SetFontWrap(1, 0);
    description->SetFontJust(0, 0);
    description->SetClientDrawText(texts.description.c_str());
  }
  if (InterfaceWindow* title = panel->GetWindow(kParkInfoTitleId)) {
    title->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    title->SetClientDrawText(texts.title.c_str());
    UI_TITLE_COLOUR(title);
  }
  panel->CaptureKb(0);
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->Add(kAdvisorParkInfo, 1);
  kvl::LogRawF("interface: online park details panel up");
}

// Closes the panel without running its close function, unlike the exit button and Escape.
void RemoveOnlineParkInfoPanel() {
  ClearAdvisor();
  if (gOnlineParkInfoPanel) UI_SendMessage(gOnlineParkInfoPanel, kMsgClose, 0, 0);
}

int32_t OnlineParkInfoPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  switch (message) {
    case kMsgDestroyed:
      if (window == gOnlineParkInfoPanel) {
        gOnlineParkInfoPanel = nullptr;
        // The keyboard goes back to the panel underneath only if that panel is still the parent
        // and is not closing too. The parent comparison comes before mDying is read, so a pointer
        // that no longer matches is not followed.
        if (!gInfoParent || gInfoParent == LobbyWindow() || window->GetParent() != gInfoParent ||
            gInfoParent->mDying)
          UIMain_DecideKbCapture();
        else
          gInfoParent->CaptureKb(0);
      }
      break;
    case kMsgCommand:
      if (a == kParkInfoVisitId) {
        // If the details were opened from a search or list panel, that panel closes as well. The
        // download then works from the copied park, not from the list's record.
        CloseForGood(window);
        kvl::LogRawF("online: visiting a published park");
        CFSOnlineSystem::Instance()->RequestFTPDownload(PanelPark(), VisitParkPostDownloadCallbackFn, nullptr);
        return 0;
      }
      if (a == kParkInfoUnpublishId) {
        // After the request, the lobby is shown again, and the island or globe screen behind puts
        // its own panels back.
        CFSOnlineSystem::Instance()->UnpublishPark(PanelPark().id);
        CloseForGood(window);
        ShowLobbyWindow();
        CLBScreenComponentOnlineIslands* islands = gLobbyScreens ? gLobbyScreens->mOnlineIslands : nullptr;
        if (islands && islands->IsVisible())
          islands->ShowPanels();
        else if (gLobbyScreens && gLobbyScreens->mDownloadGlobe)
          gLobbyScreens->mDownloadGlobe->ShowPanels();
        return 0;
      }
      // The exit button, id -2, shares the code for Escape below. Other commands go to the default
      // handler.
      if (a != -2) break;
      [[fallthrough]];
    case kMsgKeyUp:
      // The message is tested as well because the exit command falls through to here, and its id
      // is not a key code.
      if (message == kMsgKeyUp && a != kKeyEscape) break;
      {
        // Taken before the close message is sent, so this panel's function is the one that runs
        // even if handling the message changes the global. CloseForGood is not used here: leaving
        // the details keeps the parent panel open.
        void (*close)() = gInfoClose;
        if (!gInfoParent || gInfoParent == LobbyWindow()) ShowLobbyWindow();
        ClearAdvisor();
        UI_SendMessage(window, kMsgClose, 0, 0);
        if (close) close();
        return 0;
      }
    default: break;
  }
  return window->CallDefaultWindowHandler(message, a, b);
}

// A nonzero value means failure. The stored callback hears of either outcome, with its own context
// in place of the one passed here, and the lobby comes back only after a failure. The visit
// command has normally sent the close message already, hence the check on the panel.
void VisitParkPostDownloadCallbackFn(int failed, const void*) {
  ClearAdvisor();
  if (gOnlineParkInfoPanel) UI_SendMessage(gOnlineParkInfoPanel, kMsgClose, 0, 0);
  if (gInfoDownloaded) gInfoDownloaded(failed, gInfoContext);
  if (failed) ShowLobbyWindow();
}

// The search and list panels pass this as their download callback. On success the lobby's state is
// set before the game type; on failure nothing changes, as the caller above shows the lobby again.
void GeneralParkDownloadCompleteCallback(int failed, const void*) {
  if (failed) return;
  if (gLobby) gLobby->mState = kLobbyPlay;
  CGameType::Instance().SetGameType(kGameTypeOnline);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOnlineParkInfoLayoutNote{"online park info", [] {
  return std::vector<std::vector<int16_t>>{
      InfoScript()};
}};
