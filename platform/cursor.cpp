/*
 * Draws the game's animated cursor as a textured square over the rendered picture and decides when
 * the system pointer shows. One current cursor and one show count, shared by the whole file, drive
 * this: Set and Reset change the first, Show and Hide the second, and FollowShowCount brings SDL
 * into line. DrawCursorOverlay calls the current cursor's draw function, which advances the
 * animation, asks CursorPlacement for the pointer's place and puts the hot spot there. Textures
 * are made at the first draw, so drawing a cursor, and destroying one that has been drawn, needs
 * the GL context current.
 */
#include "platform/cursor.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/config.h"
#include "host/kells_core.h"
#include "platform/gl_entry.h"
#include "platform/scripted_input.h"
#include "platform/upixels.h"
#include "platform/window.h"
#include "studio/XnIRLE4bitFont.h"

namespace KellsUtilities {

// 32 x 32 RGBA pictures, rows top first, and their GL textures once drawn.
struct UCursorFrames {
  // 4096 bytes are 32 x 32 pixels of 4 bytes each.
  std::vector<std::array<uint8_t, 4096>> frames;
  std::vector<GLuint> textures;
};

namespace {

// Not owned; the destructors clear it when the cursor it points to goes away.
UCursor* gCurrentCursor = nullptr;
// Starts visible. Calls nest: two Hides bring it to -1, and one Show then gives 0, which is still
// hidden.
int gShowCount = 1;

// Milliseconds on the game's clock, so that a fixed-clock run animates the cursor the same each time.
uint64_t CursorNow() { return UTimer::GetAbsolute() / 1000; }

// A drawn cursor replaces the system pointer; otherwise the show count decides.
void FollowShowCount() {
  if (gCurrentCursor || gShowCount <= 0)
    SDL_HideCursor();
  else
    SDL_ShowCursor();
}

void MakeTextures(UCursorFrames& f) {
  f.textures.resize(f.frames.size());
  glGenTextures(static_cast<GLsizei>(f.textures.size()), f.textures.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (size_t i = 0; i < f.frames.size(); ++i) {
    glBindTexture(GL_TEXTURE_2D, f.textures[i]);
    // No mipmaps are uploaded, and GL's default minifying filter would need them for the texture
    // to be usable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, f.frames[i].data());
  }
}

void DrawOverlay(UCursor* cursor) {
  UCursorFrames* f = cursor->mFrames;
  if (!f || f->frames.empty() || gShowCount <= 0) return;
  // Comes before the placement test, so the animation keeps time while the pointer is outside the
  // window.
  cursor->Animate();
  kvl::CursorPlace place;
  if (!kvl::CursorPlacement(place)) return;
  const kvl::CursorQuad q = kvl::CursorCorners(place, cursor->mHotX, cursor->mHotY, gXnFontScale);
  if (f->textures.empty()) MakeTextures(*f);
  const int count = static_cast<int>(f->textures.size());
  // The frame number just keeps growing. With 4 pictures, 6 selects picture 2; adding the count
  // first turns -1 into 3 instead of a negative index.
  const int index = (count + cursor->mFrame % count) % count;

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  // The attribute stack does not hold the matrices, so both are pushed and popped separately.
  glPushMatrix();
  glLoadIdentity();
  // Puts the origin at the top left with y growing downwards, in the viewport units that
  // CursorCorners returns.
  glOrtho(0, place.viewportWidth, place.viewportHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, place.viewportWidth, place.viewportHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glDepthMask(GL_FALSE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, f->textures[index]);
  // Takes colour and alpha from the picture alone, whatever colour is current.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(q.x0, q.y0);
  glTexCoord2f(1, 0);
  glVertex2f(q.x1, q.y0);
  glTexCoord2f(1, 1);
  glVertex2f(q.x1, q.y1);
  glTexCoord2f(0, 1);
  glVertex2f(q.x0, q.y1);
  glEnd();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

UCursor::UCursor() : mDraw(nullptr), mRate(0), mFrame(0), mLastTick(0), mFrames(nullptr), mHotX(0), mHotY(0) {}

UCursor::~UCursor() {
  // A cursor going away must not stay current.
  if (gCurrentCursor == this) {
    gCurrentCursor = nullptr;
    FollowShowCount();
  }
}

void UCursor::SetRate(const UMicroseconds& rate) { mRate = rate; }

void UCursor::Set() {
  mFrame = 0;
  gCurrentCursor = this;
  // Restarts the timing as well, so the time since this cursor was last used does not skip frames.
  mLastTick = CursorNow();
  SDL_HideCursor();
}

void UCursor::Reset() {
  // Resetting a cursor that is not current leaves the current one in place.
  if (gCurrentCursor == this) gCurrentCursor = nullptr;
  FollowShowCount();
}

int UCursor::Show() {
  ++gShowCount;
  FollowShowCount();
  return gShowCount;
}

int UCursor::Hide() {
  --gShowCount;
  FollowShowCount();
  return gShowCount;
}

bool UCursor::IsVisible() { return gShowCount > 0; }

void UCursor::Animate() { AnimateAt(CursorNow()); }

void UCursor::AnimateAt(uint64_t now) {
  if (mRate <= 0) return;
  // The rate is in microseconds and the clock in milliseconds, so a rate below 1000 gives a period
  // of 0.
  const uint64_t period = static_cast<uint64_t>(mRate / 1000);
  // Rules out a division by zero, and an unsigned difference that would wrap if the clock went
  // back.
  if (period == 0 || now < mLastTick || now - mLastTick < period) return;
  // Catches up by whole periods and keeps the remainder: with a period of 100 and 250 ms gone, the
  // frame advances by 2 and the last tick by 200, leaving 50 ms towards the next.
  const uint64_t k = (now - mLastTick) / period;
  mFrame += static_cast<int32_t>(k);
  mLastTick += k * period;
}

void UCursor::SetPosition(const UPointMac& point) {
  GrafPort* port = kvl::MainWindow();
  if (!port || !port->window) return;
  int ox = 0, oy = 0;
  kvl::WindowOrigin(ox, oy);
  // The point is in screen coordinates; taking off the window's origin makes it relative to the
  // window.
  float x = static_cast<float>(point.h - ox), y = static_cast<float>(point.v - oy);
  if (kvl::FitActive()) {
    // The letterbox of the window as it is in points: the fitted window's sizes answer the game's.
    int w = 0, h = 0, gw = 0, gh = 0;
    SDL_GetWindowSize(port->window, &w, &h);
    kvl::GameSize(gw, gh);
    const kvl::fit::PointBox box = kvl::fit::LetterboxInPoints(w, h, gw, gh);
    // Scales from game units into the letterbox: with a box 800 wide starting at 100 and a game
    // 640 wide, x = 320 lands at 500.
    x = gw < 1 ? 0 : static_cast<float>(box.width * x / gw + box.x0);
    y = gh < 1 ? 0 : static_cast<float>(box.y0 + y * box.height / gh);
  }
  // On the fixed clock the window system's answer to a warp would come back at a pass that depends
  // on the machine's speed: there, as in the background, the real pointer stays put and the game
  // sees the move in its next pass.
  if (!kvl::FixedClock() && (SDL_GetWindowFlags(port->window) & SDL_WINDOW_INPUT_FOCUS)) {
    SDL_WarpMouseInWindow(port->window, x, y);
    return;
  }
  // Stands in for the warp: the position reaches the game through the event queue, marked with the
  // program's own pointer id.
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_MOTION;
  e.motion.which = kvl::kProgramPointerId;
  e.motion.windowID = SDL_GetWindowID(port->window);
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

UCursorOpenGL::UCursorOpenGL(UPoint& hotSpot, UPixels* pictures, int count, UOpenGL*) {
  mDraw = DrawOverlay;
  mHotX = hotSpot.x;
  mHotY = hotSpot.y;
  mFrames = new UCursorFrames;
  // Null pictures leave the list empty, and DrawOverlay then draws nothing.
  for (int i = 0; pictures && i < count; ++i) {
    mFrames->frames.emplace_back();
    UPixelsReadRGBA(pictures[i], mFrames->frames.back().data(), 32, 32);
  }
}

UCursorOpenGL::~UCursorOpenGL() {
  // Runs before the base destructor, so the cursor stops being current before its frames are
  // freed.
  if (gCurrentCursor == this) {
    gCurrentCursor = nullptr;
    FollowShowCount();
  }
  // A cursor that was never drawn has no textures and needs no GL call here.
  if (!mFrames->textures.empty())
    glDeleteTextures(static_cast<GLsizei>(mFrames->textures.size()), mFrames->textures.data());
  delete mFrames;
  mFrames = nullptr;
}

void UCursorOpenGL::SetHotspot(UPoint& hotSpot) {
  mHotX = hotSpot.x;
  mHotY = hotSpot.y;
}

void UCursorOpenGL::Swap(UOpenGL&) { DrawOverlay(this); }

}  // namespace KellsUtilities

namespace NS_Tessel {

void SetCursor(KellsUtilities::UCursor* cursor) {
  if (cursor) cursor->Set();
}

}  // namespace NS_Tessel

namespace kvl {

KellsUtilities::UCursor* CurrentCursor() { return KellsUtilities::gCurrentCursor; }
int CursorShowCount() { return KellsUtilities::gShowCount; }

// Works from the view alone, without asking SDL or the window, so the same view gives the same
// place.
bool PlaceCursor(const CursorView& v, CursorPlace& place) {
  // Zero sizes would be divided by below.
  if (v.width <= 0 || v.height <= 0 || v.pixelWidth <= 0 || v.pixelHeight <= 0) return false;
  // Pixels per window point: 2 where 800 points cover 1600 pixels.
  const float sx = static_cast<float>(v.pixelWidth) / static_cast<float>(v.width);
  const float sy = static_cast<float>(v.pixelHeight) / static_cast<float>(v.height);
  // A scripted position is used as given, with no bounds test. In a fitted window it is already in
  // game units, hence the scale of 1.
  if (v.scripted) {
    if (v.fit)
      place = {v.x, v.y, 1, 1, v.gameWidth, v.gameHeight};
    else
      place = {v.x, v.y, sx, sy, v.pixelWidth, v.pixelHeight};
    return true;
  }
  float x = v.x, y = v.y;
  if (x < 0 || y < 0 || x >= static_cast<float>(v.width) || y >= static_cast<float>(v.height)) {
    // Frame dumps show the cursor even with the pointer elsewhere.
    if (!v.dumps) return false;
    x = static_cast<float>(v.width * 0.5);
    y = static_cast<float>(v.height * 0.5);
  }
  if (!v.fit) {
    place = {x, y, sx, sy, v.pixelWidth, v.pixelHeight};
    return true;
  }
  const fit::PointBox box = fit::LetterboxInPoints(v.width, v.height, v.gameWidth, v.gameHeight);
  // The reverse of the scaling in SetPosition: with the same box, a pointer at 500 gives (500 -
  // 100) * 640 / 800 = 320.
  double gx = box.width > 0 ? (x - box.x0) * v.gameWidth / box.width : 0;
  double gy = box.height > 0 ? (y - box.y0) * v.gameHeight / box.height : 0;
  // A pointer over the black bars is held at the picture's edge, at most 639 for a width of 640.
  // The inner maximum keeps the bounds in order when the game size is 0.
  gx = std::clamp(gx, 0.0, std::max(0.0, v.gameWidth - 1.0));
  gy = std::clamp(gy, 0.0, std::max(0.0, v.gameHeight - 1.0));
  place = {static_cast<float>(gx), static_cast<float>(gy), 1, 1, v.gameWidth, v.gameHeight};
  return true;
}

bool CursorPlacement(CursorPlace& place) {
  GrafPort* port = MainWindow();
  if (!port || !port->window) return false;
  CursorView v;
  SDL_GetMouseState(&v.x, &v.y);
  SDL_GetWindowSize(port->window, &v.width, &v.height);
  SDL_GetWindowSizeInPixels(port->window, &v.pixelWidth, &v.pixelHeight);
  bool left = false;
  // Asked after SDL, so that a scripted position replaces the real pointer's and not the reverse.
  v.scripted = ScriptedPointer(v.x, v.y, left);
  v.fit = FitActive();
  v.dumps = !config().dumpFolder.empty();
  GameSize(v.gameWidth, v.gameHeight);
  return PlaceCursor(v, place);
}

CursorQuad CursorCorners(const CursorPlace& place, int32_t hotX, int32_t hotY, float textScale) {
  // Enlarges by whole steps only: a text scale of 1.4 keeps 32 units, 1.5 rounds to 2 and gives
  // 64.
  long e = std::lround(textScale);
  float size = 32;
  if (e > 1)
    size = static_cast<float>(32 * e);
  else
    e = 1;
  CursorQuad q;
  // The hot spot grows with the picture. At x = 100 with hot spot 4, enlargement 2 and scale 1,
  // the square runs from 92 to 156.
  q.x0 = (place.x - static_cast<float>(hotX * e)) * place.scaleX;
  q.x1 = q.x0 + place.scaleX * size;
  q.y0 = (place.y - static_cast<float>(hotY * e)) * place.scaleY;
  q.y1 = q.y0 + place.scaleY * size;
  return q;
}

void DrawCursorOverlay() {
  KellsUtilities::UCursor* cursor = CurrentCursor();
  // A plain UCursor has no draw function: while current it hides the system pointer and draws
  // nothing.
  if (cursor && cursor->mDraw) cursor->mDraw(cursor);
}

}  // namespace kvl
