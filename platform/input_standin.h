// Stand-ins until keys, scripted input, the launcher handoff and the cursor are built: no key reaches
// the game, no scripted input runs, nobody waits for the window and no cursor is drawn.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

namespace KellsUtilities {
class UGamework;
}

namespace kvl {

// Mac modifier bits of SDL's modifier state.
uint16_t MacModifiersFromSDL(SDL_Keymod mods);
SDL_Keymod ScriptedSDLModifiers();
// The scripted pointer owns the pointer position.
bool ScriptedPointerOn();
// A real pointer motion takes the pointer back from the script.
void StopScriptedPointer();

// The main loop's key and scripted steps, in the order a pass runs them.
void DeliverKeyEvent(KellsUtilities::UGamework& game, const SDL_KeyboardEvent& key);
void ScriptedPointerInput(KellsUtilities::UGamework& game);
void ScriptedKeysAndHeldSweep(KellsUtilities::UGamework& game);
void KeyAutoRepeat(KellsUtilities::UGamework& game);
void ScriptedOtherInput(KellsUtilities::UGamework& game);

void OnGameWindowMade(SDL_Window* window);
void OnGameWindowShown();
void DrawCursorOverlay();

}  // namespace kvl
