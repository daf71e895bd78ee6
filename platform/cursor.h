// The game's own mouse cursor: the current cursor, a show count as on the Mac, the drawn overlay over
// each presented frame, animation by a rate, and pointer moves the game asks for.
#pragma once

#include <cstdint>

#include "host/kells_core.h"

namespace KellsUtilities {

class UPixels;
class UOpenGL;

struct UPoint {
  int32_t x = 0;
  int32_t y = 0;
};
using UMicroseconds = int64_t;

struct UCursorFrames;

class UCursor {
 public:
  UCursor();
  virtual ~UCursor();

  void SetRate(const UMicroseconds& rate);
  void Set();
  void Reset();
  // Show count + 1 or - 1; the new count.
  static int Show();
  static int Hide();
  static bool IsVisible();
  void Animate();
  // Animation at a given millisecond of the game's clock (UTimer::GetAbsolute / 1000).
  void AnimateAt(uint64_t now);
  // Moves the pointer to a global game position.
  static void SetPosition(const UPointMac& point);

  void (*mDraw)(UCursor* cursor);
  int64_t mRate;  // microseconds a frame; 0 or less: no animation
  int32_t mFrame;
  uint64_t mLastTick;
  UCursorFrames* mFrames;
  int32_t mHotX;
  int32_t mHotY;
};

class UCursorOpenGL : public UCursor {
 public:
  // Each picture is read as a 32 x 32 RGBA block; the context is not used.
  UCursorOpenGL(UPoint& hotSpot, UPixels* pictures, int count, UOpenGL* context);
  ~UCursorOpenGL() override;
  void SetHotspot(UPoint& hotSpot);
  void Swap(UOpenGL& context);
};

}  // namespace KellsUtilities

namespace NS_Tessel {
// Null does nothing.
void SetCursor(KellsUtilities::UCursor* cursor);
}  // namespace NS_Tessel

namespace kvl {

struct CursorPlace {
  float x = 0, y = 0;
  float scaleX = 1, scaleY = 1;
  int32_t viewportWidth = 0, viewportHeight = 0;
};

// What the placement reads: the pointer in window points, the window in points and pixels.
struct CursorView {
  float x = 0, y = 0;
  int width = 0, height = 0;
  int pixelWidth = 0, pixelHeight = 0;
  bool scripted = false;  // x, y are then the scripted pointer in game pixels
  bool fit = false;
  bool dumps = false;
  int gameWidth = 0, gameHeight = 0;
};

struct CursorQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

KellsUtilities::UCursor* CurrentCursor();
int CursorShowCount();
// Where and at what scale to draw the cursor; false draws none.
bool CursorPlacement(CursorPlace& place);
bool PlaceCursor(const CursorView& view, CursorPlace& place);
// The cursor's corners in viewport pixels at the interface text scale.
CursorQuad CursorCorners(const CursorPlace& place, int32_t hotX, int32_t hotY, float textScale);
// Draws the current cursor over the finished picture; called at each present.
void DrawCursorOverlay();

}  // namespace kvl
