// The script every attraction falls back to, "Data:TestScript:test.rse", written into the scratch
// game folder: sixteen variables and no code, so the game and the tests talk through its variables.
#pragma once

#include <filesystem>
#include <string>

#include "game/rides/rsse.h"
#include "tests/game/scratch_files.h"
#include "tests/kit/rse_files.h"

namespace kvl::test {

// Stops every ride script and starts the engine afresh (between tests).
inline void ResetRideScripts() {
  if (gRSSEState.initialised) RSSE_Close();
  RSSE_Init();
}

inline void PutTestRideScript() {
  std::filesystem::create_directories(ScratchGameFolder() / "Data" / "TestScript");
  const std::vector<uint8_t> bytes = kit::RseFile{}.Bytes();
  PutScratch("Data/TestScript/test.rse", std::string(bytes.begin(), bytes.end()));
}

}  // namespace kvl::test
