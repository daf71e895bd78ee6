// The sprite-script interpreter: slot table, scheduling, control flow, spawns and the "SCPT" module.
#include "game/sprites/sprite_script.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "game/economy/clock.h"
#include "game/save/file_paths.h"
#include "game/save/save_vars.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/script_blocks.h"
#include "host/content_overlays.h"
#include "studio/QdFile.h"

// Runs small threaded programs that animate sprites, one script record to a table slot; slot 0
// stays empty so that 0 can mean no script. The spawn calls fill a record and give it a slot.
// SCR_ScriptTick later finds it due, points gScriptCurrent at it and calls DoScript, which runs
// commands until the script waits, ends, leaves the code or uses up its slice. Commands read their
// operands through gScriptCurrent, so they work only during such a run. SCR_InitScriptSystem has
// to come before spawning or loading, and saving writes the table and its records for
// SCR_LoadAllScripts to rebuild.
int32_t gScriptInitialised = 0;
int32_t gScriptTableSize = 0;
int32_t gScriptTickTotal = 0;
int32_t gScriptTickTime = 0;
tagSCRIPT* gScriptCurrent = nullptr;
uint32_t gScriptCommandsRun[kScriptCommandCount] = {};
const int32_t* gScriptCodeWords = nullptr;
// Descriptors by command number, 8 apart, with a closing 0. The first and the 42nd are the bounds
// that InitCheckTable tests code words against.
const uint32_t kScriptCommands[kScriptCommandCount + 1] = {
#define D(k) ScriptDescriptor(k)
    D(0),  D(1),  D(2),  D(3),  D(4),  D(5),  D(6),  D(7),  D(8),  D(9),  D(10), D(11), D(12), D(13),
    D(14), D(15), D(16), D(17), D(18), D(19), D(20), D(21), D(22), D(23), D(24), D(25), D(26), D(27),
    D(28), D(29), D(30), D(31), D(32), D(33), D(34), D(35), D(36), D(37), D(38), D(39), D(40), D(41), 0};
#undef D

namespace {

constexpr int32_t kSliceLimit = 50;
constexpr uint32_t kScptTag = 0x53435054;

tagSCRIPT** gScriptTable = nullptr;
// One byte for each code word: 1 if its value lies in the descriptor range, so that DoScript can
// tell a likely command from an operand.
uint8_t* gScriptCheckTable = nullptr;
int32_t gScriptSliceLimit = kSliceLimit;

// Reads gScriptCodeWords, so that pointer must be set first, and the table matches only the code
// it was built from. The range test also passes values between two descriptors; DoScript rejects
// those itself.
void InitCheckTable() {
  delete[] gScriptCheckTable;
  gScriptCheckTable = new uint8_t[kScriptCodeWords];
  const uint32_t lo = kScriptCommands[0], hi = kScriptCommands[kScriptCommandCount - 1];
  for (int i = 0; i < kScriptCodeWords; ++i) {
    const uint32_t w = static_cast<uint32_t>(gScriptCodeWords[i]);
    gScriptCheckTable[i] = w >= lo && w <= hi;
  }
}

// Deletes only the array of pointers, so live blocks must be freed with FreeAllScripts beforehand.
// The new entries start as null, which marks a slot as free.
void MakeTable(int32_t size) {
  delete[] gScriptTable;
  gScriptTable = new tagSCRIPT*[size]();
  gScriptTableSize = size;
}

void FreeAllScripts() {
  for (int32_t i = 1; i < gScriptTableSize; ++i) {
    SCR_FreeScriptBlock(gScriptTable[i]);
    gScriptTable[i] = nullptr;
  }
}

// Turns a code address into a word index: kScriptCodeBase + 12 gives 3. An address below the base
// wraps to a negative index, and address 0 gives kNowherePosition.
int32_t PositionOf(uint32_t address) {
  return static_cast<int32_t>(address - kScriptCodeBase) >> 2;
}
bool InTable(uint32_t address) {
  return address >= kScriptCodeBase && address < kScriptCodeBase + 4u * kScriptCodeWords;
}

// Takes the lowest free slot. If the first pass finds none, the table grows and the second pass
// takes the first new slot: with 100 entries and slots 1 to 99 in use, the script gets slot 100.
// Growing moves the table, so a pointer to gScriptTable's old array must not be kept across this
// call; the script blocks stay where they are.
int32_t AssignSlot(tagSCRIPT* s) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int32_t i = 1; i < gScriptTableSize; ++i) {
      if (gScriptTable[i]) continue;
      gScriptTable[i] = s;
      s->slot = i;
      return i;
    }
    // Full: grow by 50.
    tagSCRIPT** bigger = new tagSCRIPT*[gScriptTableSize + 50]();
    std::memcpy(bigger, gScriptTable, sizeof(tagSCRIPT*) * gScriptTableSize);
    delete[] gScriptTable;
    gScriptTable = bigger;
    gScriptTableSize += 50;
  }
  return 0;
}

// Makes a record that is not yet in the table; the caller sets its remaining variables and then
// passes it to AssignSlot. A start outside the code is no failure: the script gets its slot but
// stands at kNowherePosition.
tagSCRIPT* StartScript(uint32_t start, float x, float y, float z) {
  tagSCRIPT* s = SCR_NewScriptBlock();
  if (!s) return nullptr;
  s->position = s->startPosition = InTable(start) ? PositionOf(start) : kNowherePosition;
  s->codeBase = kScriptCodeBase;
  s->state = SCRIPT_RUNNING;
  // The stack grows downwards, so 20 means empty and 0 means full.
  s->stackIndex = 20;
  ScriptSetFloatVar(*s, 1, x);
  ScriptSetFloatVar(*s, 2, y);
  ScriptSetFloatVar(*s, 3, z);
  s->vars[7] = 255;
  ScriptSetFloatVar(*s, 8, 1.0f);
  ScriptSetFloatVar(*s, 9, 1.0f);
  s->serviceInterval = 62;
  // The tick needs a time strictly later than this, so a script spawned by another script does not
  // run within the same tick.
  s->nextRunTime = static_cast<int32_t>(gClock.Read()) + 62;
  return s;
}

// A push on a full stack is dropped and a pop from an empty one gives 0. Return positions, loop
// starts, loop counts and PUSHVAR values share this one stack, so a script must pop what it pushed
// inside a loop or subroutine before LOOP, UNTIL or RETURN.
void Push(tagSCRIPT& s, int32_t v) {
  if (s.stackIndex >= 1 && s.stackIndex <= 20) s.stack[--s.stackIndex] = v;
}
int32_t Pop(tagSCRIPT& s) {
  if (s.stackIndex >= 0 && s.stackIndex <= 19) return s.stack[s.stackIndex++];
  return 0;
}

// Variables outside 0 to 18 read as 0 and take no writes.
int32_t VarInt(int32_t i) { return i >= 0 && i < kScriptVarCount ? gScriptCurrent->vars[i] : 0; }
float VarFloat(int32_t i) { return i >= 0 && i < kScriptVarCount ? ScriptFloatVar(*gScriptCurrent, i) : 0.0f; }

// Codes 1 to 4 compare variable a with variable b, codes 5 to 8 with the number b itself; within
// each four the order is equal, not equal, greater, less. Variables 1 to 6 hold floats and compare
// as such. So a = 2, code = 7, b = 100 gives (7 - 1) % 4 = 2 and asks whether variable 2 is above
// 100.0. A bad code counts as true, which makes IF enter its first branch.
bool Test(int32_t a, int32_t code, int32_t b, bool& bad) {
  bad = code < 1 || code > 8;
  if (bad) return true;
  if (a >= 1 && a <= 6) {
    const float x = VarFloat(a);
    const float y = code <= 4 ? VarFloat(b) : static_cast<float>(b);
    switch ((code - 1) % 4) {
      case 0: return x == y;
      case 1: return !(x == y);
      case 2: return x > y;
      default: return x < y;
    }
  }
  const int32_t x = VarInt(a);
  const int32_t y = code <= 4 ? VarInt(b) : b;
  switch ((code - 1) % 4) {
    case 0: return x == y;
    case 1: return x != y;
    case 2: return x > y;
    default: return x < y;
  }
}

int32_t WordAt(int32_t position) {
  return position >= 0 && position < kScriptCodeWords ? gScriptCodeWords[position] : 0;
}

void WalkToEndif(tagSCRIPT& s);
// Steps one word at a time; operands are not skipped.
void Scan(tagSCRIPT& s, bool elseStops) {
  // As each word is compared with these values, an operand equal to one of them would be taken for
  // that command.
  const int32_t kIf = static_cast<int32_t>(ScriptDescriptor(CMD_IF));
  const int32_t kElse = static_cast<int32_t>(ScriptDescriptor(CMD_ELSE));
  const int32_t kEndif = static_cast<int32_t>(ScriptDescriptor(CMD_ENDIF));
  while (s.position >= 0 && s.position < kScriptCodeWords) {
    const int32_t w = gScriptCodeWords[s.position];
    if (elseStops && w == kElse) {
      // Stands on the first word of the ELSE branch, so the ELSE command itself does not run;
      // running it would skip the branch.
      ++s.position;
      return;
    }
    // Stays on the ENDIF, so that it runs as the next command and takes ifDepth back down.
    if (w == kEndif) return;
    ++s.position;
    // A nested IF is skipped whole, so its ELSE and ENDIF are not mistaken for those of the outer
    // one. The inner walk stops on the nested ENDIF, and the step after it moves past that word.
    if (w == kIf) {
      ++s.ifDepth;
      WalkToEndif(s);
      --s.ifDepth;
      if (s.position < kScriptCodeWords) ++s.position;
    }
  }
  // With no ENDIF left, the position goes just past the code, and DoScript then parks the script
  // at kNowherePosition.
  if (s.position < kScriptCodeWords) s.position = kScriptCodeWords;
}
void WalkToEndif(tagSCRIPT& s) { Scan(s, false); }

// DoScript has already moved the position past the command word, so operands are read from there,
// and a position saved after reading them is where the script goes on.
void ControlCommand(int32_t k) {
  tagSCRIPT& s = *gScriptCurrent;
  switch (k) {
    case CMD_GOTO: s.position = PositionOf(static_cast<uint32_t>(SCR_Operand())); break;
    case CMD_GOSUB: {
      const int32_t target = SCR_Operand();
      // The operand has been read by now, so RETURN comes back to the command after the GOSUB.
      // Pushing earlier would make it run the target address as a command.
      Push(s, s.position);
      s.position = PositionOf(static_cast<uint32_t>(target));
      if (++s.gosubDepth > 10) SCR_Error("Too many nested GOSUBS");
      break;
    }
    case CMD_RETURN:
      if (--s.gosubDepth < 0) SCR_Error("RETURN without GOSUB");
      else s.position = Pop(s);
      break;
    case CMD_IF: {
      const int32_t a = SCR_Operand(), code = SCR_Operand(), b = SCR_Operand();
      if (++s.ifDepth > 10) SCR_Error("Too many nested IF's");
      bool bad = false;
      // On a false test, goes on after the matching ELSE, or at the ENDIF if there is none. The
      // depth raised above stays raised until that ENDIF runs.
      if (!Test(a, code, b, bad)) Scan(s, true);
      if (bad) SCR_Error("Bad test code in IF statement");
      break;
    }
    case CMD_ELSE:
      if (s.ifDepth <= 0) SCR_Error("ELSE without IF");
      // ELSE is reached as a command when the first branch has finished, so the other branch is
      // skipped here.
      Scan(s, false);
      break;
    case CMD_ENDIF:
      if (--s.ifDepth < 0) SCR_Error("ENDIF without IF");
      break;
    case CMD_REPEAT:
      Push(s, s.position);
      ++s.loopDepth;
      break;
    case CMD_UNTIL: {
      const int32_t a = SCR_Operand(), code = SCR_Operand(), b = SCR_Operand();
      if (s.loopDepth <= 0) {
        SCR_Error("UNTIL without REPEAT");
        break;
      }
      bool bad = false;
      const bool holds = Test(a, code, b, bad);
      if (bad) {
        SCR_Error("Bad test code in UNTIL statement");
        Pop(s);
        --s.loopDepth;
      } else if (holds) {
        Pop(s);
        --s.loopDepth;
      } else {
        // Pop and push together read the loop start and leave it on the stack for the next round.
        const int32_t start = Pop(s);
        Push(s, start);
        s.position = start;
      }
      break;
    }
    case CMD_DO: {
      const int32_t count = SCR_Operand();
      Push(s, s.position);
      // The count goes on top of the start position, and LOOP pops them in the opposite order.
      Push(s, count);
      ++s.loopDepth;
      break;
    }
    case CMD_LOOP: {
      if (s.loopDepth <= 0) {
        SCR_Error("LOOP without DO");
        break;
      }
      const int32_t count = Pop(s);
      const int32_t start = Pop(s);
      // The body has already run once by now. DO 3 leaves counts of 2 and 1 for two more rounds
      // and then stops, three in all; a count of 0 still gives one round.
      if (count - 1 > 0) {
        Push(s, start);
        Push(s, count - 1);
        s.position = start;
      } else {
        --s.loopDepth;
      }
      break;
    }
    case CMD_PUSHVAR: Push(s, VarInt(SCR_Operand())); break;
    case CMD_POPVAR: {
      const int32_t v = SCR_Operand();
      // Popped even when the variable number is out of range, so that the stack stays balanced.
      const int32_t value = Pop(s);
      if (v >= 0 && v < kScriptVarCount) s.vars[v] = value;
      break;
    }
    // DoScript stops when the state is no longer running. SCR_ScriptTick sets it to running again
    // at the next due time, and the script goes on after the WAIT.
    case CMD_WAIT: s.state = SCRIPT_WAITING; break;
    default: break;  // END and NOP
  }
}

bool Running(int32_t slot) {
  return gScriptInitialised && slot >= 1 && slot < gScriptTableSize && gScriptTable[slot];
}

// Custom animation n of the script's sprite: the program start (0 when the type is not 0 to 3)
// and the action; false when the sprite has no such data.
uint32_t CustomStart(int32_t set, int32_t sprite, int32_t n, int32_t& action, int32_t& a, int32_t& b) {
  // Stays -1 when there is no such sprite, which makes the start address 0.
  int32_t type = -1;
  action = 0;
  a = b = 0;
  if (const ESP_CSprite* spr = ESP_GetSprite(set, sprite)) spr->GetCustomData(n, &type, &action, &a, &b);
  return type >= 0 && type <= 3 ? gScriptStartAddresses[type] : 0;
}

}  // namespace

// The shown value lies inside the raw spriteState bytes, at an offset counted from the start of
// the record, so it is copied out as bytes.
int32_t ScriptShown(const tagSCRIPT& s) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + kScriptShownOffset, 4);
  return v;
}
void ScriptSetShown(tagSCRIPT& s, int32_t shown) {
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + kScriptShownOffset, &shown, 4);
}
void ScriptSetFrameRef(tagSCRIPT& s, uint32_t ref) {
  std::memcpy(reinterpret_cast<uint8_t*>(&s) + kScriptFrameRefOffset, &ref, 4);
}
// Float variables share the int32_t array as raw bits. Reading one as an integer gives its bit
// pattern: 1.0 is stored as 0x3F800000.
float ScriptFloatVar(const tagSCRIPT& s, int index) {
  float f;
  std::memcpy(&f, &s.vars[index], 4);
  return f;
}
void ScriptSetFloatVar(tagSCRIPT& s, int index, float value) { std::memcpy(&s.vars[index], &value, 4); }

// Also works before start-up, when it reads the compiled-in code. An address inside a word gives
// that whole word, and one outside the code gives 0.
int32_t SCR_CodeWord(uint32_t address) {
  const int32_t* code = gScriptCodeWords ? gScriptCodeWords : kScriptCode;
  return InTable(address) ? code[(address - kScriptCodeBase) / 4] : 0;
}

void SCR_Error(const char*) {}

// Moves on even when the position is outside the code, where the operand reads as 0.
int32_t SCR_Operand() {
  tagSCRIPT& s = *gScriptCurrent;
  return WordAt(s.position++);
}

void SCR_InitScriptSystem() {
  if (gScriptInitialised) return;
  // Keeps code words that were put here before start-up. This must come before InitCheckTable,
  // which reads them.
  if (!gScriptCodeWords) gScriptCodeWords = kScriptCode;
  gScriptInitialised = 1;
  gScriptSliceLimit = kSliceLimit;
  MakeTable(100);
  InitCheckTable();
}

void SCR_CloseScriptSystem() {
  if (!gScriptInitialised) return;
  gScriptInitialised = 0;
  // Blocks belong to their owners' arena; here they are ours, so they go with the table.
  FreeAllScripts();
  delete[] gScriptTable;
  gScriptTable = nullptr;
  gScriptTableSize = 0;
  delete[] gScriptCheckTable;
  gScriptCheckTable = nullptr;
}

// Runs the script in gScriptCurrent and returns the number of words it stepped on as commands;
// operands do not count. The position is kept in the record, so the next run goes on where this
// one stopped.
int32_t DoScript() {
  tagSCRIPT& s = *gScriptCurrent;
  int32_t steps = 0;
  for (;;) {
    // Worked out in 64 bits so that it cannot wrap: for kNowherePosition the first two terms
    // cancel to 0 and the offset comes out negative.
    const int64_t offset = static_cast<int64_t>(s.codeBase) + 4 * static_cast<int64_t>(s.position) - kScriptCodeBase;
    ++steps;
    if (offset < 0 || offset / 4 >= kScriptCodeWords) {
      // A script outside the code (a sprite's own animation, or a jump out of the code) stays
      // nowhere, where a load puts it too; stepping on would walk it into the code after weeks.
      s.position = s.lastPosition = kNowherePosition;
      return steps;
    }
    s.lastPosition = s.position;
    ++s.position;
    if (!gScriptCheckTable) return steps;
    const int32_t index = static_cast<int32_t>(offset / 4);
    // The word is outside the descriptor range. The position has already moved on, so the next due
    // run tries the word after it.
    if (!gScriptCheckTable[index]) return steps;
    const uint32_t word = static_cast<uint32_t>(gScriptCodeWords[index]);
    const uint32_t distance = word - kScriptDescriptorBase;
    if (distance % 8 != 0 || distance / 8 >= kScriptCommandCount) {
      // Not a descriptor: this script ends, the game goes on.
      char line[80];
      std::snprintf(line, sizeof line, "DoScript: code word 0x%08x is not a command descriptor", word);
      kvl::LogLine("debug: ", line);
      s.state = SCRIPT_ENDED;
      ScriptSetShown(s, 0);
      return steps;
    }
    const int32_t k = static_cast<int32_t>(distance / 8);
    ++gScriptCommandsRun[k];
    // Commands 0 to 14 are the interpreter's own; those from 15 on go to the data handlers.
    if (k < CMD_SETTEXT) ControlCommand(k);
    else SCR_RunDataCommand(k);
    // Only marks the script as ended. SCR_ScriptTick frees the block on a later tick, so the slot
    // stays taken until then.
    if (k == CMD_END) {
      s.state = SCRIPT_ENDED;
      ScriptSetShown(s, 0);
      return steps;
    }
    if (s.state != SCRIPT_RUNNING) return steps;
    // Stops an endless loop from holding up the game. The state stays running, and the script goes
    // on from here at its next due time.
    if (steps >= gScriptSliceLimit) return steps;
  }
}

void SCR_ScriptTick() {
  gScriptTickTotal = 0;
  if (!gScriptInitialised) return;
  gScriptTickTime = static_cast<int32_t>(gClock.Read());
  // Most scripts are not due, and telling so is a read of a block of its own: the blocks a few
  // slots on are fetched while this one is looked at. A script run below may grow the table or
  // free a block; fetching an address ahead only ever loads, so a stale one does no harm.
  constexpr int32_t kAhead = 8;
  // The size and the table are read afresh for each slot, because a script that runs may spawn
  // others and move the table.
  for (int32_t i = 1; i < gScriptTableSize; ++i) {
    if (i + kAhead < gScriptTableSize)
      if (const tagSCRIPT* ahead = gScriptTable[i + kAhead]) __builtin_prefetch(&ahead->nextRunTime);
    tagSCRIPT* s = gScriptTable[i];
    if (!s || s->nextRunTime >= gScriptTickTime) continue;
    // An ended script is freed only when due again. One that ends at time 1000 with an interval of
    // 62 keeps its slot until the first tick later than 1062.
    if (s->state == SCRIPT_ENDED) {
      gScriptTable[i] = nullptr;
      SCR_FreeScriptBlock(s);
      continue;
    }
    gScriptCurrent = s;
    int32_t steps = 0;
    // A held script is not run, but it still gets a new due time below.
    if (s->state != SCRIPT_HELD) {
      s->state = SCRIPT_RUNNING;
      steps = DoScript();
    }
    gScriptTickTotal += steps;
    // The clock is a 32-bit count of milliseconds and a loaded interval may be any number: the
    // next run time wraps as that count does.
    s->nextRunTime =
        static_cast<int32_t>(static_cast<uint32_t>(gScriptTickTime) + static_cast<uint32_t>(s->serviceInterval));
  }
  gScriptCurrent = nullptr;
}

int32_t SCR_SpawnScript(uint32_t start, int32_t objectId, float x, float y, float z) {
  if (!gScriptInitialised) return 0;
  tagSCRIPT* s = StartScript(start, x, y, z);
  if (!s) return 0;
  s->vars[11] = objectId;
  return AssignSlot(s);
}

int32_t ESP_SpawnScript(uint32_t start, int32_t spriteSet, int32_t sprite, int32_t action, float x, float y, float z) {
  if (!gScriptInitialised) return 0;
  int32_t a = 0, b = 0;
  if (start <= 3) {
    int32_t customAction = 0;
    // Starts 0 to 3 name a custom animation, whose own action replaces the one passed in. If the
    // sprite has none, the start becomes 0 and the script holds its slot without running.
    start = CustomStart(spriteSet, sprite, static_cast<int32_t>(start), customAction, a, b);
    action = customAction;
  }
  tagSCRIPT* s = StartScript(start, x, y, z);
  if (!s) return 0;
  s->vars[10] = spriteSet;
  s->vars[11] = sprite;
  s->vars[12] = action;
  s->vars[17] = a;
  s->vars[18] = b;
  const ESP_CSprite* spr = ESP_GetSprite(spriteSet, sprite);
  // Only the low eight bits of the frame count are kept, so 260 would be stored as 4; a missing
  // sprite gives 0.
  s->vars[14] = spr ? (spr->GetActionFrames(action) & 0xFF) : 0;
  return AssignSlot(s);
}

// Frees the block at once, without waiting for the next due time as an ended script does. The slot
// number may then be given to another script.
void SCR_KillScript(int32_t slot) {
  if (!Running(slot)) return;
  SCR_FreeScriptBlock(gScriptTable[slot]);
  gScriptTable[slot] = nullptr;
}

tagSCRIPT* SCR_GetScript(int32_t slot) { return Running(slot) ? gScriptTable[slot] : nullptr; }

void SCR_SetVariable(int32_t slot, int32_t index, int32_t value) {
  if (Running(slot) && index >= 0 && index < kScriptVarCount) gScriptTable[slot]->vars[index] = value;
}
void SCR_SetFloatVariable(int32_t slot, int32_t index, float value) {
  if (Running(slot) && index >= 0 && index < kScriptVarCount) ScriptSetFloatVar(*gScriptTable[slot], index, value);
}
// The due time already set stays, so the new interval counts from the script's next run.
void SCR_SetServiceInterval(int32_t slot, int32_t interval) {
  if (Running(slot)) gScriptTable[slot]->serviceInterval = interval;
}
void SCR_SetScriptPosition(int32_t slot, float x, float y, float z, int32_t facing) {
  if (!Running(slot)) return;
  tagSCRIPT& s = *gScriptTable[slot];
  ScriptSetFloatVar(s, 1, x);
  ScriptSetFloatVar(s, 2, y);
  ScriptSetFloatVar(s, 3, z);
  s.vars[15] = facing;
}
// Outputs are left untouched when the slot is not in use, so callers should set them beforehand.
// Null pointers are skipped.
void SCR_GetScriptPosition(int32_t slot, float* x, float* y, float* z, int32_t* facing) {
  if (!Running(slot)) return;
  const tagSCRIPT& s = *gScriptTable[slot];
  if (x) *x = ScriptFloatVar(s, 1);
  if (y) *y = ScriptFloatVar(s, 2);
  if (z) *z = ScriptFloatVar(s, 3);
  if (facing) *facing = s.vars[15];
}

namespace {
// Resolves a start for a script that already exists, taking its sprite from variables 10 and 11.
// For starts 0 to 3 it also stores the action in variable 12, even when ESP_RURunningThis is only
// asking. An address outside the code gives 0.
uint32_t TargetOf(tagSCRIPT& s, uint32_t start) {
  if (start <= 3) {
    int32_t action = 0, a = 0, b = 0;
    const uint32_t target = CustomStart(s.vars[10], s.vars[11], static_cast<int32_t>(start), action, a, b);
    s.vars[12] = action;
    return target;
  }
  return InTable(start) ? start : 0;
}
}  // namespace

void ESP_ForceGoto(int32_t slot, uint32_t start) {
  if (!Running(slot)) return;
  tagSCRIPT& s = *gScriptTable[slot];
  const uint32_t target = TargetOf(s, start);
  // Must follow TargetOf, which has just set the action in variable 12 that this frame count is
  // for.
  if (start <= 3) {
    const ESP_CSprite* spr = ESP_GetSprite(s.vars[10], s.vars[11]);
    s.vars[14] = spr ? (spr->GetActionFrames(s.vars[12]) & 0xFF) : 0;
  }
  // Return positions and open loops belong to the program being left, so the stack and the depths
  // start afresh. The script's place, scale and due time are kept.
  s.stackIndex = 20;
  s.ifDepth = s.gosubDepth = s.loopDepth = 0;
  s.position = s.startPosition = static_cast<int32_t>(target - s.codeBase) >> 2;
}

// Compares the program the script was started on, not its present position, so a GOTO inside it
// does not change the answer. A script started nowhere works out to address 0 and matches a start
// that has no program.
bool ESP_RURunningThis(int32_t slot, uint32_t start) {
  if (!Running(slot)) return false;
  tagSCRIPT& s = *gScriptTable[slot];
  const uint32_t target = TargetOf(s, start);
  return kScriptCodeBase + 4u * static_cast<uint32_t>(s.startPosition) == target;
}

// The copy takes over the whole record, with its position, stack and due time; AssignSlot then
// replaces the source's slot number with its own.
int32_t ESP_Spawn2DCopyOfScriptAt(int32_t source, float x, float y, float z, float scale) {
  if (!Running(source)) return 0;
  tagSCRIPT* s = SCR_NewScriptBlock();
  if (!s) return 0;
  *s = *gScriptTable[source];
  ScriptSetFloatVar(*s, 1, x);
  ScriptSetFloatVar(*s, 2, y);
  ScriptSetFloatVar(*s, 3, z);
  ScriptSetFloatVar(*s, 8, scale);
  // Clears one flag and sets two others, leaving the rest: 0x201 becomes 0x50001.
  // ESP_Update2DScript does the same again.
  s->vars[16] = (s->vars[16] & ~0x200) | 0x10000 | 0x40000;
  return AssignSlot(s);
}

void ESP_Update2DScript(int32_t copy, int32_t source) {
  if (!Running(copy) || !Running(source)) return;
  tagSCRIPT& c = *gScriptTable[copy];
  const tagSCRIPT& s = *gScriptTable[source];
  c.codeBase = s.codeBase;
  c.position = s.position;
  // Variables 1 to 3 and 8 are left out, so the copy keeps its own place and scale while it
  // follows the source's animation.
  for (int i : {7, 9, 10, 11, 12, 13, 14, 15, 17, 18}) c.vars[i] = s.vars[i];
  ScriptSetShown(c, ScriptShown(s));
  c.vars[16] = (c.vars[16] & ~0x200) | 0x10000 | 0x40000;
}

void ESP_FixSpriteIDsFromDetail() {
  if (!gScriptInitialised) return;
  for (int32_t i = 1; i < gScriptTableSize; ++i) {
    tagSCRIPT* s = gScriptTable[i];
    if (!s) continue;
    const int32_t set = s->vars[10];
    int32_t n = ESP_GetNumberOfSprites(set);
    // A converted world's extra visitors and umbrellas are sprites of their sets too.
    if (gModBkwWorlds && kvl::gBkwThemeIsMod) {
      if (set == ESP_KIDS || set == ESP_KIDSHEADS) n += kvl::gBkwExtraGuests[set];
      if (set == ESP_BALLOONS) n += kvl::gBkwUmbrellaSprites;
    }
    // Wraps a sprite number into the set's present range: with 40 sprites, number 45 becomes 5. An
    // empty set is passed over, as a remainder by 0 is undefined.
    if (n != 0) s->vars[11] %= n;
  }
}

// Writes the tag, record size and table size, then a 4-byte entry for each slot, then the records
// of the used slots in slot order. SCR_LoadAllScripts reads in the same order, so the two must
// change together. Returns 0 on success and 1 when a write fails.
int SCR_SaveAllScripts(void* stream) {
  if (!gScriptInitialised) return 0;
  const uint32_t head[3] = {kScptTag, sizeof(tagSCRIPT), static_cast<uint32_t>(gScriptTableSize)};
  if (SaveBytes(stream, head, sizeof head)) return 1;
  for (int32_t i = 0; i < gScriptTableSize; ++i) {
    const uint32_t entry = gScriptTable[i] ? static_cast<uint32_t>(i) : 0;  // nonzero marks a saved slot
    if (SaveBytes(stream, &entry, 4)) return 1;
  }
  for (int32_t i = 1; i < gScriptTableSize; ++i) {
    if (!gScriptTable[i]) continue;
    // The drawn picture's address means nothing to another run, and differs from run to run: kept,
    // two runs that play the same park alike would save it in different bytes.
    tagSCRIPT record = *gScriptTable[i];
    // Cleared in a copy, so the live script keeps its picture.
    std::memset(reinterpret_cast<uint8_t*>(&record) + kScriptPictureOffset, 0, 4);
    if (SaveBytes(stream, &record, sizeof record)) return 1;
  }
  return 0;
}

namespace {
// A loaded record must not send the interpreter outside its tables.
bool CheckRecord(tagSCRIPT& s) {
  // 20 is allowed because it is the index of an empty stack.
  if (s.stackIndex < 0 || s.stackIndex > 20) return false;
  if (s.ifDepth < 0 || s.gosubDepth < 0 || s.loopDepth < 0) return false;
  if (s.vars[10] < 0 || s.vars[10] >= ESP_SET_COUNT) return false;
  auto fix = [](int32_t& p) {
    // An index of 883, just past the last word, is let through, since DoScript parks such a script
    // itself; 884 is changed here.
    if (p != kNowherePosition && (p < 0 || p > kScriptCodeWords)) p = kNowherePosition;
  };
  fix(s.position);
  fix(s.lastPosition);
  return true;
}
// Leaves an empty table of the start-up size, so scripts can still be spawned after a failed load.
int FailLoad() {
  FreeAllScripts();
  MakeTable(100);
  return 1;
}
}  // namespace

int SCR_LoadAllScripts(void* stream) {
  if (!gScriptInitialised) return 1;
  // The present scripts go before anything is read, so a failed load does not bring them back.
  FreeAllScripts();
  uint32_t head[2] = {};
  if (LoadBytes(stream, head, sizeof head) || head[0] != kScptTag || head[1] != sizeof(tagSCRIPT)) return FailLoad();
  int32_t count = 0;
  if (LoadBytes(stream, &count, 4)) return FailLoad();
  // Each slot costs at least its 4-byte entry, so the stream's size bounds the count.
  const int32_t left = QdFile_GetSize(stream) - QdFile_GetPosition(stream);
  // Checked before the count sizes an allocation: with 400 bytes left, at most 100 slots are
  // accepted.
  if (count < 1 || left < 0 || count > left / 4) return FailLoad();
  uint32_t* entries = new uint32_t[count];
  if (LoadBytes(stream, entries, 4u * static_cast<uint32_t>(count))) {
    delete[] entries;
    return FailLoad();
  }
  MakeTable(count);
  for (int32_t i = 1; i < count; ++i) {
    if (entries[i] == 0) continue;
    tagSCRIPT* s = SCR_NewScriptBlock();
    if (!s || LoadBytes(stream, s, sizeof(tagSCRIPT)) || !CheckRecord(*s)) {
      // This block is not in the table yet, so FailLoad would miss it; the records loaded before
      // it are freed there.
      SCR_FreeScriptBlock(s);
      delete[] entries;
      return FailLoad();
    }
    // Positions are word indexes, so they hold with the present base, and the saved base is not
    // used.
    s->codeBase = kScriptCodeBase;
    s->slot = i;
    // A script whose last command was at word 95 and whose next is at word 97 is set back to run
    // word 95 again.
    if (s->position == 97 && s->lastPosition == 95) s->position = 95;
    gScriptTable[i] = s;
  }
  delete[] entries;
  return 0;
}
