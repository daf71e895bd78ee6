// The game object's base class and its main loop: every SDL event to one of the game's handlers,
// the pass's scripted input, the online pump and one frame of the game, until the game ends.
#pragma once

#include <cstdint>

#include "host/kells_core.h"

struct GrafPort;

namespace KellsUtilities {

enum MouseButton : int { kMouseLeft = 0, kMouseRight = 1, kMouseMiddle = 2 };
// Commands of HandleCommand: the player's quit (the window's close button, Cmd+Q), and the system's
// request that the program end (a termination signal), which asks nothing.
enum : int { kCommandQuit = 3, kCommandStop = 4 };

class UGamework {
 public:
  explicit UGamework(int);
  virtual ~UGamework();

  virtual bool Initialise();
  virtual void Shutdown();
  // False stops the loop.
  virtual bool Process();
  virtual void HandleCommand(int command, uint32_t modifiers);
  virtual void HandleMouseMoved(const UEvent& event);
  virtual void HandleMouseUp(const UEvent& event, MouseButton button);
  virtual void HandleMouseDown(const UEvent& event, MouseButton button);
  virtual void HandleMouseWheel(const UEvent& event, int notches);
  virtual void HandleTyping(char character, char macKey, uint32_t modifiers, bool down);
  virtual void HandleUpdateWindow(GrafPort* port);
  virtual void HandleActivateWindow(GrafPort* port, bool active);

  // Runs until the game is over.
  void Run();

  bool mRunning;
  UString mName;
  UTimer mTimer;
};

}  // namespace KellsUtilities

namespace kvl {

// The main-loop pass in progress, from 1; it advances only while a pass limit is set.
int CurrentPass();
// Opens SDL's gamepad subsystem once for the loop's gamepad events; false when it did not open.
bool OpenGamepadSubsystem();

// Hooks the start-up sets from the launcher's settings; a null hook is skipped.
extern void (*gPortPointerLeft)();
// 0: not a drag; 1: a free drag starts; 2: a free drag that may still turn out to be a click.
extern int (*gPortDragStart)(int button, uint16_t modifiers);
extern void (*gPortDragMove)(float dx, float dy);
extern bool (*gPortDragGoing)();
extern void (*gPortDragEnd)();
// True: the wheel event is handled and the game gets nothing.
extern bool (*gPortWheel)(float x, float y, bool precise, uint16_t modifiers, uint64_t ms);
extern void (*gPortPinch)(float scale);
extern void (*gPortPadAxis)(int axis, int16_t value);
extern void (*gPortPadButton)(int button, bool down);
extern void (*gPortPadGone)();

// A free drag that may be a click is one when released close to its start, soon enough.
bool FreeDragIsClick(bool clickAllowed, float travelled, uint64_t elapsedMs);
// The game's button for an SDL button, -1 for one the game does not know.
int GameButton(int sdlButton);

}  // namespace kvl

namespace kvl_probe {
// Counters the drawing code adds to; logged and cleared every pass with the probe switch.
extern uint32_t gCounters[41];
}  // namespace kvl_probe
