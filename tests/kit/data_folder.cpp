// The launcher data folder: the edition is made ready by the real importer, from a disc folder
// that holds only the kit's sentinel file.
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "launcher/ui/import_backend.h"
#include "tests/kit/game_data.h"

namespace kvl::kit {

void GameData::WriteDataFolder(const std::filesystem::path& dir, Edition edition) const {
  namespace fs = std::filesystem;
  const fs::path disc = dir / "kit-disc";
  // The disc goes whatever happens, so a failed write leaves no stray source in the data folder.
  struct RemoveDisc {
    fs::path path;
    ~RemoveDisc() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removeDisc{disc};
  std::error_code error;
  fs::create_directories(disc / "data", error);
  if (error) throw std::runtime_error("kit: cannot make " + disc.string() + ": " + error.message());
  {
    std::ofstream sentinel(disc / "data" / "kit.txt", std::ios::binary);
    sentinel << SentinelText(edition);
    if (!sentinel.flush()) throw std::runtime_error("kit: cannot write the sentinel in " + disc.string());
  }

  ui::ImporterBackend backend(dir.string());
  std::string message;
  if (!backend.Open(message)) throw std::runtime_error("kit: the importer does not open " + dir.string() + ": " + message);
  if (!backend.Start({disc.string()}, message)) throw std::runtime_error("kit: the import does not start: " + message);
  const ui::ImportReport report = backend.Wait();
  if (!report.errors.empty()) throw std::runtime_error("kit: the import failed: " + report.errors.front());
  if (!backend.Status(edition).unlocked)
    throw std::runtime_error(std::string("kit: the ") + assets::EditionName(edition) +
                             " edition is not ready (is kvl_test_kit_manifest linked?)");

  WriteGameFolder(backend.importer->GameFolder(edition));
}

}  // namespace kvl::kit
