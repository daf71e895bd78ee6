// The help strip: one window at the bottom centre of the screen that shows the help text of the window
// under the pointer at once, or any text a panel puts there.
#pragma once

#include <cstdint>
#include <string>

#include "game/interface/CoolRegion.h"
#include "game/interface/InterfaceCursor.h"

class CUIHelpWindow : public InterfaceHelpText {
 public:
  void ShowHelpText() override;
  void HideHelpText() override;
  int32_t Enable() override;
  void Disable() override;
  void Update() override;
  void OnMouseMovedIn(InterfaceWindow* window) override;
  void OnFrame() override {}
  void Init() override;
  void DeInit() override;

  // Justification by the text (top with a line feed, else centred), then shows or hides the strip.
  void ShowText(const char16_t* text);

  InterfaceWindow* mStrip = nullptr;
  std::u16string mText;  // the text last put in the strip
  CoolRect mCreatedAt;
};

extern CUIHelpWindow gUIHelpWindow;
inline constexpr int32_t kHelpStripId = -829980;

void InitHelpText();
void SetHelpTextString(const char16_t* text);
void MoveHelpText(int16_t x, int16_t y);
int32_t HelpTextMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
