// kvl_kit_write DIR [--edition E]: writes the kit's whole park as a launcher data folder whose
// edition is ready, with one saved local player, so the game can be tried without a disc. Written
// again over a folder that was played, it keeps that player's folder with its saves as it is:
//   kvl_kit_write /tmp/park && kvl_launcher_kit --data /tmp/park --play eur --windowed --resolution 640x480
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "assets/files/manifest.h"
#include "tests/kit/playable_park.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/ui_meshes.h"

namespace {

int Usage(FILE* out) {
  std::fprintf(out,
               "usage: kvl_kit_write DIR [--edition E]\n"
               "Writes the content kit's park as a launcher data folder in DIR, with the edition E\n"
               "(us, eur, us-pc or eur-pc; eur by default) ready to play:\n"
               "  kvl_launcher_kit --data DIR --play E --windowed --resolution 640x480\n");
  return out == stdout ? 0 : 2;
}

// The kit's launcher, built beside this program.
std::string KitLauncherBeside(const char* self) {
  const std::string path = self ? self : "";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "kvl_launcher_kit" : path.substr(0, slash + 1) + "kvl_launcher_kit";
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::string editionName = "eur";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Usage(stdout);
    if (std::strcmp(argv[i], "--edition") == 0) {
      if (i + 1 >= argc) return Usage(stderr);
      editionName = argv[++i];
    } else if (argv[i][0] == '-' || !dir.empty()) {
      std::fprintf(stderr, "kvl_kit_write: unknown argument %s\n", argv[i]);
      return Usage(stderr);
    } else {
      dir = argv[i];
    }
  }
  if (dir.empty()) return Usage(stderr);
  kvl::assets::Edition edition{};
  if (!kvl::assets::EditionFromName(editionName, edition)) {
    std::fprintf(stderr, "kvl_kit_write: no edition %s (us, eur, us-pc or eur-pc)\n", editionName.c_str());
    return 2;
  }
  try {
    // A folder played before holds the player's saves (the parks left and the restart points) and the
    // master save the game rewrote: the kit's game files are written again, the player is kept whole.
    const std::filesystem::path player = kvl::kit::UsersFolder(dir, edition) / kvl::kit::kPlayablePlayer;
    kvl::kit::GameData park = kvl::kit::PlayablePark();
    // A player reads the whole park screen: the frame's every button, box and card has its picture.
    kvl::kit::AddParkFrameMeshes(park);
    // The lobby's login panel: its rows, delete buttons, easy-mode marks and mode buttons.
    kvl::kit::AddLoginPanelMeshes(park);
    // Everything the kit writes as a folder is looked at first: a file standing where one goes is named,
    // and nothing is written, rather than a kit half written or a player that the game cannot list.
    if (const std::string inTheWay = park.InTheWayOfDataFolder(dir, edition, {player}); !inTheWay.empty()) {
      std::fprintf(stderr, "kvl_kit_write: %s: nothing was written (move it away, or write the kit elsewhere)\n",
                   inTheWay.c_str());
      return 1;
    }
    std::error_code ec;
    const bool played = std::filesystem::is_directory(player, ec);
    park.WriteDataFolder(dir, edition);
    if (!played) {
      kvl::kit::PlayablePlayerFolder(dir, edition);
      // The play command a newcomer copies: without --windowed and --resolution the game opens full
      // screen at 4096 x 3072, which software rendering draws slowly. The player reads "Kit" on the
      // login panel; its folder is named after its slot.
      std::printf(
          "kvl_kit_write: the %s edition is ready in %s, with the player Kit (folder %s); play it with\n"
          "  %s --data %s --play %s --windowed --resolution 640x480\n",
          editionName.c_str(), dir.c_str(), kvl::kit::kPlayablePlayer, KitLauncherBeside(argv[0]).c_str(), dir.c_str(),
          editionName.c_str());
    } else {
      size_t saves = 0;
      for (std::filesystem::recursive_directory_iterator it(player, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string extension = it->path().extension().string();
        if (it->is_regular_file(ec) && (extension == ".KVLS" || extension == ".INTS")) ++saves;
      }
      std::printf(
          "kvl_kit_write: the %s edition is ready in %s, with the player Kit kept as the game left it (folder %s,\n"
          "  %zu saves; remove %s for a new player); play it with\n"
          "  %s --data %s --play %s --windowed --resolution 640x480\n",
          editionName.c_str(), dir.c_str(), kvl::kit::kPlayablePlayer, saves, player.c_str(),
          KitLauncherBeside(argv[0]).c_str(), dir.c_str(), editionName.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvl_kit_write: %s\n", e.what());
    return 1;
  }
  return 0;
}
