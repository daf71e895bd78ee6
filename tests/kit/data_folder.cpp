// The launcher data folder: the edition is made ready by the real importer, from a disc folder
// that holds only the kit's sentinel file.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "tests/kit/game_data.h"

namespace kvl::kit {

namespace {

// What stands at PATH when it is not what the writer needs there (a folder, or a file when folder is
// false): "a file", "a folder", "a link that leads nowhere"...; empty when nothing is there yet or
// what is there will do.
std::string WhatStandsInTheWay(const std::filesystem::path& path, bool folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(path, ec);
  // Nothing there, or a folder above it that is not one, which was named first.
  if (ec || !fs::exists(own)) return {};
  const fs::file_status target = fs::status(path, ec);
  if (ec || !fs::exists(target)) return "a link that leads nowhere";
  const bool link = fs::is_symlink(own);
  switch (target.type()) {
    case fs::file_type::directory:
      return folder ? std::string() : link ? "a link to a folder" : "a folder";
    case fs::file_type::regular:
      return !folder ? std::string() : link ? "a link to a file" : "a file";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "neither a file nor a folder";
  }
}

}  // namespace

std::string GameData::InTheWayOfDataFolder(const std::filesystem::path& dir, Edition edition,
                                           const std::vector<std::filesystem::path>& folders) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::absolute(dir, ec).lexically_normal();
  if (ec) return {};
  assets::ImporterConfig where;
  where.dataFolder = root.string();
  const fs::path game = assets::Importer(where).GameFolder(edition);
  // Every folder from the file system's root down to each folder written, shallow ones first, so that
  // a file standing where a folder goes is named rather than the paths beneath it.
  std::set<fs::path> needed;
  auto chain = [&needed](const fs::path& path) {
    fs::path at;
    for (const fs::path& part : fs::absolute(path).lexically_normal()) {
      at /= part;
      needed.insert(at);
    }
  };
  for (const fs::path& folder : {root / "kit-disc" / "data", root / "assets" / ".staging", game}) chain(folder);
  for (const fs::path& folder : folders) chain(folder);
  const std::map<std::string, std::string> files = Files();
  for (const std::string& folder : Folders()) chain(game / folder);
  for (const auto& [path, bytes] : files) chain((game / path).parent_path());
  std::vector<fs::path> inOrder(needed.begin(), needed.end());
  std::stable_sort(inOrder.begin(), inOrder.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) < std::distance(b.begin(), b.end());
  });
  for (const fs::path& folder : inOrder) {
    if (const std::string what = WhatStandsInTheWay(folder, true); !what.empty())
      return folder.string() + " is " + what + ", where the kit writes a folder";
  }
  std::vector<fs::path> written = {root / "launcher.ini", root / "assets" / "verified.tsv"};
  for (const auto& [path, bytes] : files) written.push_back(game / path);
  for (const fs::path& file : written) {
    if (const std::string what = WhatStandsInTheWay(file, false); !what.empty())
      return file.string() + " is " + what + ", where the kit writes a file";
  }
  return {};
}

void GameData::WriteDataFolder(const std::filesystem::path& dir, Edition edition) const {
  namespace fs = std::filesystem;
  // Nothing is written when any of it could not be: a half-written folder is worse than none.
  if (const std::string inTheWay = InTheWayOfDataFolder(dir, edition); !inTheWay.empty())
    throw std::runtime_error("kit: " + inTheWay + "; nothing was written");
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
