/*
 * Shows the news dialog in front of the lobby and lets the player switch between two texts.
 * Creation builds a window from a script, fills its text window, tabs and title, and stores the
 * panel in a global through which the helpers find its child windows. Both tabs share one text
 * window: a tab change only flips gOnlineNewsShowInbox and runs CalcScrollBar, which measures and
 * draws what ShownNews returns. NewsPanelMsg hides the lobby while the dialog is up, then brings
 * it back and clears the global when the dialog is destroyed.
 */
#include "game/online/online_news_panel.h"

#include <vector>

#include "base/log.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"

InterfaceWindow* gOnlineNewsPanel = nullptr;
bool gOnlineNewsShowInbox = true;
// Index into the font table. Measuring, line height and drawing must use the same font, or the
// scroll range would not match the text on screen.
int32_t gOnlineNewsFont = 8;

namespace {

enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgDestroyed = 20,
  kMsgCreated = 21,
  kMsgCommand = 256,
  kMsgChosen = 257,
  kMsgScrolled = 2048,
  kPanelId = 23422,
  kTextId = 23423,
  kScrollId = 23424,
  kTabsId = 23425,
  kGameTabId = 23426,
  kServerTabId = 23427,
  kTitleId = 23428,
  kRowTitle = 267,
  kRowGameTab = 268,
  kRowServerTab = 269,
};

// The words are built on the first call and kept in a static, so the pointer given to Dialog stays
// valid after this returns.
const std::vector<int16_t>& NewsPanelWords() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    // A window stays open until its End, and what is added before that becomes its child. The
    // rectangles of children use the same coordinates as their parents, 2048 units across and 1536
    // down.
    s.Window(1, 0x1, kPanelId, {186, 30, 2018, 1007}).Frame("!frame");
    s.Create(2, 0x1, -1, {1889, 820, 1972, 903}).Help(1).Help2(-1).Frame("b_okay").End();
    // The client area stops at 1609 although the frame runs to 1733, which keeps the text clear of
    // the slider at 1656.
    s.Window(1, 0x1, kTextId, {375, 197, 1733, 939}).Frame("!f_plain").ClientRect({409, 328, 1609, 913});
    s.Window(3, 0x10, kScrollId, {1656, 387, 1715, 843}).Client("!slider").ClientRect({1656, 387, 1715, 843});
    s.ScrollUp({1656, 316, 1716, 376}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.ScrollDown({1656, 852, 1716, 913}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({1648, 535, 1715, 602}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.End();  // the scroll bar
    s.Window(8, 0x11, kTabsId, {1024, 224, 1695, 294});
    s.Create(2, 0x11, kGameTabId, {1024, 224, 1348, 294}).Help(361).Help2(-1).Frame("!cbut").End();
    s.Create(2, 0x11, kServerTabId, {1372, 224, 1695, 294}).Help(362).Help2(-1).Frame("!cbut").End();
    s.End();  // the tabs
    s.End();  // the text
    s.Window(1, 0x1, kTitleId, {822, 98, 1295, 177}).End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

// Null both when the panel is down and when the child is missing, so callers need a single check.
InterfaceWindow* TextWindow() { return gOnlineNewsPanel ? gOnlineNewsPanel->GetWindow(kTextId) : nullptr; }

// Never returns null: without an online system or a received text the result is an empty string.
// The text still belongs to the online system.
const char16_t* ShownNews() {
  if (!CFSOnlineSystem::Exists()) return u"";
  const CFSOnlineSystem* system = CFSOnlineSystem::Instance();
  const auto& text = gOnlineNewsShowInbox ? system->mGameNews : system->mServerNews;
  return text.m_text ? text.m_text : u"";
}

// The height of `lines` lines of the news font in toolkit units: the pixels are multiplied before
// they are divided, so a scrolled text does not fall behind by a fraction of a unit every line.
int32_t LinesUnits(int32_t lines) {
  // With a font 20 pixels high on a screen of 600, one line is 51 units (51.2 cut down), yet ten
  // lines are 512 and not 510. A missing font gives 0, which callers must not divide by.
  const InterfaceFontWrapper* font = GetFontTableEntry(gOnlineNewsFont);
  const int32_t height = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  return font ? static_cast<int32_t>(int64_t{lines} * font->GetHeight() * 1536 / height) : 0;
}

void Tab(InterfaceWindow* tab, int32_t row) {
  if (!tab) return;
  tab->SetClientDrawObject(new InterfaceTextObjectSprite());
  tab->SetFontJust(1, 1);
  tab->SetFont(GetFontTableEntry(6));
  tab->SetFontColour(0, 0, 0, 255);
  tab->SetClientDrawText(UIMain_GetString(static_cast<uint32_t>(row)));
}

}  // namespace

void CreateOnlineNewsPanel() {
  if (gOnlineNewsPanel || !UI_LobbyWindow()) return;
  const std::vector<int16_t>& words = NewsPanelWords();
  InterfaceWindow* panel = Dialog(words.data(), static_cast<int32_t>(words.size()), NewsPanelMsg, true);
  if (!panel) return;
  // Has to be set before the text window is filled, because TextWindow and CalcScrollBar look it
  // up through this global.
  gOnlineNewsPanel = panel;
  if (InterfaceWindow* backdrop = panel->GetParent()) backdrop->setZ(static_cast<int16_t>(backdrop->mDepth + 4));
  if (InterfaceWindow* text = TextWindow()) {
    text->SetClientDrawObject(new InterfaceTextObjectSprite());
    text->SetFont(GetFontTableEntry(gOnlineNewsFont));
    text->SetClientDrawText(u"");
    text->SetFontWrap(1, 0);
    text->SetFontJust(0, 0);
    // The panel opens on the game news whichever tab was shown last. CalcScrollBar reads the flag,
    // so it is set first.
    gOnlineNewsShowInbox = true;
    CalcScrollBar();
    // Attached after the first fit, so TextPanelMsg sees only the messages that come from here on.
    text->SetCallbackFunction(TextPanelMsg);
    // The kind is checked because the cast to the button group below is unchecked.
    if (auto* tabs = text->GetWindow(kTabsId); tabs && tabs->WhatAmI() == 8)
      InterfaceCheckButtons::Select(static_cast<InterfaceCheckButtons*>(tabs), kGameTabId);
    Tab(text->GetWindow(kGameTabId), kRowGameTab);
    Tab(text->GetWindow(kServerTabId), kRowServerTab);
  }
  UIMain_SetTitleText(panel, kTitleId, UIMain_GetString(kRowTitle));
  panel->CaptureKb(0);
  kvl::LogRawF("interface: online news panel up");
}

// Only asks the window to close. The global is cleared later, when NewsPanelMsg gets the destroyed
// message.
void RemoveOnlineNewsPanel() {
  if (gOnlineNewsPanel) UI_SendMessage(gOnlineNewsPanel, kMsgClose, 0, 0);
}

void CalcScrollBar() {
  InterfaceWindow* text = TextWindow();
  if (!text) return;
  const char16_t* news = ShownNews();
  CoolRect client;
  text->GetClientRect(&client);
  const int32_t screenH = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  // Measuring works in pixels, layout in units. A client area of 1200 by 585 units on a 1024 by
  // 768 screen becomes 600 by 292 pixels.
  XnRect pixels{0, 0, (client.right - client.left) * gUIRealScreenWidth / 2048,
                screenH * (client.bottom - client.top) / 1536};
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(news, pixels, static_cast<uint8_t>(gOnlineNewsFont), 0, 0, 1, &measured);
  const int32_t textUnits = (measured.bottom - measured.top) * 1536 / screenH;
  const int32_t lineUnits = LinesUnits(1);
  const int32_t windowUnits = client.bottom - client.top;
  auto* bar = static_cast<InterfaceScrollBar*>(text->GetWindow(kScrollId));
  if (bar && bar->WhatAmI() == 3) {
    // Text that just fits needs no bar, and the line height check prevents a division by zero.
    // With 1000 units of text, a window of 585 and lines of 51, the range is 415 / 51 = 8 steps.
    if (windowUnits < textUnits && lineUnits > 0) {
      bar->Show(1);
      // A vertical bar has its max end at the top: max 0 there shows the text from its start,
      // and the down arrow steps on through it.
      bar->SetMinMax((textUnits - windowUnits) / lineUnits, 0);
    } else {
      bar->Show(0);
    }
    // The bar may still stand where the previous text was scrolled to. A bar already at 0 has no
    // change to report, so that case goes on to draw the text below.
    if (bar->GetValue() != 0) {
      bar->SetValue(0);  // its change message shows the text from the top
      return;
    }
  }
  text->SetTextOffset(0, 0);
  text->SetClientDrawText(news);
}

int32_t TextPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgScrolled) {
    // The scroll value counts lines, and a negative offset moves the text up. At 51.2 units a
    // line, value 3 gives an offset of -153.
    window->SetTextOffset(0, static_cast<int16_t>(-LinesUnits(second)));
    window->SetClientDrawText(ShownNews());
  } else if (message == kMsgChosen && second == 1) {
    // The flag must change before CalcScrollBar, which fetches the text through it. An id other
    // than the game tab's selects the server news.
    gOnlineNewsShowInbox = first == kGameTabId;
    CalcScrollBar();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t NewsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgCreated:
      if (InterfaceWindow* lobby = UI_LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 0, 0);
      break;
    case kMsgDestroyed:
      // The comparison keeps the destruction of some other window from clearing the pointer to a
      // live panel.
      if (window == gOnlineNewsPanel) gOnlineNewsPanel = nullptr;
      if (InterfaceWindow* lobby = UI_LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 1, 0);
      UIMain_DecideKbCapture();
      break;
    case kMsgCommand:
      // The okay button carries id -1 in the script. Returning here keeps the default dialog
      // handler from also acting on the command.
      if (first == -1) {
        UI_SendMessage(window, kMsgClose, 0, 0);
        return 0;
      }
      break;
    default: break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOnlineNewsLayoutNote{"online news", [] {
  return std::vector<std::vector<int16_t>>{
      NewsPanelWords()};
}};
