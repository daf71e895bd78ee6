// The ride-script engine: the instruction table and version, checking and starting script files,
// the staggered slices, waits, branches and arithmetic, children and kills.
#include <cstring>
#include <vector>

#include "game/rides/flying_rides.h"
#include "host/arena.h"
#include "tests/game/rides/rsse_support.h"
#include "tests/game/rides/script_coaster.h"
#include "tests/game/scratch_files.h"

namespace kvl::test {
namespace {

using Rsse = RsseTest;

TEST_F(Rsse, TheInstructionTableSumsToItsVersion) {
  EXPECT_EQ(gRSSEScriptChecksum, 69457u);
  EXPECT_STREQ(kRSSEOpTable[2 * kRSSEOpCount], "");
  for (int k = 0; k < kRSSEOpCount; ++k)
    EXPECT_EQ(std::strlen(kRSSEOpKinds[k]), static_cast<size_t>(RSSEOpOperands(k))) << kRSSEOpTable[2 * k];
}

TEST_F(Rsse, BadFilesAreRefusedAndLeaveNothing) {
  const kit::RseFile good = Assemble("ADD v0, 1\nNAME \"x\"\nend:\nWAITABS 1000\nBRANCH @end");
  struct Case {
    const char* name;
    kit::RseFile file;
    size_t cut = 0;  // bytes dropped from the end
  };
  std::vector<Case> cases;
  auto with = [&](const char* name, auto change, size_t cut = 0) {
    kit::RseFile f = good;
    change(f);
    cases.push_back({name, f, cut});
  };
  with("not RSSE", [](kit::RseFile& f) { f.magic = 0x12345678; });
  with("variable out of range", [](kit::RseFile& f) { f.code[1] = kRSSEWordVar | 16; });
  with("label out of range", [](kit::RseFile& f) { f.code[8] = kRSSEWordLabel | 99; });
  with("string out of range", [](kit::RseFile& f) { f.code[4] = kRSSEWordString | 2; });
  with("string without its end", [](kit::RseFile& f) { f.data = "x"; });
  with("unknown instruction", [](kit::RseFile& f) { f.code[0] = kRSSEWordInstr | 106; });
  with("operand missing", [](kit::RseFile& f) { f.code.pop_back(); });
  with("a word where an instruction stands", [](kit::RseFile& f) { f.code.push_back(5); });
  with("too many variables", [](kit::RseFile& f) { f.variables = 1u << 30; });
  with("a slice budget past the cap", [](kit::RseFile& f) { f.budget = kRSSEMaxSliceBudget + 1; });
  with("the budget that held a step", [](kit::RseFile& f) { f.budget = 0x7FFFFF00; });
  with("truncated", [](kit::RseFile&) {}, 3);
  const uint64_t live = kvl::ArenaLiveBytes();
  for (const Case& c : cases) {
    auto bytes = c.file.Bytes();
    bytes.resize(bytes.size() - c.cut);
    EXPECT_EQ(RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "A:b.rse", 0, 1), 0u) << c.name;
  }
  EXPECT_EQ(gRSSEState.count, 0u);
  EXPECT_EQ(RsseFirst(), nullptr);
  EXPECT_EQ(kvl::ArenaLiveBytes(), live);

  kit::RseFile other = good;
  other.version = 1;  // another version still loads and runs
  const uint32_t id = StartFile(other);
  ASSERT_NE(id, 0u);
  Ticks(8);
  EXPECT_EQ(Var(id, 0), 1);
}

TEST_F(Rsse, NewScriptsTakeTheNextIdAtTheHeadWithTheirFolder) {
  const uint32_t a = Start("NOP"), b = Start("NOP");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(RsseFirst()->scriptId, b);
  EXPECT_STREQ(RsseAt<char>(S(a)->folder), "Rides:Test:");
  EXPECT_EQ(S(a)->rideSpeed, 50);
  EXPECT_EQ(S(a)->stackTop, 15);
  EXPECT_EQ(S(a)->trackAnimState, -1);
  EXPECT_EQ(RSSE_Getvar(S(a), 16), 0);  // one past the last variable
  RSSE_Setvar(S(a), 16, 5);
  RSSE_Setvar(S(a), 15, 5);
  EXPECT_EQ(Var(a, 15), 5);
}

TEST_F(Rsse, SlicesAreStaggeredByIdAndBudget) {
  const char* counter = "top:\nADD v0, 1\nENDSLICE\nBRANCH @top";
  uint32_t ids[9];
  for (uint32_t& id : ids) id = Start(counter);
  ASSERT_EQ(ids[7], 8u);
  RSSE_Tick();  // tick 1: id 9
  EXPECT_EQ(Var(9, 0), 1);
  EXPECT_EQ(Var(8, 0), 0);
  Ticks(7);  // tick 8: id 8
  EXPECT_EQ(Var(8, 0), 1);
  EXPECT_EQ(Var(9, 0), 1);

  // Budget 0 runs nothing, yet the ride speed is handed on.
  kit::RseFile idle = Assemble(".budget 0\nADD v0, 1");
  const uint32_t quiet = StartFile(idle);
  FLY_Init();
  const int32_t base = FLY_CreateBase(0, 0, 0, 0, 0, 0, 0);
  ScriptCoaster driven(4, 0);
  S(quiet)->coasterHandle = 4;
  S(quiet)->flyingBaseId = static_cast<uint32_t>(base);
  RsseVars(S(quiet))[3] = 7;
  RSSE_SetRideSpeed(S(quiet), 80);
  Ticks(8);
  EXPECT_EQ(Var(quiet, 0), 0);
  EXPECT_EQ(driven.coaster.uiSpeedSetting, 80u);
  EXPECT_EQ(gFlyBases[base]->runTime, 7000 / 64);
  EXPECT_EQ(gFlyBases[base]->speedFactor, 8);
  FLY_Close();

  // A critical section does not count against the budget and ends the slice when it closes.
  std::string critical = ".budget 5\nTURBO 1\nCRIT_LOCK\n";
  for (int i = 0; i < 20; ++i) critical += "ADD v0, 1\n";
  critical += "CRIT_UNLOCK\nADD v1, 1\nEND";
  const uint32_t crit = StartTurbo(critical);
  RSSE_Tick();
  EXPECT_EQ(Var(crit, 0), 20);
  EXPECT_EQ(Var(crit, 1), 0);

  // The budget a file may ask runs in full.
  const uint32_t busy = StartTurbo(".budget 65536\ntop:\nADD v0, 1\nBRANCH @top");
  RSSE_Tick();
  EXPECT_EQ(Var(busy, 0), 32768);
}

// A script that takes the critical lock and loops never unlocks: its slice ends after a bounded
// run, the script is stopped and the log says so; the others go on.
TEST_F(Rsse, ARunawayCriticalSectionIsStoppedAndLogged) {
  const uint32_t runaway = StartTurbo(".budget 5\nCRIT_LOCK\ntop:\nADD v0, 1\nBRANCH @top");
  const uint32_t other = StartTurbo("top:\nADD v0, 1\nENDSLICE\nBRANCH @top");
  testing::internal::CaptureStderr();
  RSSE_Tick();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(S(runaway), nullptr);
  EXPECT_NE(said.find("ride script " + std::to_string(runaway) + " (Rides:Test:): "), std::string::npos) << said;
  EXPECT_NE(said.find("under the critical lock in one slice; the script is stopped"), std::string::npos) << said;
  RSSE_Tick();
  EXPECT_EQ(Var(other, 0), 2);
}

TEST_F(Rsse, WaitsScaleWithTheRideSpeed) {
  struct Case {
    int speed;
    uint32_t wakes;
  };
  for (const Case c : {Case{100, 66}, Case{50, 100}, Case{0, 200}}) {
    now_ = 1000;
    const uint32_t id = StartTurbo("TURBO 1\nWAIT 100\nADD v0, 1\nWAITABS 50\nADD v0, 1\ntop:\nBRANCH @top");
    RSSE_SetRideSpeed(S(id), c.speed);
    RSSE_Tick();
    now_ = 1000 + c.wakes - 1;
    RSSE_Tick();
    EXPECT_EQ(Var(id, 0), 0) << c.speed;
    EXPECT_EQ(S(id)->pc, 2) << "waits at its own word";
    now_ = 1000 + c.wakes;
    RSSE_Tick();
    EXPECT_EQ(Var(id, 0), 1) << c.speed;
    now_ += 50;
    RSSE_Tick();
    RSSE_Tick();
    EXPECT_EQ(Var(id, 0), 2) << "WAITABS ignores the speed";
    RSSE_KillScript(id, 0);
  }
}

// Late in a park the clock is past 2^24 units, where single precision misses whole units: an
// animation's end still falls on the unit its answer names, and WAIT4ANIM wakes there.
TEST_F(Rsse, AnAnimationsEndFallsOnItsClockUnitLateInAPark) {
  now_ = 100000001;
  const uint32_t id = StartTurbo("TURBO 1\nTRIGANIM 5, 0, v1\nWAIT4ANIM\nADD v0, 1\ntop:\nBRANCH @top");
  RSSE_Tick();
  EXPECT_EQ(Var(id, 1), 300);  // without an animation set the answer is 300
  EXPECT_EQ(S(id)->animEndTime, 100000301u);
  now_ = 100000300;
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), 0);
  now_ = 100000301;
  RSSE_Tick();
  EXPECT_EQ(Var(id, 0), 1);
}

TEST_F(Rsse, BranchesStackAndArithmetic) {
  // BRANCH_Z to a word that is no label stops only when taken.
  const uint32_t kept = StartTurbo("TURBO 1\nSETLV 1\nBRANCH_Z 5\nADD v0, 1\nWAITABS 1000");
  const uint32_t stopped = StartTurbo("TURBO 1\nSETLV 0\nBRANCH_Z 5\nADD v0, 1\nWAITABS 1000");
  const uint32_t empty = StartTurbo("TURBO 1\nRETURN\nADD v0, 1");
  RSSE_Tick();
  EXPECT_EQ(Var(kept, 0), 1);
  EXPECT_EQ(S(stopped), nullptr);
  EXPECT_EQ(S(empty), nullptr);

  const uint32_t id = StartTurbo(R"(.vars 12
.budget 100
JSR @sub
ADD v0, 1
DIV v1, 7, 0
MOD v2, -7, 2
SUB v3, 3, 10
RAND v4, -1
HUSH 9
HOP v5
PUSH 4
POP v6
CMP v6, 1
COPY v7, v6
MULT v8, -300, 300
MOD v9, 7, 0
HOP v10
WAITABS 1000
sub:
ADD v0, 10
RETURN
)");
  S(id)->answer = 0;
  RSSE_Tick();
  const std::vector<int32_t> want = {11, 0, -1, -7, 0, 9, 4, 4, -90000, 0, 0};
  for (size_t n = 0; n < want.size(); ++n) EXPECT_EQ(Var(id, static_cast<int>(n)), want[n]) << "v" << n;
  EXPECT_EQ(S(id)->heapTop, 0);  // the second HOP found the heap empty
  EXPECT_EQ(S(id)->stackTop, 15);
}

TEST_F(Rsse, EndStopsTheScriptInItsStepAfterItsObjectsMoved) {
  const uint32_t id = Start("ADDOBJ 5, 0, 40, 1\nEND");
  Ticks(8);  // its slice comes once in eight steps
  EXPECT_EQ(S(id), nullptr);
  const auto& calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].kind, Call::Event);   // started
  EXPECT_EQ(calls[0].code, 40);
  EXPECT_EQ(calls[0].category, 3);  // the global rides
  int moved = -1, stopped = -1;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].kind == Call::Move && moved < 0) moved = static_cast<int>(i);
    if (calls[i].kind == Call::Stop) stopped = static_cast<int>(i);
  }
  EXPECT_GE(moved, 0);
  EXPECT_GT(stopped, moved);
  EXPECT_EQ(gRSSEF7BE0, 0u);
}

TEST_F(Rsse, ChildrenSpawnFromTheFolderAndKillsCascade) {
  ScratchGameFolder();
  std::filesystem::create_directories(ScratchGameFolder() / "Rides" / "Kin");
  const auto child = Assemble("NAME \"kid\"\ntop:\nWAITABS 1000\nBRANCH @top").Bytes();
  PutScratch("Rides/Kin/child.rse", std::string(child.begin(), child.end()));
  PutScratch("Rides/Kin/parent.rse", [&] {
    const auto b = Assemble(R"(TURBO 1
SPAWNCHILD "child.rse"
SPAWNSOUND "child.rse"
SPAWNCHILD "../child.rse"
COPY v1, 0
SPAWNCHILD "a:child.rse"
SETVARINCHILD 2, 77
top:
WAITABS 1000
BRANCH @top)").Bytes();
    return std::string(b.begin(), b.end());
  }());
  const uint32_t parent = RSSE_InitScript("Rides:Kin:parent.rse", 0, 1);
  ASSERT_NE(parent, 0u);
  S(parent)->turbo = 1;
  RSSE_Tick();
  RSSE_SCRIPT* p = S(parent);
  EXPECT_EQ(p->childId, 0u) << "refused names give no child";
  EXPECT_NE(p->soundScriptId, 0u);
  EXPECT_EQ(gRSSEState.count, 3u);  // parent, the first child (replaced), the sound script

  // Start a fresh child and kill it: the parent forgets it.
  p->childId = 0;
  const uint32_t kid = RSSE_InitScript("Rides:Kin:child.rse", 0, 1);
  p->childId = kid;
  S(kid)->parentId = parent;
  RSSE_SetRideSpeed(p, 90);
  Ticks(8);
  EXPECT_EQ(S(kid)->rideSpeed, 90);  // the child runs at its parent's speed
  RSSE_KillScript(kid, 0);
  EXPECT_EQ(S(parent)->childId, 0u);
  // Killing the parent takes its sound script with it.
  const uint32_t sound = S(parent)->soundScriptId;
  const uint32_t kid2 = RSSE_InitScript("Rides:Kin:child.rse", 0, 1);
  S(parent)->childId = kid2;
  RSSE_KillScript(parent, 0);
  EXPECT_EQ(S(sound), nullptr);
  EXPECT_EQ(S(kid2), nullptr);
  EXPECT_EQ(gRSSEState.count, 1u);  // the first child, orphaned when it was replaced
}

}  // namespace
}  // namespace kvl::test
