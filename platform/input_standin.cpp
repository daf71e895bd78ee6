// Stand-ins until keys, scripted input, the launcher handoff and the cursor are built.
#include "platform/input_standin.h"

namespace kvl {

uint16_t MacModifiersFromSDL(SDL_Keymod) { return 0; }
SDL_Keymod ScriptedSDLModifiers() { return SDL_KMOD_NONE; }
bool ScriptedPointerOn() { return false; }
void StopScriptedPointer() {}

void DeliverKeyEvent(KellsUtilities::UGamework&, const SDL_KeyboardEvent&) {}
void ScriptedPointerInput(KellsUtilities::UGamework&) {}
void ScriptedKeysAndHeldSweep(KellsUtilities::UGamework&) {}
void KeyAutoRepeat(KellsUtilities::UGamework&) {}
void ScriptedOtherInput(KellsUtilities::UGamework&) {}

void OnGameWindowMade(SDL_Window*) {}
void OnGameWindowShown() {}
void DrawCursorOverlay() {}

}  // namespace kvl
