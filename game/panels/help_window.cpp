/*
 * Keeps a strip near the bottom of the screen that shows the help text of the window under the
 * pointer. InitHelpText creates the strip and registers the one handler; pointer moves and updates
 * then ask the current window for a help row and show it. Callers can also set a text directly or
 * move the strip. The strip belongs to the window tree, and its message 20 makes the handler
 * forget it.
 */
#include "game/panels/help_window.h"

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"

CUIHelpWindow gUIHelpWindow;

namespace {
// The strip's text font and its bottom edge; it is two lines high above that edge.
constexpr int32_t kStripFont = 7;
constexpr int16_t kStripBottom = 1520;

bool HasLineFeed(const char16_t* text) {
  for (; text && *text; ++text)
    if (*text == 10) return true;
  return false;
}
}  // namespace

void CUIHelpWindow::Init() {
  if (!gUIRootWindow) return;
  const InterfaceFontWrapper* font = GetFontTableEntry(kStripFont);
  const int32_t h = font ? font->GetHeight() : 0;
  const int32_t H = gUIRealScreenHeight;
  // Two lines of h pixels are 2 * h * 1536 / H units, hence 3072. A 20-pixel font on a 768-pixel
  // screen gives 80, so top is 1430. A screen height of 0 skips the division.
  const int16_t top = static_cast<int16_t>(1510 - (H > 0 ? h * 3072 / H : 0));
  mStrip = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, kHelpStripId, 574, top, 1474, kStripBottom);
  if (!mStrip) return;
  mCreatedAt = mStrip->mPosition;
  mStrip->SetClientDrawObject(new InterfaceTextObjectSprite);
  mStrip->SetFontJust(1, 1);
  mStrip->SetFontWrap(1, 1);
  mStrip->SetFont(GetFontTableEntry(kStripFont));
  mStrip->SetFontColour(255, 255, 255, 255);
  mStrip->SetDrawObject(DrawObjectLibrary::FindDrawObject("f_helpbg"));
  mStrip->setZ(38);
  mStrip->Enable(0);
  mStrip->SetCallbackFunction(HelpTextMsg);
  // Lets HelpTextMsg find this object again when the strip goes.
  mStrip->setExtraParam(0, this);
  mInitialised = 1;
}

// Only forgets the strip and does not destroy it; the other methods then return early.
void CUIHelpWindow::DeInit() {
  mStrip = nullptr;
  mInitialised = 0;
}

int32_t CUIHelpWindow::Enable() {
  if (!mInitialised) return 0;
  InterfaceHelpText::Enable();
  if (mStrip) mStrip->Show(1);
  return 1;
}

void CUIHelpWindow::Disable() {
  if (!mInitialised) return;
  InterfaceHelpText::Disable();
  if (mStrip) mStrip->Show(0);
}

// Leaves mEnabled as it is, so the next text can bring the strip back.
void CUIHelpWindow::HideHelpText() {
  if (!mInitialised) return;
  if (mStrip) mStrip->Show(0);
  mShown = 0;
}

// Null and empty text both hide the strip. mShown is set before that check, so that HideHelpText
// can put it back to 0.
void CUIHelpWindow::ShowText(const char16_t* text) {
  if (!mStrip) return;
  mStrip->SetFontJust(1, HasLineFeed(text) ? 0 : 1);
  mStrip->SetClientDrawText(text ? text : u"");
  mText = text ? text : u"";
  mShown = 1;
  if (text && *text)
    mStrip->Show(1);
  else
    HideHelpText();
}

void CUIHelpWindow::ShowHelpText() {
  if (!mInitialised || !mEnabled || !mCurrentWindow) return;
  const uint32_t answer = static_cast<uint32_t>(UI_SendMessage(mCurrentWindow, 12, 0, 0));
  // Either answer means no new help, and the strip keeps what it shows. The row itself comes from
  // gUIHelpTextResult; if that is -1, the text stays empty and the strip is hidden.
  if (answer == 0 || answer == 0xFFFFFFFFu) return;
  char16_t text[512] = {};
  if (gUIHelpTextResult != -1) UI_TableRow("mUIHelpText", gUIHelpTextResult, text, 512);
  ShowText(text);
}

void CUIHelpWindow::Update() {
  if (mEnabled) ShowHelpText();
}

void CUIHelpWindow::OnMouseMovedIn(InterfaceWindow* window) {
  if (!mInitialised) return;
  // Must run before ShowHelpText, which asks mCurrentWindow.
  InterfaceHelpText::OnMouseMovedIn(window);
  ShowHelpText();
}

void InitHelpText() {
  gUIHelpWindow.Init();
  if (gUIHelpWindow.mInitialised) {
    // Calls the base version directly, so help starts disabled; the next line hides the strip.
    gUIHelpWindow.InterfaceHelpText::Disable();
    gUIHelpWindow.HideHelpText();
  }
  UI_SetHelpTextHandler(&gUIHelpWindow);
}

// Ignored while help is disabled. A later Update can replace the text if the current window
// answers with its own.
void SetHelpTextString(const char16_t* text) {
  if (!gUIHelpWindow.mInitialised || !gUIHelpWindow.mEnabled) return;
  if (text && *text) {
    gUIHelpWindow.ShowText(text);
  } else {
    gUIHelpWindow.ShowText(u"");
  }
}

// A single -1 keeps that axis, and -1 for both returns the strip to where it was created.
// ShiftPosition takes distances: from left 574, x = 600 shifts by 26.
void MoveHelpText(int16_t x, int16_t y) {
  InterfaceWindow* strip = gUIHelpWindow.mStrip;
  if (!strip) return;
  if (x == -1 && y == -1) {
    const CoolRect& home = gUIHelpWindow.mCreatedAt;
    strip->ShiftPosition(static_cast<int16_t>(home.left - strip->mPosition.left),
                         static_cast<int16_t>(home.top - strip->mPosition.top));
    return;
  }
  const int16_t dx = x == -1 ? 0 : static_cast<int16_t>(x - strip->mPosition.left);
  const int16_t dy = y == -1 ? 0 : static_cast<int16_t>(y - strip->mPosition.top);
  strip->ShiftPosition(dx, dy);
}

int32_t HelpTextMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    if (auto* handler = static_cast<CUIHelpWindow*>(window->getExtraParam(0))) handler->DeInit();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}
