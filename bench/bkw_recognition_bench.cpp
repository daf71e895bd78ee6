// Recognising the sibling game runs for every source of every import, so it must cost little beside
// the importer's own walk: a zip of 50,000 small members holding no copy, with one nested archive,
// recognised (RecogniseBkwPath, which also searches the nested archive) against an import of the
// same zip. Each figure is the best of three runs. The zip is made in TMPDIR (or /tmp) and removed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/import/importer.h"
#include "bench/bench_timing.h"
#include "tests/kit/bkw_copy.h"

int main() {
  namespace fs = std::filesystem;
  using namespace kvl;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("bkw_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);

  constexpr int kMembers = 50000;
  std::vector<kit::BkwCopyFile> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back({"Game/Data/levels/world" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".dat",
                       "member " + std::to_string(i)});
  }
  // The nested archive holds a partial copy of nothing usable, large enough to be opened.
  members.push_back({"extras/more.zip", kit::BkwCopy().File("notes/readme.txt", std::string(4096, 'r')).Zip()});
  kit::WriteFiles(folder, {{"drop.zip", kit::StoredZip(members)}});
  const std::string drop = (folder / "drop.zip").string();

  int result = -1;
  std::string message;
  const double recognise = BestOf(3, [&] {
    assets::BkwDisc disc;
    result = assets::RecogniseBkwPath(drop, assets::SniffOptions{}, disc, message);
  });

  uint64_t lookedAt = 0;
  int run = 0;
  const double walk = BestOf(3, [&] {
    assets::ImporterConfig config;
    config.dataFolder = (folder / ("data" + std::to_string(run++))).string();
    assets::Importer importer(std::move(config));
    std::string error;
    if (!importer.Open(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    lookedAt = importer.Import({drop}).filesLookedAt;
  });
  fs::remove_all(folder);

  if (result != 0 || lookedAt < kMembers) {
    std::fprintf(stderr, "the work did not happen: result %d (%s), %llu files looked at\n", result, message.c_str(),
                 static_cast<unsigned long long>(lookedAt));
    return 1;
  }
  std::printf("recognition over %d entries %8.3f s\n", kMembers + 1, recognise);
  std::printf("importer's walk of the same %8.3f s (%llu files looked at)\n", walk,
              static_cast<unsigned long long>(lookedAt));
  std::printf("recognition / walk %8.3f\n", recognise / walk);
  return 0;
}
