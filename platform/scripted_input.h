// Scripted input of test runs: clicks, moves, drags, wheel turns, camera drags, keys, typing and a
// virtual gamepad, played by main-loop pass number through the same handlers as real input.
#pragma once

#include <cstdint>

namespace KellsUtilities {
class UGamework;
}

namespace kvl {

// The SDL scancode of a key name of the command line; 0 for a name nobody knows.
int ScancodeFromKeyName(const char* name);

// False while the scripted pointer is off (the outputs untouched).
bool ScriptedPointer(float& x, float& y, bool& leftDown);
bool ScriptedRightButton();
bool ScriptedPointerOn();
// A real pointer motion takes the pointer back from the script.
void StopScriptedPointer();
// The mouse id of the pointer moves the program pushes itself (a move of the pointer by the game
// where the real pointer is not moved): the main loop takes them whatever clock runs.
constexpr uint32_t kProgramPointerId = 0x4B564C50;
// Some scripted key holds this scancode in the current pass.
bool ScriptedKeyDown(int scancode);
// SDL modifier bits of the left-hand modifier keys the script holds in this pass.
uint16_t ScriptedSDLModifiers();
// The virtual gamepad's value of an axis entry: the triggers (4, 5) run from 0, the sticks take the low 16 bits.
int16_t ScriptedAxisValue(int index, int32_t value);
// Scripted time: 30 passes a second.
uint64_t ScriptedMs(int pass);

// The main loop's scripted steps, in the order a pass runs them: clicks, moves and right clicks;
// keys; then drags, wheel, gamepad, camera drags and typing.
void ScriptedPointerInput(KellsUtilities::UGamework& game);
void ScriptedKeys(KellsUtilities::UGamework& game);
void ScriptedOtherInput(KellsUtilities::UGamework& game);

}  // namespace kvl
