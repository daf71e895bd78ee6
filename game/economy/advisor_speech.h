// The advisor's speech: one spoken line at a time with its recorded voice, lip movement from the
// line's lip file, an animation sequence played on the speaking model (generated for most lines,
// canned for a few), the model's accessories, particle effects around it and the music ducked.
// All state is one record, saved as its own module of a saved game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/economy/advisor_request.h"

struct AdvisorState {
  int32_t elementFlags;  // bits 16 to 22 of the element now playing
  int32_t speechStart;
  int32_t speechEnd;
  int32_t speaking;
  int32_t mouthOpen;
  int32_t advisorIndex;
  int32_t worldBank;
  int32_t soundId;
  int32_t soundHandle;
  int32_t hat;
  int32_t hand;
  int32_t dressWhenStarted;
  int32_t dressPending;
  int32_t voiceRestartTime;
  int32_t headNode[2];
  int32_t mouthNode[10];   // per model, shapes 1 to 5
  int32_t animLength[20];  // advisor animations 1 to 20, ms
  int32_t sequence[20];
  int32_t sequencePos;
  int32_t currentAnim;
  int32_t mouthShapeCount;
  int32_t nextLipTime;
  int32_t keyEffectTime;
  int32_t pauseLatched;
  int32_t pauseStartClock;
  int32_t pausedTotal;
  int32_t wantedShape;
  int32_t shownShape;
  int32_t nextShapeTime;
  int32_t lipSize;
  int32_t lipIndex;
  int32_t lipActive;
  int32_t* lipData;
  int32_t showAccessories[4];
  int32_t hideAccessories[4];
  int32_t voicePaused;
};
static_assert(offsetof(AdvisorState, sequencePos) == 66 * 4, "the saved words keep their order");
static_assert(offsetof(AdvisorState, lipData) == 80 * 4, "80 saved words precede the lip data");
extern AdvisorState gAdvisorState;
// Frames ticked (ADV_Tick2) since the speech layer was last closed; the close logs it.
extern uint32_t gAdvisorFrames;

// Sequence element flags.
inline constexpr int32_t ADV_HIDE_HEAD = 0x10000, ADV_EFFECT_A = 0x20000, ADV_EFFECT_B = 0x40000,
                         ADV_EFFECT_C = 0x80000, ADV_EFFECT_D = 0x100000, ADV_EFFECTS_OFF = 0x200000,
                         ADV_DELAY = 0x400000, ADV_FLAGS = 0x7F0000;

// One row of the response line table.
struct AdvisorLine {
  int32_t response, voice, lipFile, canned, bank, hat, hand, tag;
};
// The table, ended by a row whose response is 9999. Voice, lip file and tag numbers not known
// are kAdvisorLineUnknown there; lookups read them as the response number (voice and lip file) and
// 383 (tag).
inline constexpr int32_t kAdvisorLineUnknown = -1;
extern const AdvisorLine gAdvisorLines[];
// The first row of the response with its unknown numbers resolved; false when it has none.
bool AdvisorLineOf(AdvisorResponse r, AdvisorLine& out);
extern const int32_t gCannedSequences[14][20];

// The lip data's static buffer, used for data shorter than it while free.
inline constexpr uint32_t kAdvisorStaticBufferSize = 1000;
extern uint8_t gAdvisorStaticBuffer[kAdvisorStaticBufferSize];
extern int32_t gAdvisorStaticInUse;

void ADV_Init();
void ADV_Close();
int ADV_Call(AdvisorResponse r);
void ADV_Slap();
void ADV_Kill(int fade);
int ADV_Stat();
void ADV_Pause();
void ADV_UnPause();
void ADV_Tick();
void ADV_Tick2();
int ADV_GetTag(AdvisorResponse r);
// The module of a saved game on an open studio file: 0 on success, 1 on failure.
int ADV_Save(void* file);
int ADV_Load(void* file);
// After a load: a loaded line whose element was waiting to take over on the advisor's model (its
// dressing still due) waits again behind the element before it, as the model stood when saved.
void ADV_RestoreLoadedPose();
int RealTimePauseAdjusted();
int GenerateAnimSequence(int ms);
int SetCannedSequence(int index, int ms);
void DressAdvisor();
void SetAdvisorHatHand(int value);
