// Listing the languages with three installed translations of 10 MB of text each: every call reads
// and hashes their text files again under the importer lock. Against sha256sum of the same files.
// Usage: unofficial_languages_bench [MB per translation]   The data folder is made in TMPDIR (or /tmp)
// and removed afterwards.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/containers/sha256.h"
#include "assets/import/importer.h"
#include "assets/translations/unofficial_language.h"
#include "bench/bench_timing.h"

namespace fs = std::filesystem;

namespace {

// A translation's folder with its inventory: one large table and a small font, in both language folders.
std::vector<fs::path> Translation(const fs::path& lang, const std::string& name, size_t bytes) {
  const fs::path folder = lang / name;
  std::string text(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>("Tekst tlumaczenia "[i % 18] ^ (i >> 20));
  const std::string font = "F4MW font of " + name;
  std::string inventory = "1\n" + name + "\nIts text reads as Polish\ntext, fonts\n4 0\n";
  std::vector<fs::path> files;
  for (const char* language : {"English", "American"}) {
    for (const auto& [file, bytesOf] : {std::pair<std::string, const std::string*>{"uitext.str", &text},
                                        {"arial12.wm4", &font}}) {
      const std::string relative = std::string("data/Language/") + language + "/" + file;
      fs::create_directories((folder / relative).parent_path());
      std::ofstream(folder / relative, std::ios::binary) << *bytesOf;
      inventory += relative + "\t" + std::to_string(bytesOf->size()) + "\t" +
                   kvl::assets::Sha256::Of(bytesOf->data(), bytesOf->size()).Hex() + "\n";
      files.push_back(folder / relative);
    }
  }
  std::ofstream(folder / ".unofficial", std::ios::binary) << inventory;
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path data = fs::path(tmp && *tmp ? tmp : "/tmp") / ("unofficial-languages-bench-" + std::to_string(getpid()));
  const fs::path lang = data / "assets" / "lang";
  std::vector<fs::path> files;
  for (const char* name : {"Unofficial-Polish", "Unofficial-Czech", "Russian"}) {
    for (fs::path& file : Translation(lang, name, megabytes * 1000000)) files.push_back(std::move(file));
  }

  kvl::assets::ImporterConfig config;
  config.dataFolder = data.string();
  kvl::assets::ConfigureUnofficialLanguages(config);
  kvl::assets::Importer importer(std::move(config));
  std::string error;
  if (!importer.Open(error)) {
    std::fprintf(stderr, "cannot open the data folder: %s\n", error.c_str());
    fs::remove_all(data);
    return 1;
  }
  size_t listed = 0;
  const double languages = BestOf(3, [&] {
    listed = 0;
    for (const kvl::assets::LanguageStatus& status : importer.Languages()) listed += status.unofficial ? 1 : 0;
  });
  std::string command = "sha256sum";
  for (const fs::path& file : files) command += " '" + file.string() + "'";
  command += " > /dev/null";
  int status = 0;
  const double tool = BestOf(3, [&] { status = std::system(command.c_str()); });
  fs::remove_all(data);

  // The work happened: all three translations verified and listed, and the tool read every file.
  if (listed != 3 || status != 0) {
    std::fprintf(stderr, "listed %zu of 3 translations; sha256sum exited with %d\n", listed, status);
    return 1;
  }
  const double total = 3 * 2 * megabytes;
  std::printf("Importer::Languages, 3 translations  %8.3f s  %8.1f MB/s\n", languages, total / languages);
  std::printf("sha256sum of the same text files     %8.3f s  %8.1f MB/s\n", tool, total / tool);
  return 0;
}
