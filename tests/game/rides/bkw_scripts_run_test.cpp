// The ride scripts converted features and litter bins get, started and run by the game's ride-script
// engine.
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_scripts.h"
#include "tests/game/rides/rsse_support.h"
#include "tests/kit/rse_files.h"

namespace kvl::test {
namespace {

using BkwScriptRun = RsseTest;

// Every instruction takes as many operands as the engine's table gives it.
void ExpectWholeInstructions(const std::vector<uint8_t>& script) {
  const auto word = [&](size_t at) {
    return script[at] | (script[at + 1] << 8) | (script[at + 2] << 16) | (uint32_t{script[at + 3]} << 24);
  };
  const size_t n = word(48);
  for (size_t i = 0; i < n;) {
    const uint32_t w = word(52 + 4 * i);
    ASSERT_GE(w, 0x80000000u) << "word " << i;
    const int opcode = static_cast<int>(w - 0x80000000u);
    ASSERT_LT(opcode, kRSSEOpCount);
    i += 1 + static_cast<size_t>(RSSEOpOperands(opcode));
    ASSERT_LE(i, n);
  }
}

uint32_t StartBytes(const std::vector<uint8_t>& bytes) {
  const uint32_t id = RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "Features:Bin:Bin.RSE", 0, 1);
  if (RSSE_SCRIPT* s = RSSE_GetScriptPointer(id)) s->turbo = 1;
  return id;
}

TEST_F(BkwScriptRun, BuildAnimationScriptIdles) {
  const std::vector<uint8_t> bytes = assets::BuildAnimationScript("Fountain");
  ExpectWholeInstructions(bytes);
  const uint32_t id = StartBytes(bytes);
  ASSERT_NE(id, 0u);
  Ticks(20);
  EXPECT_NE(S(id), nullptr);
  RSSE_KillScript(id, 0);
}

TEST_F(BkwScriptRun, LitterBinStartsItsFliesOnceFullAndStopsThemWhenEmptied) {
  // The sibling game's bin starts a sound effect tagged 2 (code 40).
  kit::RseFile old;
  old.code = {0x80000006, 0x80000008, 5, 0, 40, 2, 0x80000006};
  std::vector<assets::BkwWadMember> files = {{"bin.rse", old.Bytes()}};
  ASSERT_TRUE(assets::GiveLitterBinScript(files, "Bin"));
  ExpectWholeInstructions(files.back().bytes);
  const uint32_t id = StartBytes(files.back().bytes);
  ASSERT_NE(id, 0u);
  auto events = [&] { return sound_.audio.Calls(Call::Event).size(); };

  Ticks(8);
  now_ += 1000;  // the build animation has played
  Ticks(8);
  RSSE_Setvar(S(id), 11, 5);
  RSSE_Setvar(S(id), 0, 2);
  Ticks(8);
  EXPECT_EQ(Var(id, 4), 2);
  EXPECT_EQ(Var(id, 0), 0);
  EXPECT_EQ(Var(id, 14), 0);
  EXPECT_EQ(events(), 0u);

  RSSE_Setvar(S(id), 0, 3);
  Ticks(8);
  EXPECT_EQ(Var(id, 14), 1);
  ASSERT_EQ(events(), 1u);
  EXPECT_EQ(sound_.audio.Calls(Call::Event)[0].code, 40u);
  RSSE_Setvar(S(id), 0, 1);
  Ticks(8);
  EXPECT_EQ(events(), 1u);  // started once only

  RSSE_Setvar(S(id), 1, 1);
  Ticks(8);
  EXPECT_EQ(Var(id, 1), 0);
  EXPECT_EQ(Var(id, 4), 0);
  EXPECT_EQ(Var(id, 14), 0);
  EXPECT_FALSE(sound_.audio.Calls(Call::Stop).empty());
  RSSE_KillScript(id, 0);
}

}  // namespace
}  // namespace kvl::test
