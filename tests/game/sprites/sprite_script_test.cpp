// The sprite-script interpreter over the compiled-in programs and over small programs of the test's own.
#include "game/sprites/sprite_script.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/economy/clock.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "studio/QdFile.h"
#include "tests/game/scratch_files.h"

namespace {

uint32_t Desc(ScriptCommand c) { return ScriptDescriptor(c); }
uint32_t At(int word) { return ScriptCodeAddress(word); }

// Starts the system over the compiled-in code, or over a program of the test's own.
class Scripts : public ::testing::Test {
 protected:
  void SetUp() override { Start(nullptr); }
  void TearDown() override {
    SCR_CloseScriptSystem();
    gScriptCodeWords = nullptr;
    ESP_RemoveSprites();
  }
  void Start(const std::vector<uint32_t>* program) {
    SCR_CloseScriptSystem();
    if (program) {
      code_.fill(0);
      for (size_t i = 0; i < program->size(); ++i) code_[i + 1] = static_cast<int32_t>((*program)[i]);
      gScriptCodeWords = code_.data();
    } else {
      gScriptCodeWords = nullptr;
    }
    gClock.mFixed = 1;
    gClock.mFixedTime = 1000;
    SCR_InitScriptSystem();
  }
  // One slice of a script, as the tick runs it.
  int32_t Run(int32_t slot) {
    gScriptCurrent = SCR_GetScript(slot);
    gScriptCurrent->state = SCRIPT_RUNNING;
    return DoScript();
  }
  tagSCRIPT& S(int32_t slot) { return *SCR_GetScript(slot); }
  std::array<int32_t, kScriptCodeWords> code_{};
};

TEST_F(Scripts, TheCompiledInTableLaysOutEveryProgramAtItsWord) {
  EXPECT_EQ(kScriptCode[0], 999999);
  EXPECT_EQ(static_cast<uint32_t>(kScriptCode[1]), Desc(CMD_SETVAR));
  EXPECT_EQ(static_cast<uint32_t>(kScriptCode[881]), Desc(CMD_GOTO));
  EXPECT_EQ(static_cast<uint32_t>(kScriptCode[882]), At(857));
  EXPECT_EQ(static_cast<uint32_t>(kScriptCode[723]), Desc(CMD_REPEAT));
  EXPECT_EQ(static_cast<uint32_t>(kScriptCode[754]), Desc(CMD_COPYVAR));
  EXPECT_EQ(ScriptDescriptor(CMD_END), 0x102669B8u);
  EXPECT_EQ(gScriptStartAddresses[0], 0x1029F20Cu + 4 * 787);
  EXPECT_EQ(SCR_CodeWord(0x1029F20C), 999999);
  EXPECT_EQ(SCR_CodeWord(At(883)), 0);
}

TEST_F(Scripts, ADueScriptRunsOnlyWhenItsTimeIsStrictlyEarlier) {
  const int32_t slot = SCR_SpawnScript(At(40), 7, 1.0f, 2.0f, 3.0f);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(S(slot).nextRunTime, 1062);
  std::vector<int32_t> totals;
  for (int tick = 1; tick <= 4; ++tick) {
    gClock.mFixedTime = 1000 + 62 * tick;
    SCR_ScriptTick();
    totals.push_back(gScriptTickTotal);
  }
  // SETVAR, SET_OBJ_ACT and the first frame; then one frame a run.
  EXPECT_EQ(totals, (std::vector<int32_t>{0, 3, 0, 1}));
  EXPECT_EQ(S(slot).vars[13], 1);
  EXPECT_EQ(S(slot).vars[16], 4608);
  EXPECT_EQ(S(slot).nextRunTime, 1000 + 62 * 4 + 62);
}

// A loaded interval may be any number: the next run time wraps as the 32-bit clock count does.
TEST_F(Scripts, ALoadedIntervalPastTheClockWraps) {
  const int32_t slot = SCR_SpawnScript(At(40), 7, 1.0f, 2.0f, 3.0f);
  SCR_SetServiceInterval(slot, INT32_MAX);
  gClock.mFixedTime = 1000 + 62 * 2;
  SCR_ScriptTick();
  EXPECT_EQ(S(slot).nextRunTime, static_cast<int32_t>(1000u + 62u * 2u + static_cast<uint32_t>(INT32_MAX)));
}

TEST_F(Scripts, TheTableGrowsByFiftyWhenFull) {
  for (int i = 1; i <= 99; ++i) ASSERT_EQ(SCR_SpawnScript(At(40), 0, 0, 0, 0), i);
  EXPECT_EQ(gScriptTableSize, 100);
  EXPECT_EQ(SCR_SpawnScript(At(40), 0, 0, 0, 0), 100);
  EXPECT_EQ(gScriptTableSize, 150);
  SCR_KillScript(5);
  EXPECT_EQ(SCR_GetScript(5), nullptr);
  EXPECT_EQ(SCR_SpawnScript(At(40), 0, 0, 0, 0), 5);
  SCR_KillScript(0);
  SCR_KillScript(150);  // out of range: nothing
}


TEST_F(Scripts, AFailingIfSkipsANestedIfAndLandsOnTheOuterElse) {
  // 1: IF 11 5 1 (var 11 == 1, fails)  5: IF 11 5 0  9: NOP 10: ENDIF 11: SETVAR 4 1 (skipped)
  // 14: ELSE 15: SETVAR 0 9 18: ENDIF 19: WAIT
  const std::vector<uint32_t> program = {
      Desc(CMD_IF), 11, 5, 1, Desc(CMD_IF), 11, 5, 0, Desc(CMD_NOP), Desc(CMD_ENDIF), Desc(CMD_SETVAR), 4, 1,
      Desc(CMD_ELSE), Desc(CMD_SETVAR), 0, 9, Desc(CMD_ENDIF), Desc(CMD_WAIT)};
  Start(&program);
  const int32_t slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  S(slot).vars[0] = 0;
  Run(slot);
  EXPECT_EQ(S(slot).vars[0], 9);
  EXPECT_EQ(S(slot).vars[4], 0);
  EXPECT_EQ(S(slot).ifDepth, 0);
  EXPECT_EQ(S(slot).state, SCRIPT_WAITING);

  // Without ELSE the failing IF lands on its ENDIF, which closes the block.
  const std::vector<uint32_t> plain = {Desc(CMD_IF), 11, 5, 1, Desc(CMD_SETVAR), 0, 9, Desc(CMD_ENDIF), Desc(CMD_WAIT)};
  Start(&plain);
  const int32_t other = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  S(other).vars[0] = 0;
  Run(other);
  EXPECT_EQ(S(other).vars[0], 0);
  EXPECT_EQ(S(other).ifDepth, 0);
}

TEST_F(Scripts, DoLoopsRunTheirBodyAtLeastOnce) {
  for (const auto& [count, runs] : {std::pair{0, 1}, {1, 1}, {3, 3}}) {
    const std::vector<uint32_t> program = {Desc(CMD_SETVAR), 0, 0, Desc(CMD_DO), static_cast<uint32_t>(count),
                                           Desc(CMD_ADD), 0, 1, Desc(CMD_LOOP), Desc(CMD_WAIT)};
    Start(&program);
    const int32_t slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
    Run(slot);
    EXPECT_EQ(S(slot).vars[0], runs) << count;
    EXPECT_EQ(S(slot).loopDepth, 0);
    EXPECT_EQ(S(slot).stackIndex, 20);
  }
}

TEST_F(Scripts, StackAndSubroutineFaultsAreContained) {
  // RETURN with no call open; then 21 pushes and 22 pops.
  std::vector<uint32_t> program = {Desc(CMD_RETURN), Desc(CMD_WAIT)};
  Start(&program);
  int32_t slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  Run(slot);
  EXPECT_EQ(S(slot).gosubDepth, -1);
  EXPECT_EQ(S(slot).lastPosition, 2);  // went straight on to the WAIT

  program = {Desc(CMD_SETVAR), 7, 42};
  for (int i = 0; i < 21; ++i) program.insert(program.end(), {Desc(CMD_PUSHVAR), 7});
  program.insert(program.end(), {Desc(CMD_WAIT)});
  for (int i = 0; i < 21; ++i) program.insert(program.end(), {Desc(CMD_POPVAR), 0});
  program.insert(program.end(), {Desc(CMD_WAIT)});
  Start(&program);
  slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  Run(slot);
  EXPECT_EQ(S(slot).stackIndex, 0);  // the 21st push was dropped
  Run(slot);
  EXPECT_EQ(S(slot).stackIndex, 20);
  EXPECT_EQ(S(slot).vars[0], 0);  // the last pop found the stack empty
}

TEST_F(Scripts, DataCommandsFollowTheFloatRule) {
  const std::vector<uint32_t> program = {
      Desc(CMD_SETVAR), 2, 5, Desc(CMD_SETVAR), 7, 5, Desc(CMD_SETVAR), 11, 17, Desc(CMD_DIV), 11, 0,
      Desc(CMD_MOD), 11, 0, Desc(CMD_SETVAR), 13, static_cast<uint32_t>(-1), Desc(CMD_ADD), 13, 1,
      Desc(CMD_RANDOM), 0, 3, Desc(CMD_RANDOM), 15, static_cast<uint32_t>(-1), Desc(CMD_SETVAR), 30, 1,
      Desc(CMD_MOD), 7, 3, Desc(CMD_WAIT)};
  Start(&program);
  auto world = std::make_unique<CWorld>();
  gWorld = world.get();
  const int32_t slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  Run(slot);
  gWorld = nullptr;
  EXPECT_EQ(ScriptFloatVar(S(slot), 2), 5.0f);
  EXPECT_EQ(S(slot).vars[7], 2);  // 5 mod 3
  EXPECT_EQ(S(slot).vars[11], 17);
  EXPECT_EQ(S(slot).vars[13], 0);
  EXPECT_GE(S(slot).vars[0], 0);
  EXPECT_LE(S(slot).vars[0], 3);
  EXPECT_GE(S(slot).vars[15], 0);  // the raw random number
}

TEST_F(Scripts, AWordThatPassesTheCheckButIsNoDescriptorEndsTheScript) {
  const std::vector<uint32_t> program = {Desc(CMD_NOP), Desc(CMD_NOP) + 4, Desc(CMD_WAIT)};
  Start(&program);
  const int32_t slot = SCR_SpawnScript(At(1), 0, 0, 0, 0);
  ScriptSetShown(S(slot), 1);
  Run(slot);
  EXPECT_EQ(S(slot).state, SCRIPT_ENDED);
  EXPECT_EQ(ScriptShown(S(slot)), 0);
  gClock.mFixedTime += 1000;
  SCR_ScriptTick();
  EXPECT_EQ(SCR_GetScript(slot), nullptr);  // freed by the next due tick
}

TEST_F(Scripts, TheFadeShowsThirteenRunsOfFrameOneThenEnds) {
  const int32_t slot = SCR_SpawnScript(At(734), 0, 0, 0, 0);
  int shown = 0;
  for (int run = 0; run < 20 && S(slot).state != SCRIPT_ENDED; ++run) {
    Run(slot);
    if (S(slot).state != SCRIPT_ENDED && ScriptShown(S(slot)) && S(slot).vars[13] == 1) ++shown;
  }
  EXPECT_EQ(shown, 13);
  EXPECT_EQ(S(slot).state, SCRIPT_ENDED);
  EXPECT_EQ(S(slot).vars[7], -10);
}

// A sprite with a custom animation of type 0 (A = 2, B = 0) on action 3 of five frames.
void AddCustomSprite() {
  std::vector<uint8_t> esp(kESPFileSize, 0);
  esp[270 + 4 * 3 + 2] = 5;  // action 3: 5 frames
  esp[334] = 1;              // type 0
  esp[335] = 4;              // action 3
  esp[336] = 2;              // A
  auto* sprite = new ESP_CSprite;
  ASSERT_TRUE(sprite->ReadDescription(esp.data(), esp.size()));
  gESPSprites[0] = sprite;
  gESPSpriteCount = 1;
  gESPGroups[ESP_SPECIALFX] = {"specialfx", 0, 1};
}

TEST_F(Scripts, CustomTypeZeroPlaysTheIntroThenLoopsFromA) {
  AddCustomSprite();
  const int32_t slot = ESP_SpawnScript(0, ESP_SPECIALFX, 0, 9, 0, 0, 0);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(S(slot).vars[12], 3);
  EXPECT_EQ(S(slot).vars[14], 5);
  EXPECT_EQ(S(slot).vars[17], 2);
  std::vector<int32_t> frames;
  for (int i = 0; i < 9; ++i) {
    Run(slot);
    frames.push_back(S(slot).vars[13]);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 2, 3, 4, 2, 3, 4}));
  EXPECT_TRUE(ESP_RURunningThis(slot, 0));
  ESP_ForceGoto(slot, At(719));
  EXPECT_TRUE(ESP_RURunningThis(slot, At(719)));
  EXPECT_EQ(S(slot).startPosition, 719);
}

TEST_F(Scripts, TwoDCopiesTakeTheSourceAndTheInterfaceFlags) {
  const int32_t source = SCR_SpawnScript(At(40), 0, 0, 0, 0);
  S(source).vars[16] = 0x200 | 1;
  const int32_t copy = ESP_Spawn2DCopyOfScriptAt(source, 0.5f, 0.25f, 0, 2.0f);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(S(copy).vars[16], 1 | 0x10000 | 0x40000);
  EXPECT_EQ(ScriptFloatVar(S(copy), 8), 2.0f);
  Run(source);
  ESP_Update2DScript(copy, source);
  EXPECT_EQ(S(copy).position, S(source).position);
  EXPECT_EQ(S(copy).vars[13], S(source).vars[13]);
}

std::string TempPath(const char* name) {
  kvl::test::ScratchGameFolder();
  return name;
}

std::vector<uint8_t> SaveImage() {
  const std::string path = TempPath("kvl_scpt_test.bin");
  void* file = nullptr;
  EXPECT_GE(QdFile_Open(file, path.c_str(), 0xC0000010), 0);
  EXPECT_EQ(SCR_SaveAllScripts(file), 0);
  QdFile_Close(file);
  const std::string raw = kvl::test::GetScratch(path);
  return std::vector<uint8_t>(raw.begin(), raw.end());
}
int LoadImage(const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath("kvl_scpt_test.bin");
  kvl::test::PutScratch(path, std::string(bytes.begin(), bytes.end()));
  void* file = nullptr;
  EXPECT_GE(QdFile_Open(file, path.c_str(), 0x80000000), 0);
  const int result = SCR_LoadAllScripts(file);
  QdFile_Close(file);
  return result;
}

// It stays nowhere as it runs, where a load puts it too, so the saved script and the loaded one are
// alike (and a script running for weeks never walks into the code).
TEST_F(Scripts, AStartOutsideTheCodeHoldsItsSlotAndNeverRuns) {
  const int32_t slot = SCR_SpawnScript(0x12345678, 0, 0, 0, 0);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(Run(slot), 1);
  EXPECT_NE(S(slot).state, SCRIPT_ENDED);
  for (int i = 0; i < 4; ++i) {
    gClock.mFixedTime += 100;
    SCR_ScriptTick();
  }
  ASSERT_NE(SCR_GetScript(slot), nullptr);
  EXPECT_EQ(S(slot).position, kNowherePosition);
  EXPECT_EQ(S(slot).lastPosition, kNowherePosition);
  const tagSCRIPT running = S(slot);
  ASSERT_EQ(LoadImage(SaveImage()), 0);
  ASSERT_NE(SCR_GetScript(slot), nullptr);
  EXPECT_EQ(std::memcmp(&S(slot), &running, sizeof running), 0);
}

// Drawing leaves the address of the script's picture in its record; the saved record holds none,
// so two runs that play the same park alike save the same bytes, and the rest of the record loads
// back as it was.
TEST_F(Scripts, TheSavedRecordKeepsNoPictureAddress) {
  const int32_t slot = SCR_SpawnScript(At(40), 3, 1, 2, 3);
  Run(slot);
  const uint32_t address = 0xA36E6ED0;
  std::memcpy(reinterpret_cast<uint8_t*>(&S(slot)) + kScriptPictureOffset, &address, 4);
  tagSCRIPT expected = S(slot);
  std::memset(reinterpret_cast<uint8_t*>(&expected) + kScriptPictureOffset, 0, 4);
  const std::vector<uint8_t> image = SaveImage();
  ASSERT_EQ(image.size(), 12u + 4 * 100 + 280);
  EXPECT_EQ(std::memcmp(image.data() + 12 + 4 * 100, &expected, sizeof expected), 0);
  // The record in play keeps it: the save changes nothing there.
  uint32_t kept = 0;
  std::memcpy(&kept, reinterpret_cast<const uint8_t*>(&S(slot)) + kScriptPictureOffset, 4);
  EXPECT_EQ(kept, address);
  SCR_KillScript(slot);
  ASSERT_EQ(LoadImage(image), 0);
  ASSERT_NE(SCR_GetScript(slot), nullptr);
  EXPECT_EQ(std::memcmp(&S(slot), &expected, sizeof expected), 0);
}

TEST_F(Scripts, TheScptModuleRoundTripsAndRefusesBadImages) {
  const int32_t a = SCR_SpawnScript(At(40), 3, 1, 2, 3);
  const int32_t b = SCR_SpawnScript(At(63), 4, 0, 0, 0);
  Run(a);
  S(b).position = 97;
  S(b).lastPosition = 95;
  const tagSCRIPT before = S(a);
  const std::vector<uint8_t> image = SaveImage();
  ASSERT_EQ(image.size(), 12u + 4 * 100 + 2 * 280);
  EXPECT_EQ(image[0], 0x54);
  EXPECT_EQ(image[3], 0x53);

  SCR_KillScript(a);
  EXPECT_EQ(LoadImage(image), 0);
  ASSERT_NE(SCR_GetScript(a), nullptr);
  EXPECT_EQ(std::memcmp(&S(a), &before, sizeof before), 0);
  EXPECT_EQ(S(b).position, 95);  // resumes at the command taken last
  // and keeps its time: not run at it, run once it has passed.
  gClock.mFixedTime = before.nextRunTime;
  SCR_ScriptTick();
  EXPECT_EQ(S(a).nextRunTime, before.nextRunTime);
  gClock.mFixedTime = before.nextRunTime + 1;
  SCR_ScriptTick();
  EXPECT_EQ(S(a).nextRunTime, before.nextRunTime + 1 + before.serviceInterval);

  std::vector<uint8_t> wrong = image;
  wrong[0] ^= 1;
  EXPECT_EQ(LoadImage(wrong), 1);
  EXPECT_EQ(gScriptTableSize, 100);
  EXPECT_EQ(SCR_GetScript(a), nullptr);

  // A record with a broken stack index fails the whole load; a huge slot count is refused.
  std::vector<uint8_t> broken = image;
  broken[12 + 400 + 28] = 99;
  EXPECT_EQ(LoadImage(broken), 1);
  EXPECT_EQ(SCR_GetScript(a), nullptr);
  std::vector<uint8_t> huge = image;
  huge[8] = huge[9] = huge[10] = 0xFF;
  huge[11] = 0x0F;
  EXPECT_EQ(LoadImage(huge), 1);
  EXPECT_EQ(gScriptTableSize, 100);
}

}  // namespace
