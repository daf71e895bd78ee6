/*
 * Speaks one advisor line at a time with voice, body animations, mouth shapes and effects.
 * ADV_Call looks the line up, loads its lip data, measures the voice and builds the animation
 * sequence; ADV_Tick then moves voice, sequence and mouth along, and ADV_Tick2 dresses the model
 * once a queued animation has started. They share gAdvisorState, whose times are milliseconds from
 * RealTimePauseAdjusted, so they stand still in a pause. ADV_Init has to run first, since it fills
 * in the node numbers and animation lengths the rest relies on. ADV_Save and ADV_Load carry the
 * state and lip data, and ADV_RestoreLoadedPose puts the animations back after a load.
 */
#include "game/economy/advisor_speech.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "engine/models/v3e2.h"
#include "game/economy/advisor_model.h"
#include "game/economy/clock.h"
#include "game/lobby/lobby_controllers.h"
#include "game/media/sound_layer.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/player_settings.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/view/screen_effects.h"
#include "game/world/park_sounds.h"
#include "host/content_overlays.h"
#include "host/msl.h"
#include "studio/QdFile.h"

AdvisorState gAdvisorState;
uint8_t gAdvisorStaticBuffer[kAdvisorStaticBufferSize];
int32_t gAdvisorStaticInUse = 0;
uint32_t gAdvisorFrames = 0;

// One row per canned sequence, ended by a 0 or the 20th entry. An entry is an animation number
// from 1 to 20 with flags added above it; one carrying ADV_DELAY is no animation but says that the
// next entry is a delay in milliseconds. SetCannedSequence fills an empty row with a random
// sequence.
const int32_t gCannedSequences[14][20] = {
    {16},
    {17 + 0x20000, 17 + 0x20000, 17 + 0x20000, 17 + 0x20000, 18 + 0x40000, 19 + 0x90000, 20 + 0x110000},
    {},
    {},
    {},
    {14, 5, 11, 15},
    {14, 11, 1, 12, 1, 15},
    {14, 11, 11, 5, 15},
    {},
    {14, 11, 4, 15},
    {14, 5, 1, 11, 6, 15},
    {14, 11, 9, 15},
    {0x400000, 17000},
    {17 + 0x20000, 17 + 0x20000, 17 + 0x20000, 17 + 0x20000, 18 + 0x40000, 19 + 0x90000, 0x400000, 1000,
     20 + 0x110000},
};

namespace {

AdvisorState& S = gAdvisorState;

// How often the mouth shown changed shape in the line now playing, for the log at its end, and the
// shape shown last (0 none yet).
int32_t gMouthChanges = 0, gLastMouth = 0;

constexpr int32_t kNoTag = 383;
// 320 bytes of state, 4 zero bytes, 16 for each accessory list and 4 for voicePaused make 360.
constexpr int32_t kSavedBlock = 360;
constexpr int32_t kSpeechSlot = 5, kInterfaceSlot = 3;

bool SpeechOn() { return gPlayerSettings.mCurrent.AdvisorOn != 0; }
// Animation numbers in a sequence count from 1, with 0 for none; the animation calls and
// currentAnim count from 0, hence the - 1 where they meet.
int32_t Anim(int32_t element) { return element & ~ADV_FLAGS; }
int32_t Flags(int32_t element) { return element & ADV_FLAGS; }
int32_t AnimLength(int32_t animation) {
  return animation >= 1 && animation <= 20 ? S.animLength[animation - 1] : 0;
}
tag_sRideAnimSet* Speaker() { return GetAdvisorRideAnim(S.advisorIndex); }
bool HeadHidden() { return (S.elementFlags & ADV_HIDE_HEAD) != 0; }

tag_sV3E2Header* ModelOf(int32_t index) {
  tag_sRideAnimSet* set = GetAdvisorRideAnim(index);
  return set && set->mesh ? set->mesh->model : nullptr;
}

// A head or mouth node number of the speaking model; 0 is none (the root is never one of them).
void SetNodeHidden(int32_t number, bool hidden) {
  tag_sV3E2Header* model = ModelOf(S.advisorIndex);
  if (!model || number <= 0) return;
  if (tag_sMiniNode* node = ModelNodeByNumber(model, static_cast<uint32_t>(number))) {
    if (hidden)
      node->ul_Flags |= NODE_HIDDEN;
    else
      node->ul_Flags &= ~NODE_HIDDEN;
  }
}
// Five shapes per advisor, one advisor after the other: shape 3 of advisor 1 is entry 7. Out of
// range gives 0, which SetNodeHidden ignores.
int32_t MouthNode(int32_t shape) {
  if (shape < 1 || shape > 5 || S.advisorIndex < 0 || S.advisorIndex > 1) return 0;
  return S.mouthNode[S.advisorIndex * 5 + shape - 1];
}

// The pointer itself tells who owns the data: the static buffer is only marked free, anything else
// came from malloc. With nothing held it just resets the fields, so it can be called at any time.
void FreeLips() {
  if (S.lipData) {
    if (reinterpret_cast<uint8_t*>(S.lipData) == gAdvisorStaticBuffer)
      gAdvisorStaticInUse = 0;
    else
      std::free(S.lipData);
  }
  S.lipData = nullptr;
  S.lipSize = 0;
  S.lipActive = 0;
}

// Room for lip data: the static buffer when it is short enough and free, else a heap block.
bool TakeLipBuffer(int32_t size) {
  // Both branches overwrite lipData, so the old data must have been released with FreeLips before.
  if (size < static_cast<int32_t>(kAdvisorStaticBufferSize) && !gAdvisorStaticInUse) {
    gAdvisorStaticInUse = 1;
    S.lipData = reinterpret_cast<int32_t*>(gAdvisorStaticBuffer);
    return true;
  }
  S.lipData = static_cast<int32_t*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
  return S.lipData != nullptr;
}

// The lip value at an index; -1 past the data.
int32_t LipValue(int32_t index) {
  // The whole value must fit: with 10 bytes, index 1 ends at byte 8 and is read, index 2 would end
  // at 12 and gives -1. A -1 stored in the data looks the same to callers, so it ends the lips
  // too.
  if (!S.lipData || index < 0 || (index + 1) * 4 > S.lipSize) return -1;
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(S.lipData) + index * 4, 4);
  return v;
}

int32_t VoiceCategory() { return S.worldBank ? gAdvisorThemeSoundBank : gSoundBanks[kSpeechSlot]; }
void SendVoice() {
  S.soundHandle = static_cast<int32_t>(
      SOUND_SendEvent(0, static_cast<uint32_t>(VoiceCategory()), static_cast<uint32_t>(S.soundId), 0, 0, 0));
}

void EffectsOff() { EM_SetEmitersOn(0, 0, 0); }

// The last component of the theme folder.
std::string WorldName() {
  const char* theme = get_theme_path();
  if (!theme) return "";
  const char* last = theme;
  // A path ending in a separator gives an empty name, which ConvertedWorldLine takes as not
  // converted.
  for (const char* p = theme; *p; ++p)
    if (*p == '/' || *p == ':' || *p == '\\') last = p + 1;
  return last;
}

void Probe(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Probe(const char* format, ...) {
  if (!kvl_probe::gLog) return;
  char line[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  kvl_probe::gLog(line);
}

// Converted worlds have no speech of their own: their lines are said as response 390 from the
// global speech, or not at all. False when the line is left unsaid.
bool ConvertedWorldLine(AdvisorResponse r, AdvisorLine& line) {
  const std::string world = WorldName();
  bool converted = false;
  // Only a line from the world's bank, marked by the upper half of bank, can need replacing;
  // global lines pass through as they are.
  if (gModBkwWorlds && (line.bank >> 16) != 0 && !world.empty())
    for (const kvl::BkwWorld& w : kvl::kBkwWorlds)
      if (w.folder && strcasecmp(w.folder, world.c_str()) == 0) converted = true;
  if (!converted) {
    Probe("probe: advisor: response %d in %s: said as %s %d, sound %d from the %s bank", r, world.c_str(),
          "itself, response", r, line.voice, (line.bank >> 16) ? "world's" : "global");
    return true;
  }
  AdvisorLine fallback{};
  if (!AdvisorLineOf(390, fallback) || (fallback.bank >> 16) != 0) {
    Probe("probe: advisor: response %d in %s: left unsaid", r, world.c_str());
    return false;
  }
  const int32_t tag = line.tag;
  const int32_t index = line.bank & 0xFFFF;
  line = fallback;
  line.response = r;
  // Keeping just the lower half leaves the same advisor speaking but clears the world mark, so
  // both voice and lip file come from the global speech. The tag also stays that of the line asked
  // for.
  line.bank = index;
  line.tag = tag;
  Probe("probe: advisor: response %d in %s: said as %s %d, sound %d from the %s bank", r, world.c_str(), "response",
        390, fallback.voice, "global");
  return true;
}

// Response files are numbered with three digits, so 7 opens sp_007.lip. Without a file, or on a
// short read, lipActive stays or becomes 0 and the line is spoken with the mouth closed.
void LoadLips(int32_t lipFile) {
  char name[512];
  const char* root = S.worldBank ? get_theme_path() : "Data:Global";
  std::snprintf(name, sizeof name, "%s:Speech:lips:sp_%03d.lip", root ? root : "", lipFile);
  wml::FileSystem::CFile* file = KVFile_Open(name, "rb");
  if (!file) return;
  const int32_t size = KVFile_Size(file);
  if (size > 0) {
    FreeLips();
    if (TakeLipBuffer(size)) {
      S.lipSize = size;
      if (KVFile_Read(S.lipData, 1, static_cast<uint32_t>(size), file) == size) {
        // The lip values are the times at which the mouth flips, beginning from open.
        S.mouthOpen = 1;
        S.lipIndex = 0;
        S.lipActive = 1;
      } else {
        FreeLips();
      }
    }
  }
  KVFile_Close(file);
}

}  // namespace

// The table ends at response 9999 and the first match wins. Unknown columns are filled in here:
// response 42 without a voice or lip file of its own uses 42 for both. When nothing matches, out
// is left as it was.
bool AdvisorLineOf(AdvisorResponse r, AdvisorLine& out) {
  for (const AdvisorLine* line = gAdvisorLines; line->response != 9999; ++line)
    if (line->response == r) {
      out = *line;
      if (out.voice == kAdvisorLineUnknown) out.voice = r;
      if (out.lipFile == kAdvisorLineUnknown) out.lipFile = r;
      if (out.tag == kAdvisorLineUnknown) out.tag = kNoTag;
      return true;
    }
  return false;
}

int ADV_GetTag(AdvisorResponse r) {
  AdvisorLine line{};
  return AdvisorLineOf(r, line) ? line.tag : kNoTag;
}

// Takes the time spent paused off the clock. A pause seen at 5000 answers 5000 until it ends; if
// the end is seen at 8000, pausedTotal becomes 3000 and a reading of 8100 answers 5100. A pause
// counts from the first call that sees it, so the function has to be called regularly, also while
// nobody speaks.
int RealTimePauseAdjusted() {
  const int32_t reading = static_cast<int32_t>(gClock.ReadFixed());
  if (gClock.GetPauseFlag()) {
    if (!S.pauseLatched) {
      S.pauseStartClock = reading;
      S.pauseLatched = 1;
    }
    return S.pauseStartClock - S.pausedTotal;
  }
  if (S.pauseLatched) {
    S.pausedTotal += reading - S.pauseStartClock;
    S.pauseLatched = 0;
  }
  return reading - S.pausedTotal;
}

void ADV_Init() {
  // Must come before the state is replaced, or the pointer to a heap block would be lost.
  FreeLips();
  S = AdvisorState{};
  S.mouthShapeCount = 5;
  S.shownShape = -1;
  bool any = false;
  for (int32_t i = 0; i < 2; ++i) {
    tag_sV3E2Header* model = ModelOf(i);
    if (!model) continue;
    any = true;
    S.headNode[i] = static_cast<int32_t>(FindDataNodeIndexByIDAdvisorTempHack(model, 0, -1));
    for (int32_t shape = 1; shape <= 5; ++shape)
      S.mouthNode[i * 5 + shape - 1] = static_cast<int32_t>(FindDataNodeIndexByIDAdvisorTempHack(model, 0, shape));
  }
  if (!any) return;
  // One set of lengths serves both advisors, taken from advisor 1 when it is there.
  tag_sRideAnimSet* set = GetAdvisorRideAnim(1) ? GetAdvisorRideAnim(1) : GetAdvisorRideAnim(0);
  for (uint32_t a = 0; a < 20; ++a) S.animLength[a] = static_cast<int32_t>(GetAnimLength(set, 5, a));
  // Animation 14, which opens a sequence, counts as 0 in the sums of sequence lengths.
  S.animLength[13] = 0;
  EM_Init();
}

void ADV_Close() {
  S.speaking = 0;
  FreeLips();
  KellsUtilities::UDebug("port: advisor closed after %u frames", gAdvisorFrames);
  gAdvisorFrames = 0;
}

// Fills T milliseconds with 14, then random picks from 1 to 10, then 15, and returns the summed
// length. At zero or less it places 15 alone.
int GenerateAnimSequence(int T) {
  std::memset(S.sequence, 0, sizeof S.sequence);
  if (T <= 0) {
    S.sequence[0] = 15;
    S.sequencePos = 0;
    return AnimLength(15);
  }
  // This draw is thrown away, but removing it would shift every number taken from msl_rand after
  // it.
  msl_rand();
  int placed = 0;
  int sum = 0;
  int left = T;
  S.sequence[placed++] = 14;
  int32_t last = 14;
  for (;;) {
    left -= AnimLength(last);
    sum += AnimLength(last);
    // Stops at 19 entries so that the closing 15 still fits in the 20.
    if (left <= 0 || placed >= 19) break;
    const int k = msl_rand() % 10;
    int32_t pick = k + 1;
    // A pick that would overrun gives way to the first of 1 to 9 long enough for the rest: with
    // 700 left and lengths of 500 and 800 for 1 and 2, that is 2. If none of them reaches, 10 was
    // the pick and stays. Either way the remaining time is used up and the loop ends.
    if (AnimLength(pick) > left) {
      pick = 10;
      for (int32_t a = 1; a <= 9; ++a)
        if (AnimLength(a) >= left) {
          pick = a;
          break;
        }
    }
    S.sequence[placed++] = pick;
    last = pick;
  }
  S.sequence[placed++] = 15;
  if (placed < 20) S.sequence[placed] = 0;
  S.sequencePos = 0;
  return sum + AnimLength(15);
}

int SetCannedSequence(int index, int T) {
  S.keyEffectTime = 0;
  std::memset(S.sequence, 0, sizeof S.sequence);
  // An index outside the table uses row 2, which is empty and so leads to a random sequence.
  const int32_t* canned = index >= 0 && index < 14 ? gCannedSequences[index] : gCannedSequences[2];
  int copied = 0;
  int sum = 0;
  for (int i = 0; i < 20 && canned[i] != 0; ++i) {
    if (canned[i] & ADV_DELAY) {
      const int32_t delay = i + 1 < 20 ? canned[i + 1] : 0;
      // Counted from the start of speech: the lengths of the animations before this entry plus the
      // delay. ADV_Call turns it into a clock time.
      S.keyEffectTime = delay + sum;
      ++i;
      continue;
    }
    S.sequence[copied++] = canned[i];
    sum += AnimLength(Anim(canned[i]));
  }
  // Only a sequence opening with 14 holds the voice back for a second; otherwise the voice
  // ADV_Call has already started plays on.
  if (copied == 0 || Anim(S.sequence[0]) != 14) S.voiceRestartTime = 0;
  // A row holding nothing but a delay also ends up here, and keeps its keyEffectTime over the
  // random animations.
  if (sum == 0 && T != 0) return GenerateAnimSequence(T);
  S.sequencePos = 0;
  return sum;
}

// Returns 0 when nothing is said, else a duration in milliseconds that allows for a second closing
// animation and one second more than the sequence itself.
int ADV_Call(AdvisorResponse r) {
  if (!SpeechOn() || S.speaking) return 0;
  CTRACE(8, "Advisor says ResponseID %d", r);
  AdvisorLine line{};
  if (!AdvisorLineOf(r, line)) return 0;
  if (!ConvertedWorldLine(r, line)) return 0;
  S.advisorIndex = line.bank & 0xFFFF;
  S.worldBank = (line.bank >> 16) & 0xFFFF;
  S.soundId = line.voice;
  S.hat = line.hat;
  S.hand = line.hand;
  const int32_t now = RealTimePauseAdjusted();
  // Starting 200 ms in the past makes lip times fall due that much earlier. Called at 10000,
  // speech starts at 9800 and the voice restart is set for 10800.
  S.speechStart = now - 200;
  gMouthChanges = gLastMouth = 0;
  S.mouthOpen = 0;
  S.lipActive = 0;
  S.voiceRestartTime = S.speechStart + 1000;
  S.keyEffectTime = 0;
  // Has to follow the resets above, since a successful load sets mouthOpen and lipActive again.
  LoadLips(line.lipFile);
  const bool lips = S.lipActive != 0;
  SND_DuckVolume(1);
  // The voice is started now because its length is read from the playing sound. If the sequence
  // opens with 14, it is stopped below and sent again by ADV_Tick at voiceRestartTime.
  SendVoice();
  const int32_t L = static_cast<int32_t>(SOUND_GetCurrentSampleLengthInMilliseconds(static_cast<uint32_t>(S.soundHandle)));
  if (L == -200) {
    // No voice to wait for: release the duck and the voice rather than leave the music low.
    SND_DuckVolume(0);
    if (S.soundHandle) SOUND_StopSoundEffect(static_cast<uint32_t>(S.soundHandle));
    S.soundHandle = 0;
    FreeLips();
    return 0;
  }
  // Canned numbers start at 16, so 16 is row 0. The extra 500 ms keeps the body moving a little
  // past the voice.
  const int32_t total = line.canned == -1 ? GenerateAnimSequence(L + 500) : SetCannedSequence(line.canned - 16, L + 500);
  EffectsOff();
  const int32_t first = S.sequence[0];
  StartAdvisorAnimation(Anim(first), S.advisorIndex);
  // The first element is started directly, so ADV_Tick goes on with the second. While dressPending
  // is set it queues nothing, which lets ADV_Tick2 dress the model for the first element before
  // its flags are replaced.
  S.sequencePos = 1;
  S.currentAnim = Anim(first) - 1;
  S.elementFlags = Flags(first);
  S.dressPending = 1;
  if (S.voiceRestartTime) {
    if (S.soundHandle) SOUND_StopSoundEffect(static_cast<uint32_t>(S.soundHandle));
    S.soundHandle = 0;
    S.mouthOpen = 0;
    // Brings the start level with voiceRestartTime, so lips, end and key effect all count from the
    // voice that is really heard. The three are worked out below for that reason.
    S.speechStart += 1000;
  }
  if (lips) {
    const int32_t v = LipValue(0);
    S.lipIndex = 1;
    // Lip values are in microseconds: with a start at 10800, a value of 500000 falls due at 11300.
    // With no first value the time lies just before the start, so ADV_Tick soon reads on to the
    // next.
    S.nextLipTime = v == -1 ? S.speechStart - 1 : S.speechStart + v / 1000;
  }
  S.speaking = 1;
  S.speechEnd = S.speechStart + total;
  if (S.keyEffectTime) S.keyEffectTime += S.speechStart;
  // What the advisor says and when, on its own clock, for the log.
  KellsUtilities::UDebug("advisor says line %d at %d ms, for %d ms", r, now, total);
  return total + AnimLength(15) + 1000;
}

// Can reach 0 or less while still speaking, as a voice that runs past speechEnd keeps the line
// open.
int ADV_Stat() { return S.speaking ? S.speechEnd - RealTimePauseAdjusted() : 0; }

void ADV_Pause() {
  if (S.speaking && SpeechOn() && S.soundHandle) {
    SOUND_PauseSound(static_cast<uint32_t>(S.soundHandle));
    S.voicePaused = 1;
  }
}

void ADV_UnPause() {
  if (S.voicePaused && SpeechOn() && S.soundHandle) {
    SOUND_UnpauseSound(static_cast<uint32_t>(S.soundHandle));
    S.voicePaused = 0;
  }
}

void ADV_Kill(int fade) {
  if (!S.speaking) return;
  const uint32_t handle = static_cast<uint32_t>(S.soundHandle);
  // Silenced first, so that letting a paused sound run again for the fade or stop isn't heard.
  SOUND_SetVolumeOnSound(handle, 0);
  if (S.voicePaused && SpeechOn() && handle) {
    SOUND_UnpauseSound(handle);
    S.voicePaused = 0;
  }
  S.speaking = 0;
  SND_DuckVolume(0);
  EffectsOff();
  DisableAdvisorDisplay(S.advisorIndex);
  FreeLips();
  if (handle) {
    if (fade)
      SOUND_FadeSoundEffect(handle);
    else
      SOUND_StopSoundEffect(handle);
    S.soundHandle = 0;
  }
}

void ADV_Slap() {
  if (!S.speaking) return;
  // Noted before ADV_Kill, which clears the handle. The protest's own handle isn't kept, so the
  // advisor doesn't count as speaking while it plays.
  const bool voice = S.soundHandle != 0;
  ADV_Kill(0);
  if (!voice) return;
  static constexpr uint32_t kProtests[3] = {639, 640, 641};
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kSpeechSlot]), kProtests[msl_rand() % 3], 0, 0, 0);
}

void ADV_Tick() {
  // Read before the speaking test, so a pause is also noticed while the advisor is silent.
  const int32_t now = RealTimePauseAdjusted();
  if (!S.speaking) {
    FreeLips();
    return;
  }
  if (S.soundHandle)
    S.soundHandle = static_cast<int32_t>(SOUND_MoveSoundEffect(static_cast<uint32_t>(S.soundHandle), 0, 0, 0));
  // Both are needed: the handle is also 0 while the voice waits for its restart, and a voice may
  // outlast the animations. The lip data is released by the next tick.
  if (!S.soundHandle && now >= S.speechEnd) {
    KellsUtilities::UDebug("advisor's line ends at %d ms, its mouth changed shape %d times", now, gMouthChanges);
    S.speaking = 0;
    SND_DuckVolume(0);
    EffectsOff();
  }
  if (S.voiceRestartTime && now >= S.voiceRestartTime) {
    KellsUtilities::UDebug("advisor's voice starts at %d ms", now);
    SendVoice();
    S.voiceRestartTime = 0;
    // The lip times count from this moment and their first value closes the mouth, so it must be
    // open now.
    S.mouthOpen = 1;
  }
  if (S.keyEffectTime && now >= S.keyEffectTime) {
    PAR_InitEmitter(87, 90000, 0, 7000);
    SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kInterfaceSlot]), 198, 0, 0, 0);
    UpdateIslandLobbyKeyDisplay();
    S.keyEffectTime = 0;
  }
  tag_sRideAnimSet* set = Speaker();
  if (set && !S.dressPending && S.sequencePos >= 0 && S.sequencePos < 20 && Anim(S.sequence[S.sequencePos]) != 0) {
    uint32_t slot = ANIM_NONE, index = 0;
    GetDeferredAnim(set, &slot, &index, 0);
    // One element is queued at a time, and only when no earlier one is still waiting to start. Its
    // hat, hand and effects wait for ADV_Tick2, which dressWhenStarted tells to watch for the
    // start.
    if (slot == ANIM_NONE) {
      const int32_t element = S.sequence[S.sequencePos];
      SetCurRideAnim(set, 5, static_cast<uint32_t>(Anim(element) - 1), 0, 1.0f, 0);
      ++S.sequencePos;
      S.elementFlags = Flags(element);
      S.currentAnim = Anim(element) - 1;
      S.dressWhenStarted = 1;
    }
  }
  if (S.lipActive) {
    if (now > S.nextLipTime) {
      // Each value flips the mouth once. With speech starting at 1000 and values of 500000 and
      // 900000, it closes just after 1500 and opens again just after 1900.
      S.mouthOpen = !S.mouthOpen;
      const int32_t v = LipValue(S.lipIndex++);
      if (v == -1) {
        S.nextLipTime = -1;
        S.lipActive = 0;
        S.mouthOpen = 0;
        S.wantedShape = 1;
      } else {
        S.nextLipTime = S.speechStart + v / 1000;
      }
    }
    if (S.lipActive) {
      // Shape 1 stands for the closed mouth; an open one takes a random shape from 1 to 5 about
      // every 100 ms.
      if (!S.mouthOpen) {
        S.wantedShape = 1;
      } else if (now > S.nextShapeTime) {
        S.wantedShape = msl_rand() % 5 + 1;
        S.nextShapeTime = now + 100;
      }
    }
  } else if (!S.lipData) {
    S.wantedShape = 1;
  }
  if (set && S.wantedShape != S.shownShape) {
    // The old shape is hidden before the new one appears, so two mouths don't show together. With
    // the head hidden, shownShape still moves on but no mouth is uncovered.
    if (S.shownShape > 0) SetNodeHidden(MouthNode(S.shownShape), true);
    S.shownShape = S.wantedShape;
    if (!HeadHidden()) {
      SetNodeHidden(MouthNode(S.wantedShape), false);
      if (gLastMouth && S.wantedShape != gLastMouth) ++gMouthChanges;
      gLastMouth = S.wantedShape;
    }
  }
}

// Showing through show is dropped while the head is hidden; hiding works regardless. Case 0 calls
// EnableAdvisorAccessory directly, so 19 and 20 come on even then. The numbers in the long list
// replace 19 and 20, and 14 replaces 21.
void SetAdvisorHatHand(int v) {
  const int32_t index = S.advisorIndex;
  auto show = [&](int32_t id) {
    if (!HeadHidden()) EnableAdvisorAccessory(id, index);
  };
  auto hide = [&](int32_t id) { DisableAdvisorAccessory(id, index); };
  if (v == -1) {
    // Each list holds up to four accessory numbers, with 0 for an unused place.
    for (int i = 0; i < 4; ++i) {
      if (S.showAccessories[i]) show(S.showAccessories[i]);
      if (S.hideAccessories[i]) hide(S.hideAccessories[i]);
    }
    show(-1);
  } else if (v == 0) {
    EnableAdvisorAccessory(19, index);
    EnableAdvisorAccessory(20, index);
  } else if (v == 1 || v == 2 || v == 4 || v == 5 || v == 6 || v == 7 || v == 9 || v == 10 || v == 11 || v == 13) {
    hide(19);
    hide(20);
    show(v);
  } else if (v == 14) {
    hide(21);
    show(14);
  } else {
    show(v);
  }
}

void DressAdvisor() {
  tag_sRideAnimSet* set = Speaker();
  if (!set) return;
  for (int32_t shape = 1; shape <= 5; ++shape) SetNodeHidden(MouthNode(shape), true);
  // No wanted shape equals -1, so the next ADV_Tick uncovers the right mouth after all five were
  // hidden.
  S.shownShape = -1;
  SetAdvisorHatHand(S.hat);
  if (S.hand) SetAdvisorHatHand(S.hand);
  if (HeadHidden() && S.advisorIndex >= 0 && S.advisorIndex < 2) SetNodeHidden(S.headNode[S.advisorIndex], true);
  // Keeps just the effect bits: 19 + 0x90000 gives 0x80000. The cases compare the whole result, so
  // an element with two effect bits matches none of them.
  const int32_t effect = S.elementFlags & 0x3E0000;
  const float length = static_cast<float>(S.currentAnim >= 0 && S.currentAnim < 20 ? S.animLength[S.currentAnim] : 0);
  // Once the line is over, switching effects off is still obeyed but none is started.
  if (!S.speaking) {
    if (effect == ADV_EFFECTS_OFF) EffectsOff();
    return;
  }
  switch (effect) {
    case ADV_EFFECT_A:
      if (EM_SetEmitersOn(0, 1, 44) == 0) break;
      EM_SetEffectTranslation(0, 1, 0.34f, 0.62f, length);
      EM_SetEffectOrbit(0, 1, 0.01f, 0.2f, 1.0f);
      break;
    case ADV_EFFECT_B:
      SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[kInterfaceSlot]), 197, 0, 0, 0);
      EM_SetEmitersOn(0, 2, 49);
      EM_SetEffectTranslation(0, 0, 0.0f, 0.0f, length);
      EM_SetEffectOrbit(0, 0, 0.6f, 0.4f, 2.0f);
      break;
    case ADV_EFFECT_C:
      EM_SetEmitersOn(0, 3, 49);
      EM_SetEffectTranslation(0, 0, 0.0f, 0.0f, length);
      EM_SetEffectOrbit(0, 0, 0.6f, 0.4f, 3.0f);
      break;
    case ADV_EFFECT_D:
      EffectsOff();
      EM_SetEmitersOn(0, 2, 44);
      EM_SetEffectTranslation(0, 0, 0.8f, -0.8f, length);
      EM_SetEffectOrbit(0, 0, 0.0f, 0.0f, 2.0f);
      break;
    case ADV_EFFECTS_OFF: EffectsOff(); break;
    default: break;
  }
}

void ADV_Tick2() {
  ++gAdvisorFrames;
  tag_sRideAnimSet* set = Speaker();
  // An empty deferred slot means the queued animation has begun, which is the moment its look
  // should change. Dressing earlier would put the next element's look on the animation still
  // playing.
  if (S.dressWhenStarted) {
    uint32_t slot = ANIM_NONE, index = 0;
    if (set) GetDeferredAnim(set, &slot, &index, 0);
    if (slot == ANIM_NONE) {
      DressAdvisor();
      S.dressWhenStarted = S.dressPending = 0;
      EM_Tick();
      return;
    }
  }
  if (S.dressPending) {
    DressAdvisor();
    S.dressPending = 0;
  }
  EM_Tick();
}

// ---- The saved module ----

namespace {

void StateToBlock(uint8_t block[kSavedBlock]) {
  // The leading 320 bytes are copied raw, so the order and size of the fields there are the saved
  // format; moving one breaks existing saves.
  std::memcpy(block, &S, 320);
  std::memset(block + 320, 0, 4);
  std::memcpy(block + 324, S.showAccessories, 16);
  std::memcpy(block + 340, S.hideAccessories, 16);
  std::memcpy(block + 356, &S.voicePaused, 4);
}

void BlockToState(const uint8_t* block, int32_t n) {
  uint8_t whole[kSavedBlock];
  // Starting from the present state lets a shorter block keep what it lacks: with n of 320, the
  // accessory lists and voicePaused stay as they are. n must not exceed 360.
  StateToBlock(whole);
  std::memcpy(whole, block, static_cast<size_t>(n));
  int32_t* lip = S.lipData;
  std::memcpy(&S, whole, 320);
  // A pointer from a saved game means nothing in this run, so the present one is put back.
  S.lipData = lip;
  std::memcpy(S.showAccessories, whole + 324, 16);
  std::memcpy(S.hideAccessories, whole + 340, 16);
  std::memcpy(&S.voicePaused, whole + 356, 4);
}

bool ReadAll(void* file, void* dst, uint32_t n) {
  int32_t done = 0;
  return QdFile_Read(file, dst, n, &done) && done == static_cast<int32_t>(n);
}
bool WriteAll(void* file, const void* src, uint32_t n) {
  int32_t done = 0;
  return QdFile_Write(file, src, n, &done) && done == static_cast<int32_t>(n);
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Loaded words that index tables: any outside its range leaves the advisor silent.
void CheckLoadedState() {
  // sequencePos may be 20, meaning past the last element. lipIndex may be one above the number of
  // values: with 8 bytes there are two, the read at index 2 answers -1, and the index is left at
  // 3.
  const bool sound = InRange(S.advisorIndex, 0, 1) && InRange(S.currentAnim, -1, 19) && InRange(S.sequencePos, 0, 20) &&
                     InRange(S.wantedShape, 0, 5) && (S.shownShape == -1 || InRange(S.shownShape, 0, 5)) &&
                     InRange(S.lipIndex, 0, S.lipSize / 4 + 1);
  if (sound) return;
  S.speaking = 0;
  S.advisorIndex = 0;
  S.currentAnim = 0;
  // Past the end, so ADV_Tick has no element left to queue.
  S.sequencePos = 20;
  S.wantedShape = 1;
  S.shownShape = -1;
  S.lipIndex = 0;
  S.dressPending = S.dressWhenStarted = 0;
  FreeLips();
}

}  // namespace

void ADV_RestoreLoadedPose() {
  tag_sRideAnimSet* set = Speaker();
  // Needed only when the saved element was still waiting to start; the replay makes ADV_Tick2 wait
  // for it again before dressing.
  if (!set || !S.speaking || !S.dressWhenStarted) return;
  // The model's animations are not saved: the element started last (the one before the next)
  // is put back behind the element before it, which plays again from its start.
  const int32_t started = S.sequencePos - 1;
  if (started < 1 || started >= 20) return;
  const int32_t before = Anim(S.sequence[started - 1]), now = Anim(S.sequence[started]);
  if (before < 1 || before > 20 || now < 1 || now > 20) return;
  // With sequencePos at 3, element 1 is set immediately and element 2 queued behind it. Setting
  // them the other way round would lose that order.
  SetCurRideAnim(set, 5, static_cast<uint32_t>(before - 1), ANIMMODE_IMMEDIATE, 1.0f, 0);
  SetCurRideAnim(set, 5, static_cast<uint32_t>(now - 1), 0, 1.0f, 0);
}

// Writes the tag, the block size, the block, the lip size and the lip bytes. Returns 0 on success
// and 1 on failure, the reverse of CAdvisorScoring::Save.
int ADV_Save(void* file) {
  uint8_t block[kSavedBlock];
  StateToBlock(block);
  const int32_t size = kSavedBlock;
  const int32_t lipSize = S.lipData ? S.lipSize : 0;
  if (!WriteAll(file, "ADV_", 4) || !WriteAll(file, &size, 4) || !WriteAll(file, block, kSavedBlock) ||
      !WriteAll(file, &lipSize, 4))
    return 1;
  if (lipSize > 0 && !WriteAll(file, S.lipData, static_cast<uint32_t>(lipSize))) return 1;
  return 0;
}

int ADV_Load(void* file) {
  char tag[4];
  if (!ReadAll(file, tag, 4)) return 1;
  // Another tag counts as success and leaves the state untouched, though the four bytes have been
  // read.
  if (std::memcmp(tag, "ADV_", 4) != 0) return 0;
  // Comes before BlockToState, which keeps the current lipData; freed here, it is null until the
  // new data is read.
  FreeLips();
  int32_t size = 0;
  if (!ReadAll(file, &size, 4) || size < 0) return 1;
  uint8_t block[kSavedBlock];
  const int32_t kept = size < kSavedBlock ? size : kSavedBlock;
  if (!ReadAll(file, block, static_cast<uint32_t>(kept))) return 1;
  // Bytes past the block are skipped a piece at a time, never buffered whole.
  for (int32_t left = size - kept; left > 0;) {
    uint8_t skip[256];
    const int32_t n = left < 256 ? left : 256;
    if (!ReadAll(file, skip, static_cast<uint32_t>(n))) return 1;
    left -= n;
  }
  BlockToState(block, kept);
  int32_t lipSize = 0;
  // The size from the block is dropped until the lip data itself has a buffer.
  S.lipSize = 0;
  if (!ReadAll(file, &lipSize, 4)) return 1;
  const int32_t position = QdFile_GetPosition(file);
  const int32_t length = QdFile_GetSize(file);
  // Checks the claimed size against the rest of the file before a buffer is taken: at position 900
  // of 1000, at most 100 bytes are accepted. The comparison is passed over when either figure is
  // negative.
  if (lipSize < 0 || (length >= 0 && position >= 0 && lipSize > length - position)) {
    S.speaking = 0;
    return 1;
  }
  if (lipSize > 0) {
    if (!TakeLipBuffer(lipSize)) return 1;
    S.lipSize = lipSize;
    if (!ReadAll(file, S.lipData, static_cast<uint32_t>(lipSize))) {
      FreeLips();
      S.speaking = 0;
      return 1;
    }
  }
  // Runs last because the limit for lipIndex depends on the lipSize just loaded.
  CheckLoadedState();
  return 0;
}
