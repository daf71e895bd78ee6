/*
 * Shows one progress bar with a line of text over it. The first CreateUIProgressBar call builds
 * the bar, and later calls only change its text while it is open. UpdateUIProgressBar moves it,
 * and ProgBarMsg forgets the pointer once the window goes, so that the next call builds a new one.
 */
#include "game/panels/progress_bar.h"

#include <string>
#include <vector>

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/panel_gradients.h"
#include "game/panels/ui_text.h"

InterfaceWindow* gUIProgressBar = nullptr;
int32_t gUIProgressBarText = -1;
const char gProgBarMeshName[] = "progress.wct";

namespace {

constexpr int16_t kProgBarDepth = 35;

const std::vector<int16_t>& ProgBarScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(9, 0x1, kProgBarId, {1323, 1390, 2001, 1492}).Frame("!frame").ClientRect({1349, 1418, 1979, 1463});
    s.Window(1, 0x1, kProgBarTextId, {1349, 1418, 1979, 1463}).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

void OpenBar(const char16_t* text) {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& script = ProgBarScript();
  InterfaceWindow* bar = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), ProgBarMsg);
  if (!bar) return;
  gUIProgressBar = bar;
  // The fill is a horizontal gradient, drawn according to the value set on the bar, which starts
  // at 0.
  bar->SetClientDrawObject(UIMain_NewHGradient(gProgBarMeshName));
  bar->SetValue(0);
  if (InterfaceWindow* words = bar->GetWindow(kProgBarTextId)) {
    words->SetClientDrawObject(new InterfaceTextObjectSprite);
    words->SetFontJust(1, 1);
    words->SetFontWrap(1, 1);
    words->SetFont(GetFontTableEntry(6));
    words->SetFontColour(0, 0, 0, 255);
    words->SetClientDrawText(text);
  }
  bar->setZ(kProgBarDepth);
  bar->Enable(0);
}

}  // namespace

void CreateUIProgressBar(const char16_t* text) {
  // A null text is shown as an empty line, so the code below can rely on a real string.
  if (!text) text = u"";
  if (!gUIProgressBar) {
    OpenBar(text);
    return;
  }
  if (InterfaceWindow* words = gUIProgressBar->GetWindow(kProgBarTextId)) words->SetClientDrawText(text);
}

void CreateUIProgressBar(int32_t row) {
  // Asking for the same row again leaves an open bar untouched. With the bar closed, the
  // remembered row does not matter and a new one is built.
  if (gUIProgressBar && row == gUIProgressBarText) return;
  // The row's text lies in the interface's shared buffer, which opening the bar may write again.
  const char16_t* shared = row >= 0 ? UIMain_GetString(static_cast<uint32_t>(row)) : nullptr;
  const std::u16string text = shared ? shared : u"";
  CreateUIProgressBar(text.c_str());
  gUIProgressBarText = row;
}

void UpdateUIProgressBar(int32_t percent) {
  // Turns a percentage into the bar's scale of 0 to 1024, rounding down: 50 gives 512, 33 gives
  // 337 and 100 gives 1024. The product is taken in 64 bits, so it cannot overflow. Values outside
  // 0 to 100 are not clamped here.
  if (gUIProgressBar) gUIProgressBar->SetValue(static_cast<int32_t>(static_cast<int64_t>(percent) * 1024 / 100));
}

void CloseUIProgressBar() {
  // Only sends the close message. The pointer stays set until ProgBarMsg gets message 20, and
  // until then the bar counts as open.
  if (gUIProgressBar) UI_SendMessage(gUIProgressBar, 4, 0, 0);
}

int32_t ProgBarMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20 && window == gUIProgressBar) gUIProgressBar = nullptr;
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kProgressBarLayoutNote{"progress bar", [] {
  return std::vector<std::vector<int16_t>>{
      ProgBarScript()};
}};
