// The ride scripts a PlayStation ride is converted with, started by the game's ride-script engine.
#include <vector>

#include "assets/ps1/ps1_convert.h"
#include "tests/game/rides/rsse_support.h"
#include "tests/kit/ps1_donors.h"

namespace kvl::test {
namespace {

using Ps1RideScript = RsseTest;

TEST_F(Ps1RideScript, ConvertedScriptsStartAndRun) {
  for (const bool seated : {false, true}) {
    const std::vector<uint32_t> code = assets::ps1::riderScript(seated);
    // Every instruction takes as many operands as the engine's table gives it.
    for (size_t i = 0; i < code.size();) {
      ASSERT_GE(code[i], 0x80000000u) << "word " << i;
      const int opcode = static_cast<int>(code[i] - 0x80000000u);
      ASSERT_LT(opcode, kRSSEOpCount);
      i += 1 + static_cast<size_t>(RSSEOpOperands(opcode));
    }
    const std::vector<uint8_t> donor = kit::Ps1DonorScript("Pumpkin", kit::Ps1DonorScriptTrailer("pumpkin"));
    const std::vector<uint8_t> bytes = assets::ps1::script(donor, "Crazy Clown", code);
    const uint32_t id = RSSE_InitScriptFromBytes(bytes.data(), bytes.size(), "Rides:Test:ride.rse", 0, 1);
    ASSERT_NE(id, 0u) << (seated ? "seated" : "unseated");
    Ticks(20);
    EXPECT_NE(RSSE_GetScriptPointer(id), nullptr);
    RSSE_KillScript(id, 0);
  }
}

}  // namespace
}  // namespace kvl::test
