// The way into the kit's park as a player takes it: the lobby offers the jungle island and one saved
// local player; a click on the login panel's first row logs the player in and Return picks the
// island. The runs that use it add kParkLater to the passes of their own input, so each step falls
// where it fell in the park's own time.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/profiles.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {

// The passes of the login click and of the island's Return on a 31 ms fixed clock (the login panel
// takes clicks once it has faded in), and how many passes later than its first pass the park comes
// up than it would were it the program's first screen: the lobby's flight to the island between.
// The way in is as long as a whole number of the runs' dump strides (2, 3, 4, 6), so the frames a
// run dumps every few passes fall on the park's same passes.
constexpr int kLogInPass = 24, kPickIslandPass = 26;
constexpr int kParkLater = 96;

// The jungle island in the lobby, free to enter.
inline void AddJungleIsland(kvl::kit::GameData& kit) {
  kvl::kit::ThemeDescriptor jungle;
  jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
  kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
  kvl::kit::GlobalParkValues free;
  kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
}

// One run's data folder, written afresh: the kit's files with the jungle island, and the saved
// player's whole folder, the login panel's first row. A run leaves its park's autosave, its master
// save and its log behind; the next run starts from none of them, so equal runs give equal bytes.
inline std::filesystem::path FreshDataFolder(kvl::kit::GameData kit, const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  AddJungleIsland(kit);
  kit.WriteDataFolder(folder, kvl::kit::Edition::Eur);
  kvl::kit::WritePlayerProfile(kvl::kit::UsersFolder(folder, kvl::kit::Edition::Eur), kvl::kit::PlayerProfile{});
  return folder;
}

// The login click and the island's Return.
inline std::vector<std::string> IntoThePark() {
  return {"--click", "415,37@" + std::to_string(kLogInPass), "--key", "return@" + std::to_string(kPickIslandPass)};
}

// A pass of a run's own input, moved past the way in.
inline std::string At(int pass) { return "@" + std::to_string(pass + kParkLater); }
// A span of passes "@N-M" of a run's own input, moved past the way in.
inline std::string During(int from, int to) { return At(from) + "-" + std::to_string(to + kParkLater); }

// The park's pass each dumped frame was taken on, from the log's "dumped frame-NNNN.bmp ... (pass
// P)": the way in through the lobby taken off, so the lobby's frames come out negative.
inline std::vector<int> ParkPassesOfDumps(const std::string& log) {
  std::vector<int> passes;
  const std::string head = "dumped frame-";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t pass = log.find("(pass ", at);
    if (pass == std::string::npos) break;
    passes.push_back(std::atoi(log.c_str() + pass + 6) - kParkLater);
  }
  return passes;
}

// Two runs' dumped frames, byte for byte, one pair in memory at a time; a difference names the
// first frame that differs rather than printing pictures.
inline testing::AssertionResult SameFrames(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::vector<std::filesystem::path> first = DumpedFrames(a), second = DumpedFrames(b);
  if (first.size() != second.size())
    return testing::AssertionFailure() << first.size() << " frames in " << a << ", " << second.size() << " in " << b;
  for (size_t i = 0; i < first.size(); ++i)
    if (ReadFile(first[i]) != ReadFile(second[i]))
      return testing::AssertionFailure() << first[i] << " differs from " << second[i];
  return testing::AssertionSuccess() << first.size() << " equal frames";
}

}  // namespace kvl::test
