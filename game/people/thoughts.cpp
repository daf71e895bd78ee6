/*
 * Shows a person's thought bubbles and keeps a short ring of what happened to them, which Report
 * turns into text. The current bubble is a sprite script held by its handle, 0 meaning none, and
 * timed from the turn it appeared. ShowThoughtBubble starts it and ProcessThoughtBubbles has to be
 * called as turns pass to take it down. RecordEvent feeds the ring independently of the bubbles.
 */
#include "game/people/thoughts.h"

#include <cstdio>

#include "engine/scene/sprite_manager.h"
#include "game/economy/object.h"
#include "game/save/save_vars.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"
#include "game/world/world.h"

extern int32_t gGameType;

uint32_t gThoughtBubblesShown = 0;

const CThoughts::ThoughtRow CThoughts::kThoughtTable[kThoughts] = {
    {-1, 0}, {8, 1},  {10, 1}, {12, 1}, {13, 1}, {16, 0}, {9, 0},  {14, 1}, {5, 3},  {0, 3},  {1, 3},  {3, 3},
    {4, 0},  {2, 0},  {6, 1},  {7, 0},  {11, 0}, {15, 0}, {17, 3}, {18, 2}, {19, 0}, {20, 0}, {21, 0},
};

namespace {

constexpr int32_t kBubbleSpriteSet = 9;
constexpr uint32_t kFirstPersonNoBubbles = 0x16;

uint32_t Turn() { return gWorld ? gWorld->GetGameTick() : 0; }

// Report lines; 'r' marks a line about an attraction (column, row, type), 'e' an entertainer,
// 't' a toilet (column, row), 0 no numbers.
struct EventLine {
  char kind;
  const char* text;
};
// Indexed by event number, so order matters, and Report's limit of 25 is the last row. A text may
// use at most the three ints Report passes, in that order; snprintf ignores those left over.
const EventLine kEventLines[26] = {
    {0, nullptr},
    {0, "I found nothing to do. "},
    {'r', "I decided to visit ride at (%d, %d) of type %d. "},
    {'r', "I couldn't reach ride at (%d, %d) of type %d. "},
    {'r', "The ride at (%d, %d) of type %d was too exciting. "},
    {'r', "The ride at (%d, %d) of type %d was too boring. "},
    {'r', "The ride at (%d, %d) of type %d dismissed me from its queue. "},
    {'r', "I left the queue of ride at (%d, %d) of type %d, I got bored. "},
    {'r', "The ride at (%d, %d) of type %d was great!. "},
    {'r', "The ride at (%d, %d) of type %d was no good!. "},
    {'r', "The ride at (%d, %d) of type %d was too expensive! "},
    {'r', "I got a great costume from the ride at (%d, %d) of type %d. "},
    {'r', "I got a nice balloon from the ride at (%d, %d) of type %d. "},
    {'r', "The nasty man on the ride at (%d, %d) of type %d told me to get off! "},
    {'e', "I watched entertainer %d, he was top notch entertainment for sure. "},
    {0, "I pranked. "},
    {0, "A guard picked me up. "},
    {'t', "I went to the toilet at (%d, %d). "},
    {0, "I was sick! "},
    {0, "It was time to go home. "},
    {'r', "Getting onto ride (%d, %d) of type %d. "},
    {'r', "There was no free queue space on ride (%d, %d) of type %d. "},
    {'r', "The queue for ride (%d, %d) of type %d moved, and I couldn't get to it any more. "},
    {'r', "On the way to my chosen ride I decided to pop into the ride at (%d, %d) of type %d"},
    {'r', "I won on the sideshow at (%d, %d) of type %d! :D "},
    {'r', "I lost on the sideshow at (%d, %d) of type %d :( "},
};

}  // namespace

uint32_t ThoughtBubbleCode(int32_t n) { return ScriptCodeAddress(581 + 6 * n); }

void CThoughts::ShowThoughtBubble(ThoughtType thought, int force) {
  // Recorded before any test, so the last thought is known even when no bubble appears.
  mLastThought = thought;
  if (static_cast<uint32_t>(gFirstPersonFlags) & kFirstPersonNoBubbles) return;
  if (gGameType == 1 && !force) return;
  RemoveThoughtBubble();
  if (thought <= 0 || thought >= kThoughts) return;
  // The wait runs from the last bubble of any thought but uses the new thought's delay: a delay of
  // 3 means 60 turns. The old bubble is already gone here, so a thought held back still clears it.
  if (Turn() < mTimeBubbleShown + 20 * kThoughtTable[thought].delay) return;
  mTimeBubbleShown = Turn();
  mThoughtScript = ESP_SpawnScript(ThoughtBubbleCode(kThoughtTable[thought].script), kBubbleSpriteSet, 0, 0, 0.0f, 0.0f, 0.0f);
  if (mThoughtScript) ++gThoughtBubblesShown;
}

void CThoughts::ProcessThoughtBubbles() {
  // A bubble shown at turn 100 stays through turn 112 and goes at 113.
  if (Turn() > mTimeBubbleShown + 12 && mThoughtScript) RemoveThoughtBubble();
}

void CThoughts::RemoveThoughtBubble() {
  if (mThoughtScript) SCR_KillScript(mThoughtScript);
  mThoughtScript = 0;
}

// An event is dropped only when it equals the one just before, so a repeat fills one entry while
// A, B, A fills three. Once the ring is full, a new entry overwrites the oldest.
void CThoughts::RecordEvent(EventType event, ThingId thing) {
  const EventHistType& latest = GetRecentEvent(1);
  if (latest.event == event && latest.thing == thing) return;
  mEventHistory[mActionHistIndex % kHistory] = EventHistType{event, thing};
  mActionHistIndex = (mActionHistIndex + 1) % kHistory;
}

std::string CThoughts::Report() const {
  static const char kDashes[] = "------------------------------------------------\n";
  std::string out = kDashes;
  out += "This is what this person did (most recent last):\n";
  // Counts down so that the oldest comes first. The first step turns kHistory into 0, a full lap
  // back, which is the slot the next event will overwrite.
  for (uint32_t n = kHistory; n >= 1; --n) {
    const EventHistType& e = GetRecentEvent(n % kHistory);
    if (e.event == 0 || e.event > 25) continue;
    const EventLine& line = kEventLines[e.event];
    // The id may name a thing that is gone. The line is then still written, with zeros for its
    // numbers and a prefix saying so if it wants any.
    CThing* thing = GetThing(e.thing);
    int a = 0, b = 0, c = 0;
    if (thing) {
      if (line.kind == 'e') {
        a = thing->mId;
      } else {
        a = thing->CellX();
        b = thing->CellY();
        c = thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing)->mId : 0;
      }
    } else if (line.kind) {
      out += "I did something with a ride that has been deleted: ";
    }
    char text[160];
    std::snprintf(text, sizeof text, line.text, a, b, c);
    out += text;
    out += '\n';
  }
  out += kDashes;
  return out;
}

int CThoughts::Serialise(void* s, int saving, int kind, int) {
  if (kind > 1) return 0;
  if (MOVEVAR(s, mActionHistIndex, "mActionHistIndex", saving)) return 1;
  for (EventHistType& e : mEventHistory)
    if (MOVEVAR(s, e, "mEventHistory[i]", saving)) return 1;
  // The handle and its start turn are both saved, so that a bubble showing at the save can still
  // be timed out after loading.
  if (MOVEVAR(s, mLastThought, "mLastThought", saving) || MOVEVAR(s, mThoughtScript, "mThoughtScript", saving) ||
      MOVEVAR(s, mTimeBubbleShown, "mTimeBubbleShown", saving))
    return 1;
  // The index is written through as a ring position.
  if (!saving) mActionHistIndex %= kHistory;
  return 0;
}
