// Ride-script files and instances: the instruction table and version, loading and checking a
// ".rse" file, starting, finding, stopping and releasing instances.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/economy/clock.h"
#include "game/economy/object.h"
#include "game/media/sound_layer.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/file_paths.h"
#include "game/sprites/particles.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/park_sounds.h"
#include "game/world/thing.h"


// Loads compiled ride scripts, keeps the running ones in a linked list and takes them apart again.
// RSSE_Init must come first: it sums the characters of this instruction table into the checksum
// that a file's second word is compared with. RSSE_InitScript reads a file and hands it to
// RSSE_InitScriptFromBytes, which checks it with RsseVerify, copies its parts into arena blocks
// and links the script into the list. RSSE_GetScriptPointer turns ids into pointers.
// RSSE_KillScript ends a script with its sound and child scripts, and RsseRelease does the
// freeing.
const char* const kRSSEOpTable[2 * kRSSEOpCount + 1] = {
    "NOP", "0", "CRIT_LOCK", "0", "CRIT_UNLOCK", "0", "COPY", "2", "SETLV", "1", "SUB", "3", "ENDSLICE", "0",
    "GETTIME", "1", "ADDOBJ", "4", "ADDOBJ_EXT", "5", "KILLOBJ", "1", "FADEOBJ", "1", "SETOBJPARAM", "3",
    "EVENT", "3", "EVENT_EXT", "4", "FLUSHANIM", "0", "TRIGANIM", "3", "WAITANIM", "2", "LOOPANIM", "2",
    "TRIGWAITANIM", "3", "GETANIM", "1", "TRIGANIMSPEED", "4", "FLUSHANIM_CH", "1", "TRIGANIM_CH", "4",
    "WAITANIM_CH", "3", "LOOPANIM_CH", "3", "TRIGWAITANIM_CH", "4", "GETANIM_CH", "2", "RAND", "2", "JSR", "1",
    "RETURN", "0", "BRANCH", "1", "BRANCH_Z", "1", "BRANCH_NZ", "1", "BRANCH_NV", "1", "BRANCH_PV", "1",
    "DBGMSG", "1", "NAME", "1", "TEST", "1", "CMP", "2", "PUSH", "1", "POP", "1", "HUSH", "1", "HOP", "1",
    "WAIT", "1", "WAITABS", "1", "WAIT4ANIM", "0", "ADD", "2", "MULT", "3", "DIV", "3", "MOD", "3", "TURBO", "1",
    "END", "0", "TOUR", "2", "BUMP", "2", "COAST", "2", "ADDHEAD", "1", "DELHEAD", "1", "LIMBO", "2",
    "UNLIMBO", "1", "FORCEUNLIMBO", "1", "INLIMBO", "1", "LIMBOSPACE", "1", "SPAWNCHILD", "1", "SPAWNSOUND", "1",
    "REMOVECHILD", "0", "SETVARINCHILD", "2", "GETVARINCHILD", "2", "SETVARINPARENT", "2", "GETVARINPARENT", "2",
    "BOUNCESETNODE", "1", "BOUNCESETBASE", "1", "BOUNCE", "2", "UNBOUNCE", "1", "FORCEUNBOUNCE", "1",
    "BOUNCING", "1", "WALKON", "7", "WALKOFF", "1", "WALKGET", "1", "WALKST_FLOAT", "3", "WALKFLOATSTAT", "1",
    "WALKFLOATSTOP", "0", "ENABLELIGHT", "1", "DISABLELIGHT", "1", "SETLIGHT", "2", "COLOURLIGHT", "4",
    "STARTSCREAM", "2", "STOPSCREAM", "0", "SINGLESCREAM", "2", "SCREAMLEVEL", "1", "FINDSCRIPTRAND", "2",
    "GETREMOTEVAR", "3", "SETREMOTEVAR", "3", "REPAIREFFECT", "1", "GETCUSTPTCLCODE", "2", "SETTIMER", "1",
    "GETTIMER", "1", "YEAR", "1", "MONTH", "1", "DAY", "1", "HOUR", "1", "MIN", "1", "SEC", "1", "SETREVERB", "1",
    "DIPMUSIC", "1", "SPARK", "4", ""};

// One string per instruction, one letter per operand, in the order of the table above. Instruction
// k has its name at 2k and its operand count at 2k + 1 there: SUB is 5, so entries 10 and 11 hold
// "SUB" and "3", and its string here is "dvv". An instruction added to one table needs its entry
// at the same place in the other.
const char* const kRSSEOpKinds[kRSSEOpCount] = {
    "", "", "", "rv", "w", "dvv", "", "d", "vvvv", "vvvvv", "v", "v", "vvv", "vvv", "vvvv", "",  // 0-15
    "vvd", "vv", "vv", "vvd", "d", "vvdv", "v", "vvdv", "vvw", "vvw", "vvdv", "dv", "dw",        // 16-28
    "l", "", "l", "l", "l", "l", "l", "s", "s", "r", "rv", "v", "d", "v", "d", "v", "v", "",     // 29-46
    "rv", "dvv", "dvv", "dvv", "w", "", "wa", "wa", "wa", "v", "v", "vv", "d", "r", "d", "d",    // 47-62
    "s", "s", "", "vv", "rv", "vv", "rv", "w", "v", "vv", "d", "d", "d", "vvvvvvv", "v", "d",    // 63-78
    "vvv", "d", "", "v", "v", "vv", "vvvv", "vv", "", "vv", "v", "sw", "dvv", "vvv", "v", "dv",  // 79-94
    "v", "d", "d", "d", "d", "d", "d", "d", "v", "v", "vvvv"};                                    // 95-105

RSSEState gRSSEState;
// Goes up by one in RsseRelease, so a changed value means that a script pointer taken earlier may
// be dead.
uint32_t gRsseReleases = 0;
RSSE_SCRIPT* gRsseRunning = nullptr;
uint32_t gRSSEF7BE4 = 0;
uint32_t gRSSEF7BE0 = 0;
uint32_t gRSSEScriptChecksum = 0;

namespace {

// Diagnostics go to the game's assertion hook, which does nothing.
inline void Report(const char*) {}

// Copies the bytes instead of casting the pointer, because the data size word and the buffer
// itself need not lie on a four-byte boundary.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

// Returns an arena offset, with two special values: 0 for an empty table and 0xFFFFFFFF for a
// failed allocation. Callers must test for the second before they use the offset.
template <typename T>
uint32_t Table(size_t count, bool zero) {
  if (count == 0) return 0;
  void* block = zero ? kvl::ArenaAllocZeroed(count * sizeof(T)) : kvl::ArenaAlloc(count * sizeof(T));
  return block ? kvl::ArenaOffset(block) : 0xFFFFFFFFu;
}

// Accepts both special values of Table and leaves 0 behind, so a half-built script can be freed
// and a second call does nothing.
void FreeAt(uint32_t& offset) {
  if (offset && offset != 0xFFFFFFFFu) kvl::ArenaFree(RsseAt<void>(offset));
  offset = 0;
}

void FreeTables(RSSE_SCRIPT* s) {
  for (uint32_t* t : {&s->code, &s->variables, &s->stack, &s->limboTable, &s->bounceTable, &s->walkTable,
                      &s->headSlots, &s->dataBlock, &s->folder})
    FreeAt(*t);
}

// Finding a script by its id walks the list, and every ride asks for its own script many times a
// turn. The answers are kept in a small table until the list next changes (a script started,
// loaded or released), which the epoch tells.
struct ScriptLookup {
  uint32_t id;
  uint32_t epoch;
  RSSE_SCRIPT* script;
};
// Indexed by the low eight bits of the id. Entries start with epoch 0, which the current epoch is
// kept from ever being, so an unused entry cannot match.
ScriptLookup gScriptLookups[256];
uint32_t gScriptLookupEpoch = 1;

void Unlink(RSSE_SCRIPT* s) {
  // Kept answers hold raw pointers, so they are dropped before the script leaves the list and its
  // memory is freed.
  RsseForgetLookups();
  const uint32_t self = kvl::ArenaOffset(s);
  if (RSSE_SCRIPT* p = RsseAt<RSSE_SCRIPT>(s->prev)) p->next = s->next;
  // A script at the front has no predecessor to patch, so the list head moves on to its successor
  // instead.
  if (gRSSEState.head == self) gRSSEState.head = s->next;
  if (RSSE_SCRIPT* n = RsseAt<RSSE_SCRIPT>(s->next)) n->prev = s->prev;
  s->next = s->prev = 0;
}

}  // namespace

// Makes the kept lookups stale at once by moving the epoch on, without touching the table. When
// the counter wraps to 0 the table is wiped and the epoch restarts at 1, since entries left from
// the first epoch 1 would otherwise match again.
void RsseForgetLookups() {
  if (++gScriptLookupEpoch == 0) {
    std::memset(gScriptLookups, 0, sizeof gScriptLookups);
    gScriptLookupEpoch = 1;
  }
}

RSSE_SCRIPT* RsseFirst() { return RsseAt<RSSE_SCRIPT>(gRSSEState.head); }
RSSE_SCRIPT* RsseNext(const RSSE_SCRIPT* s) { return RsseAt<RSSE_SCRIPT>(s->next); }
int32_t* RsseVars(const RSSE_SCRIPT* s) { return RsseAt<int32_t>(s->variables); }
// Maps speed 0 to 0.5, 50 to 1.0 and 100 to 1.5. A new script starts at 50 and so runs at factor
// 1.
float RsseSpeedFactor(const RSSE_SCRIPT* s) { return s->rideSpeed / 100.0f + 0.5f; }
namespace {
uint32_t GameClock() { return gClock.Read(); }
}  // namespace
// RsseNow reads the time through this pointer, so another clock can be put in its place without
// changing the callers.
uint32_t (*gRsseClock)() = GameClock;
uint32_t RsseNow() { return gRsseClock(); }

// Head nodes are expected to be numbered from 1 without gaps, because the count stops at the first
// id not found: ids 1, 2 and 4 give 2. A missing set, mesh or model gives 0.
uint32_t RsseCountHeads(const tag_sRideAnimSet* set) {
  uint32_t heads = 0;
  if (set && set->mesh && set->mesh->model)
    while (heads < 0xFFFF && FindDataNodeIndexByID(set->mesh->model, 128, heads + 1) != 0xFFFFFFFFu) ++heads;
  return heads;
}

tag_sRideAnimSet* RsseAnimSet(const RSSE_SCRIPT* s) {
  // Index 0 stands for no set, and an index beyond the slots also gives null, so callers have one
  // test to make.
  return s && s->animSetIndex && s->animSetIndex < kRideSetSlots ? gRideAnimSets[s->animSetIndex] : nullptr;
}

namespace {
CObject* Owner(const RSSE_SCRIPT* s) {
  // The model is compared before the cast, because a thing id may belong to something other than a
  // CObject. A script without a thing id has no owner.
  CThing* thing = s && s->thingId ? GetThing(s->thingId) : nullptr;
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}
}  // namespace

const RideInfo* RsseRideInfo(const RSSE_SCRIPT* s) {
  CObject* owner = Owner(s);
  return owner ? gRideDatabase.GetRideInfo(owner->mId) : nullptr;
}

int32_t RsseRideTypeInt(const RSSE_SCRIPT* s, const char* field) {
  const RideInfo* info = RsseRideInfo(s);
  return info ? info->mBalance.Int("Info", field) : 0;
}

int32_t RsseEmitterCode(const RSSE_SCRIPT* s, int32_t code) {
  // A code with bit 0x8000 set is an index into the ride's own effects, held in the low 15 bits:
  // 0x8003 asks for custom effect 3. Other codes pass through unchanged. A custom code without
  // ride data gives 0.
  if (!(code & 0x8000)) return code;
  const RideInfo* info = RsseRideInfo(s);
  return info ? static_cast<int32_t>(info->GetCustomParticleEffect(code & 0x7FFF)) : 0;
}

// Gives the id back if it still belongs to a walker that is not dead, otherwise 0. Ids kept in a
// script may outlive their visitor, so they can be filtered through here before use.
uint32_t RsseLiveVisitor(int32_t id) {
  if (id <= 0) return 0;
  CThing* thing = GetThing(static_cast<uint32_t>(id));
  return thing && !thing->mDead && CThing::IsWalker(thing->mModel) ? static_cast<uint32_t>(id) : 0;
}

// ---- Checking a file ----

int RsseVerifyCode(const uint32_t* code, uint32_t length, uint32_t variables, const uint8_t* data, uint32_t dataSize) {
  // Walks the code one instruction at a time. An instruction word has 0x80 in its top byte and the
  // instruction number below it, and its operands follow as whole words: COPY is 0x80000003 plus
  // two operands, so the next instruction is expected three words on. Empty code passes.
  for (uint32_t i = 0; i < length;) {
    const uint32_t w = code[i];
    if ((w >> 24) != 0x80 || (w & 0xFFFFFF) >= static_cast<uint32_t>(kRSSEOpCount)) return 0;
    const int k = static_cast<int>(w & 0xFFFFFF), n = RSSEOpOperands(k);
    // The subtraction cannot wrap, since i is below length here. Adding n to i instead would bring
    // an overflow to think about.
    if (length - i - 1 < static_cast<uint32_t>(n)) return 0;
    for (int j = 0; j < n; ++j) {
      if (kRSSEOpKinds[k][j] == 'w') continue;  // taken as it stands, never looked up
      const uint32_t o = code[i + 1 + j], low = o & 0xFFFFFF;
      // The top byte of an operand says what its low 24 bits refer to: 0x40 a variable, 0x20 a
      // place in the code, 0x10 a string in the data block. With 8 variables, 0x40000007 passes
      // and 0x40000008 is refused. Operands with other top bytes are not range-checked here.
      switch (o >> 24) {
        case 0x40:
          if (low >= variables) return 0;
          break;
        case 0x20:
          if (low >= length) return 0;
          break;
        case 0x10:
          // The string must also end inside the data block, or a reader looking for its
          // terminating zero would run past the block.
          if (low >= dataSize || !std::memchr(data + low, 0, dataSize - low)) return 0;
          break;
        default:
          break;
      }
    }
    i += 1 + static_cast<uint32_t>(n);
  }
  return 1;
}

int RsseVerify(const uint8_t* bytes, size_t size) {
  // The layout is a 52-byte header, the code words, one word with the data size, then the data.
  // Even a script with no code and no data therefore needs 56 bytes, which the later size tests
  // enforce.
  if (!bytes || size < 52) return 0;
  const uint32_t vars = Word(bytes + 8), stack = Word(bytes + 12), budget = Word(bytes + 16),
                 limbo = Word(bytes + 20), bounce = Word(bytes + 24), walk = Word(bytes + 28), n = Word(bytes + 48);
  // The counts come straight from the file. Limiting them before the sizes are worked out keeps
  // the sums below small and bounds what the loader will allocate.
  if (vars > kRSSEMaxVariables || stack > kRSSEMaxStack || budget > kRSSEMaxSliceBudget || limbo > kRSSEMaxTable ||
      bounce > kRSSEMaxTable || walk > kRSSEMaxTable || n > kRSSEMaxCode)
    return 0;
  const size_t dataAt = 52 + size_t{n} * 4;
  if (dataAt + 4 > size) return 0;
  const uint32_t d = Word(bytes + dataAt);
  // Bytes left over after the data block are accepted; a block that reaches past the end is not.
  if (d > kRSSEMaxData || dataAt + 4 + d > size) return 0;
  // The code is copied into real words because RsseVerifyCode indexes it as uint32_t, while the
  // file buffer carries no promise of alignment.
  std::vector<uint32_t> code(n);
  if (n) std::memcpy(code.data(), bytes + 52, size_t{n} * 4);
  return RsseVerifyCode(code.data(), n, vars, bytes + dataAt + 4, d);
}

// ---- The system ----

void RSSE_Init() {
  if (gRSSEState.initialised) {
    Report("RSSE: Tried to Initialise twice - doh !");
    return;
  }
  gRSSEState = {1, 0, 1, 0, 0};
  RsseForgetLookups();
  gRSSEF7BE4 = 0;
  uint32_t sum = 0;
  // Both the names and the operand counts go into the sum, so the first pair, "NOP" and "0", adds
  // 78 + 79 + 80 + 48 = 285. Renaming an instruction or changing its count changes the checksum
  // and makes existing files report a mismatch.
  for (const char* const* s = kRSSEOpTable; **s; ++s)
    for (const char* c = *s; *c; ++c) sum += static_cast<unsigned char>(*c);
  gRSSEScriptChecksum = sum;
}

void RSSE_Close() {
  if (!gRSSEState.initialised) {
    Report("RSSE: System not initialised");
    return;
  }
  while (RSSE_SCRIPT* s = RsseFirst()) RsseRelease(s, 0);
  gRSSEState = {};
  RsseForgetLookups();
  gRSSEF7BE0 = 0;
}

uint32_t RSSE_InitScript(const char* path, uint32_t owner, int quiet) {
  if (!gRSSEState.initialised) {
    Report("RSSE: Need to initialise before you can start a script\n");
    return 0;
  }
  wml::FileSystem::CFile* file = path ? KVFile_Open(path, "rb") : nullptr;
  if (!file) {
    Report("RSSE: Cannot load Script file");
    return 0;
  }
  const int32_t size = KVFile_Size(file);
  std::vector<uint8_t> bytes;
  // 56 is the header plus the data size word; the rest is the largest code and data that
  // RsseVerify accepts. A bigger file could not pass, so it is not read.
  constexpr int32_t kMaxFile = 56 + 4 * static_cast<int32_t>(kRSSEMaxCode) + static_cast<int32_t>(kRSSEMaxData);
  if (size > 0 && size <= kMaxFile) {
    bytes.resize(static_cast<size_t>(size));
    // A short read empties the buffer, and RSSE_InitScriptFromBytes then turns it down like a file
    // that is too small. The file is closed on either path.
    if (KVFile_Read(bytes.data(), 1, static_cast<uint32_t>(size), file) != size) bytes.clear();
  }
  KVFile_Close(file);
  return RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), path, owner, quiet);
}

// Returns the new script's id, or 0 if nothing was started. The bytes are copied, so the caller
// may drop its buffer afterwards. The path serves to find the folder for later spawns.
uint32_t RSSE_InitScriptFromBytes(const uint8_t* bytes, size_t size, const char* path, uint32_t owner, int quiet) {
  if (!gRSSEState.initialised) return 0;
  if (!bytes || size < 8 || Word(bytes) != kRSSEMagic) {
    Report("RSSE: Not a RSSE script file !");
    return 0;
  }
  // A checksum mismatch is reported but does not stop the load; the checks in RsseVerify decide
  // that.
  if (Word(bytes + 4) != gRSSEScriptChecksum) Report("RSSE: Script & Script interpreter are different versions");
  if (!RsseVerify(bytes, size) || gRSSEState.count >= kRSSEMaxScripts) return 0;
  auto* s = static_cast<RSSE_SCRIPT*>(kvl::ArenaAllocZeroed(sizeof(RSSE_SCRIPT)));
  if (!s) return 0;
  s->variableCount = Word(bytes + 8);
  s->stackDepth = Word(bytes + 12);
  s->sliceBudget = Word(bytes + 16);
  s->limboCapacity = Word(bytes + 20);
  s->bounceCapacity = Word(bytes + 24);
  s->walkCapacity = Word(bytes + 28);
  s->codeLength = Word(bytes + 48);
  const size_t dataAt = 52 + size_t{s->codeLength} * 4;
  s->dataSize = Word(bytes + dataAt);
  if (!path) path = "";
  const char* colon = std::strrchr(path, ':');
  // The folder keeps its last colon so that RsseSpawn can append a name directly: "rides:a.rse"
  // gives "rides:", six characters. The extra zeroed byte allocated below ends the string.
  const size_t folderLength = colon ? static_cast<size_t>(colon - path + 1) : 0;
  s->code = Table<uint32_t>(s->codeLength, false);
  s->variables = Table<int32_t>(s->variableCount, true);
  s->stack = Table<int32_t>(s->stackDepth, false);
  s->limboTable = Table<RSSE_LIMBO>(s->limboCapacity, true);
  s->bounceTable = Table<RSSE_BOUNCE>(s->bounceCapacity, true);
  s->walkTable = Table<RSSE_WALK>(s->walkCapacity, true);
  s->dataBlock = Table<uint8_t>(s->dataSize, false);
  s->folder = Table<char>(folderLength + 1, true);
  // The script is not linked yet, so on failure its blocks and the script itself can be freed
  // without touching the list.
  for (uint32_t t : {s->code, s->variables, s->stack, s->limboTable, s->bounceTable, s->walkTable, s->dataBlock,
                     s->folder})
    if (t == 0xFFFFFFFFu) {
      FreeTables(s);
      kvl::ArenaFree(s);
      return 0;
    }
  if (s->codeLength) std::memcpy(RsseAt<uint32_t>(s->code), bytes + 52, size_t{s->codeLength} * 4);
  if (s->dataSize) std::memcpy(RsseAt<uint8_t>(s->dataBlock), bytes + dataAt + 4, s->dataSize);
  std::memcpy(RsseAt<char>(s->folder), path, folderLength);
  if (s->codeLength == 0) Report("RSSE: Zero length script !\n");
  // Link at the head.
  s->next = gRSSEState.head;
  // The old head must get its back link before gRSSEState.head is replaced, because RsseFirst
  // reads that field.
  if (RSSE_SCRIPT* h = RsseFirst()) h->prev = kvl::ArenaOffset(s);
  gRSSEState.head = kvl::ArenaOffset(s);
  ++gRSSEState.count;
  s->pc = 0;
  // The top starts at the last slot: a depth of 16 gives 15, and a depth of 0 gives -1.
  s->stackTop = static_cast<int32_t>(s->stackDepth) - 1;
  s->bounceNodeBase = 1;
  s->nameOffset = -1;
  s->floatSway = s->floatLift = 1000;
  s->loopingAnimKey = 0xFFFF;
  s->rideSpeed = 50;
  s->reverbLevel = -1;
  s->animSpeed = 1000;
  s->trackAnimState = -1;
  s->scriptId = gRSSEState.nextId++;
  RsseForgetLookups();
  // The thing id sits in the upper half of the owner word, so 0x00120000 means thing 18. It has to
  // be set before Owner is asked below.
  s->thingId = static_cast<uint16_t>(owner >> 16);
  if (CObject* object = Owner(s)) {
    s->animSetIndex = object->MeshInstanceID;
    const uint32_t heads = RsseCountHeads(RsseAnimSet(s));
    if (heads) {
      s->headSlots = Table<uint32_t>(heads, true);
      // Failing to get head slots does not stop the script. It runs with a head count of 0, which
      // keeps loops over the slots from touching a missing table.
      if (s->headSlots == 0xFFFFFFFFu)
        s->headSlots = 0;
      else
        s->headCount = heads;
    }
  }
  // A quiet start skips the opening effect and the ambient sound. Both also depend on the ride
  // naming an effect and on a bounding box being found.
  if (!quiet && s->thingId) {
    float mn[3], mx[3];
    const int32_t effect = RsseRideTypeInt(s, "CreateParticleEffect");
    if (effect && RsseBoundBox(s, mn, mx)) {
      RsseCentreEmitter(s, effect);
      float centre[3];
      RsseRideCentre(s, centre);
      s->ambientSound = static_cast<uint32_t>(SOUND_AddObject(centre[0], centre[1], centre[2], 0.0f, 0.0f));
    }
  }
  return s->scriptId;
}

RSSE_SCRIPT* RSSE_GetScriptPointer(uint32_t id) {
  if (!gRSSEState.initialised) {
    Report("RSSE: System not initialised");
    return nullptr;
  }
  if (id == 0) return nullptr;
  ScriptLookup& kept = gScriptLookups[id & 255];
  // Both tests are needed. Ids 5 and 261 share slot 5, and a matching id from an older epoch may
  // point at a freed script. A failed search is not stored, so an unknown id walks the list again.
  if (kept.epoch == gScriptLookupEpoch && kept.id == id) return kept.script;
  for (RSSE_SCRIPT* s = RsseFirst(); s; s = RsseNext(s))
    if (s->scriptId == id) {
      kept = {id, gScriptLookupEpoch, s};
      return s;
    }
  return nullptr;
}

// Frees one script and what it holds in other systems. Flag 4 also switches off the ride heads it
// was showing in the mesh. Relatives and the ambient sound are handled by RSSE_KillScript before
// it calls here.
void RsseRelease(RSSE_SCRIPT* s, uint32_t flags) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  tag_sMesh* mesh = set ? set->mesh : nullptr;
  if (s->musicDipped) SND_DipMusic(0);
  if (set && s->flyingBaseId) FLY_RemoveBase(s->flyingBaseId);
  if (s->repairEmitter) PAR_SetEmitterLife(static_cast<int32_t>(s->repairEmitter), -2);
  if (s->screamHandle) SCREAM_Stop(static_cast<int32_t>(s->screamHandle));
  if (auto* heads = RsseAt<uint32_t>(s->headSlots)) {
    for (uint32_t i = 0; i < s->headCount; ++i) {
      if (heads[i] && (flags & 4) && mesh && mesh->model) {
        // Slot i belongs to head node i + 1, the same numbering as in RsseCountHeads.
        const uint32_t node = FindDataNodeIndexByID(mesh->model, 128, i + 1);
        if (node != 0xFFFFFFFFu) DisableRideHead(mesh, node);
      }
      heads[i] = 0;
    }
  }
  if (auto* walk = RsseAt<RSSE_WALK>(s->walkTable)) {
    for (uint32_t i = 0; i < s->walkCapacity; ++i) {
      RSSE_WALK& w = walk[i];
      if (w.walkMode != 4 || w.walkState != 2) continue;
      if ((flags & 4) && mesh && mesh->model) {
        const uint32_t node = FindDataNodeIndexByID(mesh->model, 128, w.toNode);
        if (node != 0xFFFFFFFFu) DisableRideHead(mesh, node);
      }
      w = RSSE_WALK{};
    }
  }
  // Unlinking reads the script's own links, so it comes before the memory is freed. The script
  // block goes last because the two calls before that still read from it.
  Unlink(s);
  ++gRsseReleases;
  if (gRSSEState.count) --gRSSEState.count;
  FreeTables(s);
  RsseFreeObjects(s);
  kvl::ArenaFree(s);
}

void RSSE_KillScript(uint32_t id, uint32_t flags) {
  if (!gRSSEState.initialised) {
    Report("RSSE: Cant kill a script - system is not initialised\n");
    return;
  }
  RSSE_SCRIPT* s = RSSE_GetScriptPointer(id);
  if (!s) return;
  if (s->thingId) {
    float mn[3], mx[3];
    // Flag 2 asks for the ride's closing effect. It is started while the script still exists,
    // since its place and its type are looked up through the script.
    const int32_t effect = (flags & 2) ? RsseRideTypeInt(s, "DestroyParticleEffect") : 0;
    if (effect && RsseBoundBox(s, mn, mx)) RsseCentreEmitter(s, effect);
    if (s->ambientSound) {
      SOUND_DelObject(static_cast<int32_t>(s->ambientSound));
      s->ambientSound = 0;
    }
  }
  // A saved game may name the script itself, or the one running now, as a relative: neither is
  // released under itself.
  if (RSSE_SCRIPT* sound = RSSE_GetScriptPointer(s->soundScriptId))
    if (sound != s && sound != gRsseRunning) RsseRelease(sound, flags);
  if (RSSE_SCRIPT* child = RSSE_GetScriptPointer(s->childId))
    if (child != s && child != gRsseRunning) RsseRelease(child, flags);
  // The parent lives on, so its child id is cleared and does not go on naming a released script.
  if (RSSE_SCRIPT* parent = RSSE_GetScriptPointer(s->parentId)) parent->childId = 0;
  RsseRelease(s, flags);
}

int32_t RSSE_Getvar(const RSSE_SCRIPT* s, int32_t n) {
  if (!s) return 0;
  // The sign is tested first, because a negative index would become a huge number in the unsigned
  // comparison. Out-of-range reads give 0 and out-of-range writes are dropped.
  if (n < 0 || static_cast<uint32_t>(n) >= s->variableCount) {
    Report("RSSE: Bad variable reference");
    return 0;
  }
  return RsseVars(s)[n];
}

void RSSE_Setvar(RSSE_SCRIPT* s, int32_t n, int32_t value) {
  if (!s) return;
  if (n < 0 || static_cast<uint32_t>(n) >= s->variableCount) {
    Report("RSSE: Bad variable reference");
    return;
  }
  RsseVars(s)[n] = value;
}

void RSSE_SetRideSpeed(RSSE_SCRIPT* s, int32_t speed) {
  // The speed is narrowed to 16 bits, so 70000 would be stored as 4464.
  if (s) s->rideSpeed = static_cast<int16_t>(speed);
}
int32_t RSSE_GetRideSpeed(const RSSE_SCRIPT* s) { return s ? s->rideSpeed : 0; }
uint32_t RSSE_GetTourBaseID(const RSSE_SCRIPT* s) { return s ? s->flyingBaseId : 0; }

uint32_t RSSE_GetCoasterHandle(uint32_t id) {
  const RSSE_SCRIPT* s = RSSE_GetScriptPointer(id);
  return s ? s->coasterHandle : 0;
}

int32_t RSSE_GetSoundEventCode(uint32_t id, int32_t n) {
  const RSSE_SCRIPT* s = RSSE_GetScriptPointer(id);
  if (!s) return 0;
  // The codes are kept as variables of the sound script, not of the script whose id is passed in.
  // A missing script or a bad index gives 0.
  const RSSE_SCRIPT* sound = RSSE_GetScriptPointer(s->soundScriptId);
  if (!sound) {
    Report("RSSE: no sound script is present");
    return 0;
  }
  if (n < 0 || static_cast<uint32_t>(n) >= sound->variableCount) {
    Report("RSSE: Bad Sound Variable Script variable reference");
    return 0;
  }
  return RsseVars(sound)[n];
}

// SPAWNCHILD and SPAWNSOUND: a plain file name joined to the script's folder; nested spawns stop
// at a fixed depth of parents so a script that spawns itself cannot grow a chain without end.
uint32_t RsseSpawn(const RSSE_SCRIPT* s, const char* name) {
  // The name comes from script data, so one that holds a separator or ".." is refused and the
  // joined path stays within the script's own folder.
  if (!name || !*name || std::strchr(name, ':') || std::strchr(name, '/') || std::strchr(name, '\\') ||
      std::strstr(name, ".."))
    return 0;
  const char* folder = RsseAt<char>(s->folder);
  char path[256];
  const size_t fl = folder ? std::strlen(folder) : 0, nl = std::strlen(name);
  // The joined text may have 255 characters at most, which leaves the last byte of the buffer for
  // the zero that the second copy brings along.
  if (fl + nl > 255) return 0;
  std::memcpy(path, folder ? folder : "", fl);
  std::memcpy(path + fl, name, nl + 1);
  int depth = 0;
  // The script itself counts as 1. Stopping one past the limit also ends the walk if saved parent
  // ids form a ring.
  for (const RSSE_SCRIPT* p = s; p && depth <= kRSSEMaxSpawnDepth; p = RSSE_GetScriptPointer(p->parentId)) ++depth;
  if (depth > kRSSEMaxSpawnDepth) return 0;
  // The owner is 0, so the new script has no thing, no head slots and no opening effect of its
  // own.
  return RSSE_InitScript(path, 0, 0);
}
