/*
 * Lays out a converted root on disk: a stamp file, then a rides folder with one settings file for
 * each world.
 */
#include "tests/kit/bkw_content_root.h"

#include <fstream>

namespace kvl::kit {

void WriteBkwContentRoot(const std::filesystem::path& root, const KitBkwRoot& content) {
  // The root must exist before the stamp is opened, since a file stream creates no folders.
  std::filesystem::create_directories(root);
  if (!content.stamp.empty()) std::ofstream(root / "converter.txt", std::ios::binary) << content.stamp;
  for (const std::string& world : content.worlds) {
    const std::filesystem::path rides = root / "data" / "levels" / world / "rides";
    std::filesystem::create_directories(rides);
    std::ofstream(rides / (world + "_ride.sam"), std::ios::binary) << "info.name \"" << world << " ride\"\n";
  }
}

}  // namespace kvl::kit
