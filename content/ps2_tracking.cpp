// Following each sprite instance the console characters stand in for: which model its sprite set
// gets and how its pictures sit in their frames (worked out once per set), and per instance what it
// does, how fast its frames change, where it stands and which way it faces.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>

#include "base/mod_flags.h"
#include "content/Ps2Characters.h"
#include "engine/draw/sprite.h"
#include "engine/scene/sprite_manager.h"
#include "host/kells_core.h"

namespace kvl::ps2 {

int64_t gFrame = 1;

namespace {

// Keyed by the set's key. An entry is worked out again only when the name seen under that key
// changes.
std::unordered_map<const void*, SetInfo> gSets;
std::unordered_map<const SSpriteGameData*, Person> gPeople;
// ForgetTracking does not reset this, so an identity is not handed out twice.
uint64_t gNextIdentity = 1;

constexpr double kPi = std::numbers::pi;

// Sorts the caller's vector in place, which must not be empty. An even count gives the upper
// middle value: 1, 2, 3, 4 gives 3.
float Median(std::vector<float>& values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Works out the model of a set whose file name changed.
void WorkOut(SetInfo& info, const Ps2SpriteSet& set, const char* name) {
  info = SetInfo{};
  // Stored before any early return, so a set without a pack is not looked up again on every
  // capture.
  info.name = name;
  PackChoice choice;
  if (!PackForSet(name, choice)) return;
  info.model = LoadModel(choice.pack);
  info.kind = choice.kind;
  const CSpriteFileIO* file = set.file;
  const bool table = file && file->mFrames && file->mFrameCount > 0;
  // A set with directions has five views per frame, so 4 frames span 20 records.
  const int views = set.directions != 0 ? 5 : 1;
  std::vector<float> lows, highs;
  if (table) {
    for (int i = 0; i < set.frameCount * views; ++i) {
      const int index = set.firstFrame + i;
      if (index >= file->mFrameCount) break;
      const SSpriteEngineData& f = file->mFrames[index];
      if (f.mCanvasHeight == 0) continue;  // the used height
      // Edges as fractions of the used height: offset 10 and height 30 in 80 give 0.125 and 0.5.
      lows.push_back(static_cast<float>(f.mYOffset) / f.mCanvasHeight);
      highs.push_back(static_cast<float>(f.mYOffset + f.mHeight) / f.mCanvasHeight);
    }
  }
  if (!lows.empty()) {
    info.pictureLow = Median(lows);
    info.pictureHigh = Median(highs);
  }
  if (Env().debug && table && set.firstFrame < file->mFrameCount) {
    const SSpriteEngineData& f = file->mFrames[set.firstFrame];
    std::fprintf(stderr, "ps2: set %s -> %s, picture %.3f..%.3f (record %dx%d used %dx%d offset %d,%d)\n", name,
                 choice.pack.c_str(), info.pictureLow, info.pictureHigh, f.mWidth, f.mHeight, f.mCanvasWidth,
                 f.mCanvasHeight, f.mXOffset, f.mYOffset);
  }
  // A picture without height gives nothing to fit a model to.
  if (info.pictureLow == info.pictureHigh) info.model = nullptr;
  if (info.model && info.kind == 2 && info.model->head.triangles.empty()) info.model = nullptr;
}

float Wrap(double angle) {
  while (angle > kPi) angle -= 2 * kPi;
  while (angle < -kPi) angle += 2 * kPi;
  return static_cast<float>(angle);
}

}  // namespace

double Now() { return static_cast<double>(KellsUtilities::UTimer::GetAbsolute()) / 1000000.0; }

// The pointer stays valid until ForgetTracking, as growth of the map does not move its elements,
// but CaptureAt may restart the person in place.
Person* PersonOf(const SSpriteGameData* instance) {
  auto at = gPeople.find(instance);
  return at == gPeople.end() ? nullptr : &at->second;
}

const SetInfo* SetInfoOf(const void* key) {
  auto at = gSets.find(key);
  return at == gSets.end() ? nullptr : &at->second;
}

void ForgetTracking() {
  gSets.clear();
  gPeople.clear();
}

void Capture(SSpriteGameData* instance, int scriptSlot, const Ps2SpriteSet& set, int action, int frame, int view) {
  if (!gModPs2Characters || !instance || !set.key) return;
  CaptureAt(instance, scriptSlot, set, action, frame, view, Now());
}

// Takes the time in seconds, the unit of Now and of the limits below.
void CaptureAt(SSpriteGameData* instance, int scriptSlot, const Ps2SpriteSet& set, int action, int frame, int view,
               double now) {
  if (!gModPs2Characters || !instance || !set.key) return;
  const char* name = set.name ? set.name : "";
  SetInfo& info = gSets[set.key];
  if (info.name != name) WorkOut(info, set, name);
  if (!info.model) return;

  Person& p = gPeople[instance];
  // Another model under the same instance address counts as a new person, so no timing, position
  // or heading carries over.
  if (p.model != info.model) {
    p = Person{};
    p.identity = gNextIdentity++;
  }
  p.model = info.model;
  p.kind = info.kind;
  p.pictureLow = info.pictureLow;
  p.pictureHigh = info.pictureHigh;
  p.frameRecord = instance->mFrame;
  p.script = scriptSlot;
  p.captured = gFrame;
  p.frameCount = set.actionFrames;
  p.view = view;

  if (action != p.lastAction) {
    ++p.actionChanges;
    p.lastAction = action;
    p.actionStart = now;
  }
  p.action = action;
  if (frame != p.lastFrame) {
    const double gap = now - p.lastFrameTime;
    // Smooths the period: 0.1 s with a new gap of 0.2 s gives 0.13 s. Gaps outside 0.01 to 0.6 s
    // are left out so that pauses do not distort it.
    if (p.lastFrame >= 0 && gap > 0.01 && gap < 0.6) p.framePeriod = 0.7 * p.framePeriod + 0.3 * gap;
    p.lastFrameTime = now;
    p.lastFrame = frame;
  }
  p.frame = frame;

  const float x = instance->mX, z = instance->mZ;
  if (p.hasPosition) {
    const double dx = x - p.lastX, dz = z - p.lastZ, d2 = dx * dx + dz * dz;
    // More than 5 units between captures is taken as a jump, not a walk. The next known direction
    // is then adopted at once instead of being turned towards.
    if (d2 > 25) {
      p.headingKnown = false;
    } else if (d2 > 1e-6) {
      p.targetHeading = static_cast<float>(std::atan2(dz, dx));
      p.lastMoveTime = now;
      if (!p.headingKnown) p.heading = p.targetHeading, p.headingKnown = true;
      if (Env().debug && view != p.lastView)
        std::fprintf(stderr, "ps2: calibrate view %d heading %.0f\n", view, p.targetHeading * 180 / kPi);
    }
  }
  // After half a second without movement the view gives the direction: view 0 is 90 degrees, view
  // 2 is 0 and view 4 is -90. An unchanged view keeps the heading of the last walk.
  if (now - p.lastMoveTime > 0.5) {
    const bool turned = view != p.lastView;
    if (turned || !p.headingKnown) {
      p.targetHeading = static_cast<float>(kPi / 2 - view * kPi / 4);
      if (!p.headingKnown) p.heading = p.targetHeading, p.headingKnown = true;
    }
  }
  const double dt = std::min(now - p.lastTurnTime, 0.1);
  p.lastTurnTime = now;
  p.lastView = view;
  // Turns at most 10 radians a second, and 1 radian per capture since dt is capped. Wrapping the
  // difference picks the short way: from -170 to 170 degrees is -20, not 340.
  const double step = std::clamp<double>(Wrap(double(p.targetHeading) - p.heading), -10 * dt, 10 * dt);
  p.heading = Wrap(p.heading + step);
  p.hasPosition = true;
  p.lastX = x;
  p.lastZ = z;
}

}  // namespace kvl::ps2
