// The ride-script interpreter: the staggered step, fetch and operands, stack and heap, waits and
// the instruction set.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "game/coasters/coaster_replay.h"
#include "game/economy/object.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "host/msl.h"


namespace {

// Runs ride scripts, which are arrays of 32-bit words, a slice at a time. RSSE_Tick lists the live
// scripts and has Slice call Execute until the budget is spent or pc goes negative, then hands the
// ride's speed on. Execute fetches an instruction word and its operands, wraps them in Op and
// switches on the instruction number. Instructions work together through the script record: answer
// carries a result to the conditional jumps, while waitUntil, awaitedAnim and animEndTime let an
// unfinished instruction run again at a later slice. A negative pc marks a stopped script, which
// RSSE_Tick removes at the end of its turn.
inline void Report(const char*) {}

// The top byte is the word's kind: 0x80 instruction, 0x40 variable, 0x20 label, 0x10 string. The
// low 24 bits are its number, index or offset.
inline uint32_t Top(uint32_t w) { return w >> 24; }
inline uint32_t Low(uint32_t w) { return w & 0xFFFFFF; }

}  // namespace

// The bounds check is part of the test, so the two accessors below cannot index past the variable
// block.
bool RsseIsVar(const RSSE_SCRIPT* s, uint32_t w) { return Top(w) == 0x40 && Low(w) < s->variableCount; }
int32_t RsseValue(const RSSE_SCRIPT* s, uint32_t w) {
  // A word that is no variable gives its low 16 bits as a signed number: 0x00000005 is 5 and
  // 0x0000FFFF is -1, so literals run from -32768 to 32767.
  return RsseIsVar(s, w) ? RsseVars(s)[Low(w)] : static_cast<int16_t>(w & 0xFFFF);
}
void RsseSetDest(RSSE_SCRIPT* s, uint32_t w, int32_t v) {
  if (RsseIsVar(s, w)) RsseVars(s)[Low(w)] = v;
}

namespace {

// The operands of one instruction, kept for the length of its execution. The address of the
// variables is looked up once, and w has room for the seven operands that case 76 reads.
struct Op {
  RSSE_SCRIPT* s;
  int32_t* vars;
  uint32_t w[7];

  bool IsVar(int i) const { return Top(w[i]) == 0x40 && Low(w[i]) < s->variableCount; }
  int32_t Value(int i) const { return IsVar(i) ? vars[Low(w[i])] : static_cast<int16_t>(w[i] & 0xFFFF); }
  void Dest(int i, int32_t v) const {
    if (IsVar(i)) vars[Low(w[i])] = v;
  }
  bool IsLabel(int i) const { return Top(w[i]) == 0x20 && Low(w[i]) < s->codeLength; }
  const char* String(int i) const {
    // Null for a wrong tag or an offset past the data block; the callers test for it before using
    // the text.
    if (Top(w[i]) != 0x10 || Low(w[i]) >= s->dataSize) return nullptr;
    return RsseAt<const char>(s->dataBlock) + Low(w[i]);
  }
};

// pc doubles as the stopped flag, so kRSSEStopped must stay negative: Execute, Slice and RSSE_Tick
// all test for pc below 0.
void Stop(RSSE_SCRIPT* s) { s->pc = kRSSEStopped; }

uint32_t Fetch(RSSE_SCRIPT* s) {
  // A pc equal to codeLength is already outside, so a script that runs off its end is stopped
  // here. Callers must look at pc afterwards, since the 0 returned does not tell an error from a
  // stored 0.
  if (s->pc < 0 || static_cast<uint32_t>(s->pc) >= s->codeLength) {
    Report("RSSE: Tried to read outside script memory");
    Stop(s);
    return 0;
  }
  return RsseAt<uint32_t>(s->code)[s->pc++];
}

// The stack grows down and stackTop is the next free slot. With a depth of 4 it is 3 when empty, 2
// after one push and -1 when full, which is where the next push fails.
bool Push(RSSE_SCRIPT* s, int32_t v) {
  if (s->stackTop < 0 || s->stackTop >= static_cast<int32_t>(s->stackDepth)) {
    Report("RSSE: Stack Error");
    Stop(s);
    return false;
  }
  RsseAt<int32_t>(s->stack)[s->stackTop--] = v;
  return true;
}

bool Pop(RSSE_SCRIPT* s, int32_t& v) {
  // An empty stack has stackTop at stackDepth - 1, so the slot to read would lie past the end. -1
  // is allowed, as it means full.
  if (s->stackTop + 1 >= static_cast<int32_t>(s->stackDepth) || s->stackTop < -1) {
    Report("RSSE: Stack Error");
    Stop(s);
    return false;
  }
  v = RsseAt<int32_t>(s->stack)[++s->stackTop];
  return true;
}

uint32_t Saturate(double v) {
  // Written as a negated test so that NaN gives 0 too. The upper clamp is needed because
  // converting a double beyond the range of uint32_t is undefined.
  if (!(v > 0)) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

int32_t Rand() { return gWorld ? gWorld->GetRand() : 0; }

// Re-runs the instruction at its next slice while the clock is below the time; clears it after.
bool Waiting(RSSE_SCRIPT* s, uint32_t& until, int32_t at) {
  // Zero means no wait is pending. While time remains, pc goes back to the instruction's first
  // word and the empty budget ends the slice.
  if (until && RsseNow() < until) {
    s->pc = at;
    s->budgetLeft = 0;
    return true;
  }
  until = 0;
  return false;
}

// T: clock units until the animation has played out; without an animation set the layer is not asked.
uint32_t StartAnim(RSSE_SCRIPT* s, int32_t anim, int32_t variant, bool loop, uint32_t channel, float speed) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  // The 0 is a play time like any other to the callers, which raise it to their minimum of 300, so
  // a script without animations keeps its pace.
  if (!set) return 0;
  return SetCurRideAnimDuration(set, static_cast<uint32_t>(anim), static_cast<uint32_t>(variant),
                                loop ? ANIMMODE_LOOP : 0, speed, channel);
}

// The answer is 300 short of the play time but at least 300: 1000 gives 700, while 500 and 0 give
// 300. In unsigned arithmetic a play time below 300 would wrap to a huge one.
int32_t TrigAnswer(uint32_t t) { return static_cast<int32_t>(std::max<int64_t>(int64_t{t} - 300, 300)); }

// TRIGANIM and its forms: start once, answer the play time, set the end time.
void Trig(Op& o, uint32_t channel, float speedScale) {
  RSSE_SCRIPT* s = o.s;
  // The script is told the undivided time, but the end time divides it by sf: at clock 10000, an
  // answer of 700 with sf 2 ends at 10350.
  const float sf = RsseSpeedFactor(s);
  const int32_t answer = TrigAnswer(StartAnim(s, o.Value(0), o.Value(1), false, channel, sf * speedScale));
  s->answer = answer;
  o.Dest(2, answer);
  // Summed in double: a clock past 2^24 has no single-precision neighbour one unit away.
  s->animEndTime = Saturate(static_cast<double>(RsseNow()) + answer / static_cast<double>(sf));
}

// GETANIM's answer: the channel's animation, -1 once it holds at the end of one.
int32_t CurrentAnim(RSSE_SCRIPT* s, uint32_t channel) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  if (!set) return -1;
  uint32_t slot = 0, index = 0;
  const uint32_t status = GetCurrentAnim(set, &slot, &index, channel);
  return (status & 4) ? -1 : static_cast<int32_t>(slot);
}

// The animation a channel has, also one that has played out and holds its last frame.
int32_t ChannelSlot(RSSE_SCRIPT* s, uint32_t channel) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  if (!set) return -1;
  uint32_t slot = ANIM_NONE, index = 0;
  GetCurrentAnim(set, &slot, &index, channel);
  return static_cast<int32_t>(slot);
}

// TRIGWAITANIM: trigger on the first run, then wait until the channel has the animation. A short
// one queued behind another may have played out and be holding its end by the script's next slice:
// the wait is over then too, or the script would wait for it for ever.
void TrigWait(Op& o, uint32_t channel, int32_t at, bool keepKey) {
  RSSE_SCRIPT* s = o.s;
  const int32_t anim = o.Value(0);
  // awaitedAnim holds the animation number plus one, so 0 can mean not yet triggered and animation
  // 0 can still be awaited. It stops later slices from triggering again.
  if (!s->awaitedAnim) {
    Trig(o, channel, 1.0f);
    s->animSpeed = 1000;
    // Forgetting the key makes a later case 18 start its loop again, even if it asks for the same
    // loop as before.
    if (!keepKey) s->loopingAnimKey = 0xFFFF;
    s->awaitedAnim = static_cast<uint32_t>(anim) + 1;
  }
  // Without an animation set nothing could end the wait, so it passes at once.
  if (!RsseAnimSet(s) || ChannelSlot(s, channel) == anim) {
    s->awaitedAnim = 0;
    return;
  }
  s->pc = at;
  s->budgetLeft = 0;
}

RSSE_SCRIPT* Related(uint32_t id) { return id ? RSSE_GetScriptPointer(id) : nullptr; }

// Writes a variable of another script, checked against that script's count. The caller's answer
// changes only when the write took place.
void SetRelated(Op& o, uint32_t id) {
  RSSE_SCRIPT* r = Related(id);
  const int32_t index = o.Value(0), setting = o.Value(1);
  if (!r || index < 0 || static_cast<uint32_t>(index) >= r->variableCount) return;
  RsseVars(r)[index] = setting;
  o.s->answer = setting;
}

// Operand 0 receives the value and operand 1 is the index in the other script. On a missing script
// or a bad index, destination and answer keep their old values.
void GetRelated(Op& o, uint32_t id) {
  RSSE_SCRIPT* r = Related(id);
  const int32_t index = o.Value(1);
  if (!o.IsVar(0) || !r || index < 0 || static_cast<uint32_t>(index) >= r->variableCount) return;
  o.s->answer = RsseVars(r)[index];
  o.Dest(0, o.s->answer);
}

// A sound script is only remembered by its id. A child also gets its parent's id, thing, flying
// base and animation set, so both act on the same ride.
void Spawn(Op& o, bool sound) {
  RSSE_SCRIPT* s = o.s;
  const char* name = o.String(0);
  if (!name) return;
  const uint32_t id = RsseSpawn(s, name);
  if (sound) {
    s->soundScriptId = id;
    return;
  }
  s->childId = id;
  if (RSSE_SCRIPT* child = Related(id)) {
    child->parentId = s->scriptId;
    child->thingId = s->thingId;
    child->flyingBaseId = s->flyingBaseId;
    child->inheritedWord = s->inheritedWord;
    child->animSetIndex = s->animSetIndex;
  }
}

// Picks at random among the live scripts with the wanted name. If none matches, answer is 0 and
// the destination is left alone.
void FindScriptRand(Op& o) {
  RSSE_SCRIPT* s = o.s;
  s->answer = 0;
  const char* want = o.String(0);
  if (!want) return;
  std::vector<uint32_t> found;
  for (RSSE_SCRIPT* r = RsseFirst(); r; r = RsseNext(r)) {
    // Passes over scripts whose name offset lies outside their data, which a negative offset for
    // no name does too.
    if (r->nameOffset < 0 || static_cast<uint32_t>(r->nameOffset) >= r->dataSize) continue;
    const char* name = RsseAt<const char>(r->dataBlock) + r->nameOffset;
    if (std::strcmp(name, want) == 0) found.push_back(r->scriptId);
  }
  if (found.empty()) return;
  // With three matches and a draw of 15, the shift gives 7 and 7 % 3 is 1, so the second match is
  // taken.
  const int64_t r = std::abs(int64_t{Rand() >> 1});
  s->answer = static_cast<int32_t>(found[static_cast<size_t>(r % static_cast<int64_t>(found.size()))]);
  o.Dest(1, s->answer);
}

// The host's clock: on a test run's fixed clock the scripts see the same date on every run.
int32_t CalendarField(int which) {
  const int32_t now = processinstruction_callee::Time(nullptr);
  const processinstruction_callee::Tm* t = processinstruction_callee::LocalTime(&now);
  if (!t) return 0;
  switch (which) {
    case 97: return t->year;
    case 98: return t->month + 1;
    case 99: return t->dayOfMonth;
    case 100: return t->hour;
    case 101: return t->minute;
    default: return t->second;
  }
}

// Runs the one instruction at pc. When the switch is reached pc already stands past the operands,
// so jumps overwrite it, calls save it and waits set it back to the saved start.
void Execute(RSSE_SCRIPT* s) {
  const int32_t at = s->pc;
  const uint32_t word = Fetch(s);
  if (s->pc < 0) return;
  if (Top(word) != 0x80) {
    Report("RSSE: Bad instruction - missing parameter ?");
    Stop(s);
    return;
  }
  const uint32_t k = Low(word);
  if (k >= static_cast<uint32_t>(kRSSEOpCount)) {
    Report("RSSE: Unknown instruction");
    Stop(s);
    return;
  }
  Op o{s, RsseVars(s), {}};
  const int n = RSSEOpOperands(static_cast<int>(k));
  // The operand count must not exceed the seven words of w. If the code ends among the operands,
  // Fetch stops the script and the test below drops the half-read instruction.
  for (int i = 0; i < n; ++i) o.w[i] = Fetch(s);
  if (s->pc < 0) return;
  const uint32_t now = RsseNow();
  const float sf = RsseSpeedFactor(s);
  tag_sRideAnimSet* set = RsseAnimSet(s);
  // Sets answer even when the destination is not a variable, so a script can discard the stored
  // copy and still branch on the result.
  auto result = [&](int dest, int32_t v) {
    s->answer = v;
    o.Dest(dest, v);
  };
  // A jump that is taken to anything but a label stops the script; one not taken leaves its
  // operand unchecked.
  auto branch = [&](bool taken) {
    if (!taken) return;
    if (o.IsLabel(0))
      s->pc = static_cast<int32_t>(Low(o.w[0]));
    else
      Stop(s);
  };
  switch (k) {
    case 0: break;
    // While gRSSEF7BE4 is set, Slice charges nothing to the budget. Case 2 clears it and also
    // gives up the rest of the slice.
    case 1: gRSSEF7BE4 = 1; break;
    case 2:
      gRSSEF7BE4 = 0;
      s->budgetLeft = 0;
      break;
    case 3:
      if (o.IsVar(0)) {
        s->answer = o.Value(1);
        o.Dest(0, s->answer);
      }
      break;
    case 4: s->answer = static_cast<int32_t>(o.w[0]); break;
    // Subtracted as unsigned so that overflow wraps, as signed overflow is undefined. Cases 39 and
    // 47 do the same.
    case 5: result(0, static_cast<int32_t>(static_cast<uint32_t>(o.Value(1)) - static_cast<uint32_t>(o.Value(2)))); break;
    case 6: s->budgetLeft = 0; break;
    case 7: result(0, static_cast<int32_t>(now)); break;
    // The short form of case 9, with 1000 in place of the operand that case 9 reads there. Cases
    // 13 and 14 pair up in the same way.
    case 8: RsseAddObject(s, static_cast<uint32_t>(o.Value(0)), o.Value(1), o.Value(2), 1000, o.Value(3)); break;
    case 9: RsseAddObject(s, static_cast<uint32_t>(o.Value(0)), o.Value(1), o.Value(2), o.Value(3), o.Value(4)); break;
    case 10: RsseKillObjects(s, o.Value(0), 0); break;
    case 11: RsseKillObjects(s, o.Value(0), 1); break;
    case 12: RsseSetObjParam(s, o.Value(0), o.Value(1), o.Value(2)); break;
    case 13: RsseStartEvent(s, static_cast<uint32_t>(o.Value(0)), o.Value(1), o.Value(2), 1000); break;
    case 14: RsseStartEvent(s, static_cast<uint32_t>(o.Value(0)), o.Value(1), o.Value(2), o.Value(3)); break;
    case 15:
      if (set) FlushDeferredAnim(set, 0);
      break;
    case 16:
      Trig(o, 0, 1.0f);
      s->loopingAnimKey = 0xFFFF;
      s->animSpeed = 1000;
      break;
    case 17:
    case 24: {
      const bool channelled = k == 24;
      // The animation is started on the first pass only; the passes after it find waitUntil set
      // and just compare the clock.
      if (!s->waitUntil) {
        const uint32_t channel = channelled ? o.w[2] : 0;
        const float speed = sf;
        const int64_t t = int64_t{StartAnim(s, o.Value(0), o.Value(1), false, channel, speed)} - 300;
        // Case 17 divides by sf and case 24 does not. A play time of 1300 leaves 1000 after the
        // 300 are taken off, so with sf 2 they wait 500 and 1000; both wait at least 300.
        const double wait = channelled ? static_cast<double>(std::max<int64_t>(t, 300))
                                        : std::max(static_cast<double>(t) / sf, 300.0);
        // At least 1, because 0 is reserved for no wait pending.
        s->waitUntil = std::max<uint32_t>(Saturate(now + wait), 1);
        // Keeps a later case 46 from waiting on the end of an earlier animation.
        s->animEndTime = 0;
        if (!channelled) s->loopingAnimKey = 0xFFFF;
        s->animSpeed = 1000;
      }
      Waiting(s, s->waitUntil, at);
      break;
    }
    case 18: {
      // The variant goes above the low 16 bits: animation 3 with variant 2 gives 131075. Asking
      // again for the loop already running changes nothing, so a script can repeat the request
      // without restarting it.
      const uint32_t key = static_cast<uint32_t>(o.Value(0)) + static_cast<uint32_t>(o.Value(1)) * 65536u;
      if (key == s->loopingAnimKey) break;
      StartAnim(s, o.Value(0), o.Value(1), true, 0, sf);
      s->animEndTime = 0;
      s->loopingAnimKey = key;
      s->animSpeed = 1000;
      break;
    }
    case 19: TrigWait(o, 0, at, false); break;
    case 20: result(0, CurrentAnim(s, 0)); break;
    case 21: {
      // Speed is in thousandths: 500 plays at half speed, and an answer of 700 then puts the end
      // 1400 units ahead.
      const int32_t speed = o.Value(3);
      const int32_t answer = TrigAnswer(StartAnim(s, o.Value(0), o.Value(1), false, 0, sf * speed / 1000.0f));
      result(2, answer);
      // Speed 0 would divide by zero: the animation then has no end time.
      s->animEndTime = speed > 0 ? Saturate(now + int64_t{answer} * 1000 / speed) : 0;
      s->loopingAnimKey = 0xFFFF;
      s->animSpeed = static_cast<int16_t>(speed);
      break;
    }
    case 22:
      if (set) FlushDeferredAnim(set, static_cast<uint32_t>(o.Value(0)));
      break;
    case 23: {
      Trig(o, static_cast<uint32_t>(o.Value(3)), 1.0f);
      s->animSpeed = 1000;
      break;
    }
    case 25:
      StartAnim(s, o.Value(0), o.Value(1), true, o.w[2], sf);
      s->animEndTime = 0;
      s->animSpeed = 1000;
      break;
    case 26: TrigWait(o, static_cast<uint32_t>(o.Value(3)), at, true); break;
    case 27: result(0, CurrentAnim(s, static_cast<uint32_t>(o.Value(1)))); break;
    case 28: {
      // The bound itself can be drawn: 5 takes the remainder by 6 and gives 0 to 5.
      const int32_t bound = static_cast<int16_t>(o.w[1] & 0xFFFF);
      int32_t answer = 0;
      if (bound != -1) {  // -1 would divide by zero
        const int64_t r = std::abs(int64_t{Rand() >> 1});
        answer = static_cast<int32_t>(std::abs(r % (int64_t{bound} + 1)));
      }
      result(0, answer);
      break;
    }
    case 29:
      // pc already stands on the instruction after the call. Saving it with the label tag lets
      // case 30 tell a return address from a plain number on the same stack.
      if (!Push(s, static_cast<int32_t>(kRSSEWordLabel | static_cast<uint32_t>(s->pc)))) break;
      if (o.IsLabel(0)) s->pc = static_cast<int32_t>(Low(o.w[0]));
      break;
    case 30: {
      int32_t v;
      if (!Pop(s, v)) break;
      const uint32_t w = static_cast<uint32_t>(v);
      if (Top(w) == 0x20 && Low(w) < s->codeLength) s->pc = static_cast<int32_t>(Low(w));
      break;
    }
    case 31: branch(true); break;
    // The conditional jumps read answer as the latest instruction to set it left it, so an
    // instruction that sets answer must not come between a test and its jump.
    case 32: branch(s->answer == 0); break;
    case 33: branch(s->answer != 0); break;
    case 34: branch(s->answer < 0); break;
    case 35: branch(s->answer > 0); break;
    case 36: break;
    case 37:
      if (o.String(0)) s->nameOffset = static_cast<int32_t>(Low(o.w[0]));
      break;
    case 38:
      if (o.IsVar(0)) s->answer = o.Value(0);
      break;
    case 39:
      // A comparison, since the difference goes to answer alone: 5 against 7 leaves -2, so case 34
      // jumps and case 35 does not.
      if (o.IsVar(0)) s->answer = static_cast<int32_t>(static_cast<uint32_t>(o.Value(0)) - static_cast<uint32_t>(o.Value(1)));
      break;
    case 40:
      if (Push(s, o.Value(0))) s->answer = o.Value(0);
      break;
    case 41: {
      int32_t v;
      if (Pop(s, v)) result(0, v);
      break;
    }
    case 42:
      // The heap uses the same array as the stack, growing up from index 0 while the stack comes
      // down from the end. An error here skips the instruction but leaves the script running,
      // unlike one in Push or Pop.
      if (s->heapTop < 0 || s->heapTop >= static_cast<int32_t>(s->stackDepth)) {
        Report("RSSE: Heap Error");
        break;
      }
      RsseAt<int32_t>(s->stack)[s->heapTop++] = o.Value(0);
      s->answer = o.Value(0);
      break;
    case 43:
      if (s->heapTop <= 0 || s->heapTop > static_cast<int32_t>(s->stackDepth)) {
        Report("RSSE: Heap Error");
        break;
      }
      --s->heapTop;
      result(0, RsseAt<int32_t>(s->stack)[s->heapTop]);
      break;
    case 44:
    case 45:
      // Case 44 divides the time by sf and case 45 takes it as given: 1000 with sf 2 waits 500 or
      // 1000. The end is fixed on the first pass, so a later change of speed does not move it.
      if (!s->waitUntil) {
        const double time = o.Value(0);
        s->waitUntil = std::max<uint32_t>(Saturate(now + (k == 44 ? time / sf : time)), 1);
      }
      Waiting(s, s->waitUntil, at);
      break;
    // An end time of 0, as the looping animations leave it, lets the script pass at once.
    case 46: Waiting(s, s->animEndTime, at); break;
    case 47:
      if (o.IsVar(0)) {
        int32_t& v = o.vars[Low(o.w[0])];
        v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(o.Value(1)));
        s->answer = v;
      }
      break;
    case 48: result(0, static_cast<int32_t>(static_cast<int64_t>(o.Value(1)) * o.Value(2))); break;
    case 49: {
      const int64_t b = o.Value(2);
      // Divided in 64 bits, because the lowest int32_t divided by -1 does not fit in 32. A zero
      // divisor answers 0, here and for the remainder below.
      result(0, b ? static_cast<int32_t>(o.Value(1) / b) : 0);
      break;
    }
    case 50: {
      const int64_t b = o.Value(2);
      result(0, b ? static_cast<int32_t>(o.Value(1) % b) : 0);
      break;
    }
    // Any non-zero byte makes RSSE_Tick give the script a slice in each step instead of one step
    // in eight.
    case 51: s->turbo = static_cast<uint8_t>(o.w[0] & 0xFF); break;
    case 52: Stop(s); break;
    // These three commands receive the raw operand words, so variables are not resolved here.
    case 53: ExecuteTourSpecificCommand(s, o.w[0], o.w[1]); break;
    case 54: ExecuteBumperSpecificCommand(s, o.w[0], o.w[1]); break;
    case 55: ExecuteCoasterSpecificCommand(s, o.w[0], o.w[1]); break;
    case 56: RsseAddHead(s, o.Value(0)); break;
    case 57: RsseDelHead(s, o.Value(0)); break;
    case 58: s->answer = static_cast<int32_t>(LIMBO_Put(s, o.Value(0), o.Value(1))); break;
    case 59: result(0, static_cast<int32_t>(LIMBO_Get(s))); break;
    case 60:
      // Without a variable to receive the result, LIMBO_ForceGet is not called at all.
      if (o.IsVar(0)) result(0, static_cast<int32_t>(LIMBO_ForceGet(s)));
      break;
    case 61: result(0, static_cast<int32_t>(s->limboCount)); break;
    case 62: result(0, static_cast<int32_t>(s->limboCapacity - s->limboCount)); break;
    case 63: Spawn(o, false); break;
    case 64: Spawn(o, true); break;
    case 65:
      if (s->childId && s->childId != s->scriptId) RSSE_KillScript(s->childId, 0);  // never itself
      s->childId = 0;
      break;
    case 66: SetRelated(o, s->childId); break;
    case 67: GetRelated(o, s->childId); break;
    case 68: SetRelated(o, s->parentId); break;
    case 69: GetRelated(o, s->parentId); break;
    case 70: s->bounceNodeBase = o.w[0]; break;
    case 71: s->bounceHeight = static_cast<int16_t>(o.Value(0)); break;
    case 72: s->answer = static_cast<int32_t>(BOUNCE_Put(s, o.Value(0), o.Value(1))); break;
    case 73: result(0, static_cast<int32_t>(BOUNCE_Get(s))); break;
    case 74: result(0, static_cast<int32_t>(BOUNCE_ForceGet(s))); break;
    case 75: result(0, s->bouncingCount); break;
    case 76:
      WALKNODE_Trigger(s, o.Value(0), o.Value(1), o.Value(2), o.Value(3), o.Value(4), o.Value(5), o.Value(6));
      break;
    case 77: WALKNODE_Release(s, o.Value(0)); break;
    case 78: result(0, static_cast<int32_t>(WALKNODE_Get(s))); break;
    case 79:
      WALKNODE_Float(s, static_cast<uint32_t>(o.Value(0)) * 1000u, o.Value(1), o.Value(2));
      break;
    case 80: result(0, static_cast<int32_t>(s->floatDuration)); break;
    case 81:
      if (s->floatDuration) {
        // Shortens the float to 1000 units but keeps the share already done: 2000 gone of 8000
        // becomes 250 of 1000, so the start moves to 250 before now. The product is 64-bit, as it
        // can pass 32 bits.
        const uint64_t gone = static_cast<uint32_t>(now - s->floatStart);
        s->floatStart = now - static_cast<uint32_t>(gone * 1000 / s->floatDuration);
        s->floatDuration = 1000;
      }
      break;
    case 82: RsseLight(s, 0, o.Value(0), 0, 0, 0); break;
    case 83: RsseLight(s, 1, o.Value(0), 0, 0, 0); break;
    case 84: RsseLight(s, 2, o.Value(0), o.Value(1), 0, 0); break;
    case 85: RsseLight(s, 3, o.Value(0), o.Value(1), o.Value(2), o.Value(3)); break;
    case 86: {
      float c[3];
      RsseRideCentre(s, c);
      s->answer = SCREAM_Start(static_cast<int32_t>(s->screamHandle), o.Value(0), o.Value(1), s->rideSpeed,
                               static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2]));
      // A scream already running is refused with 0; its handle stays, or STOPSCREAM and the script's
      // end could no longer stop the looping scream.
      if (!s->screamHandle) s->screamHandle = static_cast<uint32_t>(s->answer);
      break;
    }
    case 87:
      if (s->screamHandle) SCREAM_Stop(static_cast<int32_t>(s->screamHandle));
      s->screamHandle = 0;
      break;
    case 88: {
      float c[3];
      RsseRideCentre(s, c);
      const int32_t x = static_cast<int32_t>(c[0]), y = static_cast<int32_t>(c[1]), z = static_cast<int32_t>(c[2]);
      // A negative second operand is not a level but selects the sad scream, which takes no ride
      // speed.
      if (o.Value(1) < 0)
        SCREAM_SingleSad(o.Value(0), x, y, z);
      else
        SCREAM_Single(o.Value(0), o.Value(1), s->rideSpeed, x, y, z);
      break;
    }
    case 89:
      s->screamHandle = static_cast<uint32_t>(SCREAM_SetLevel(static_cast<int32_t>(s->screamHandle), o.Value(0), s->rideSpeed));
      break;
    case 90: FindScriptRand(o); break;
    case 91: {
      // Preset so that a missing script or a bad index writes 0 to the destination, where
      // GetRelated would leave it unchanged.
      s->answer = 0;
      RSSE_SCRIPT* r = Related(static_cast<uint32_t>(o.Value(1)));
      const int32_t index = o.Value(2);
      if (r && index >= 0 && static_cast<uint32_t>(index) < r->variableCount) s->answer = RsseVars(r)[index];
      o.Dest(0, s->answer);
      break;
    }
    case 92: {
      RSSE_SCRIPT* r = Related(static_cast<uint32_t>(o.Value(0)));
      const int32_t index = o.Value(1);
      if (!r) break;
      if (index >= 0 && static_cast<uint32_t>(index) < r->variableCount) {
        RsseVars(r)[index] = o.Value(2);
        s->answer = o.Value(2);
      } else {
        Report("RSSE: Illegal variable reference to remote script\n");
      }
      break;
    }
    case 93: RsseRepairEffect(s, o.Value(0)); break;
    case 94: result(0, 0); break;
    case 95: s->timerEnd = static_cast<uint32_t>(o.Value(0)) + now; break;
    // The 64-bit difference can go negative once the timer has run out, and is then held at 0: an
    // end of 5000 at clock 5200 answers 0, at clock 4800 it answers 200.
    case 96: result(0, static_cast<int32_t>(std::max<int64_t>(int64_t{s->timerEnd} - now, 0))); break;
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 102:
      result(0, CalendarField(static_cast<int>(k)));
      break;
    case 103: s->reverbLevel = o.Value(0); break;
    case 104:
      s->musicDipped = static_cast<uint8_t>(o.Value(0) & 0xFF);
      SND_DipMusic(o.Value(0));
      break;
    case 105: RsseSpark(s, o.Value(0), o.Value(1)); break;
    default: break;
  }
}

void Slice(RSSE_SCRIPT* s) {
  if (!s->codeLength) return;
  // The lock does not outlast a slice: a script that waits while holding it begins its next slice
  // without it.
  gRSSEF7BE4 = 0;
  s->budgetLeft = s->sliceBudget;
  gRsseRunning = s;
  // Instructions under the critical lock count against no budget; they are counted here so a
  // script that never unlocks cannot hold the step for ever.
  uint32_t critical = 0;
  while (s->budgetLeft > 0 && s->pc >= 0) {
    Execute(s);
    if (!gRSSEF7BE4) {
      // A wait, case 2 or case 6 may have emptied the budget already, so it must not be lowered
      // below 0.
      if (s->budgetLeft > 0) --s->budgetLeft;
    } else if (++critical >= kRSSEMaxCriticalRun && s->pc >= 0) {
      kvl::Log("ride script %u (%s): %u instructions under the critical lock in one slice; the script is stopped",
               s->scriptId, RsseAt<char>(s->folder) ? RsseAt<char>(s->folder) : "", critical);
      Stop(s);
    }
  }
  gRsseRunning = nullptr;
}

// Runs in each step, also when the script had no slice, so a speed changed from outside reaches
// the animations and rides without waiting for the script.
void HandOnSpeed(RSSE_SCRIPT* s) {
  if (tag_sRideAnimSet* set = RsseAnimSet(s))
    UpdateRideAnimSpeedAllChannels(set, RsseSpeedFactor(s) * s->animSpeed / 1000.0f);
  if (s->flyingBaseId) {
    // The run time is the script's variable 3, hence the count test; a value of 30 is handed on as
    // 30000.
    if (s->variableCount > 3) FLY_SetRunTime(s->flyingBaseId, RsseVars(s)[3] * 1000);
    FLY_SetRunSpeed(s->flyingBaseId, s->rideSpeed);
  }
  if (s->coasterHandle) ::CoasterSetSpeed(s->coasterHandle, static_cast<uint32_t>(s->rideSpeed));
  // The model must be tested before the static_cast, which makes no check of its own.
  if (CThing* thing = s->thingId ? GetThing(s->thingId) : nullptr)
    if (thing->mModel == CThing::MODEL_OBJECT)
      if (int32_t track = static_cast<CObject*>(thing)->mTrackRideHandle) BMP_SetRidePerformance(track, s->rideSpeed);
  // One level is enough, as the child passes the speed on to its own child in its own turn.
  if (s->childId)
    if (RSSE_SCRIPT* child = RSSE_GetScriptPointer(s->childId)) child->rideSpeed = s->rideSpeed;
}

}  // namespace

void RSSE_Tick() {
  if (!gRSSEState.initialised) {
    Report("RSSE: Need to initialise before you can tick\n");
    return;
  }
  const uint32_t tick = ++gRSSEState.tick;
  // Scripts started during the step wait for the next one; those stopped during it are skipped.
  std::vector<RSSE_SCRIPT*> order;
  std::vector<uint32_t> ids;
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s)) {
    order.push_back(s);
    ids.push_back(s->scriptId);
  }
  const uint32_t releases = gRsseReleases;
  for (size_t i = 0; i < order.size(); ++i) {
    // The stored pointers hold while the release count is unchanged. After a release one may point
    // at freed storage, so the script is looked up by its id instead.
    RSSE_SCRIPT* s = releases == gRsseReleases ? order[i] : RSSE_GetScriptPointer(ids[i]);
    if (!s) continue;
    // A script without turbo runs when the low three bits of the tick match those of its id: id 13
    // runs at ticks 5, 13 and 21. This spreads the scripts over eight steps.
    if (s->turbo || ((s->scriptId ^ tick) & 7) == 0) Slice(s);
    HandOnSpeed(s);
    RsseProcessObjects(s);
    // Done last, because the calls above still use the record.
    if (s->pc < 0) RSSE_KillScript(s->scriptId, 0);
  }
}
