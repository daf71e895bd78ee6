// A level's balance load: the main balance file and 330 item files read with CBalanceTable::Load,
// within one lookup listing scope as a theme's load and without one, beside the importer's read
// check of the same texts. Best of three runs.
// Usage: balance_bench. The files are made in a temporary folder and removed afterwards. The item
// files are texts of the main table until the ride table is built.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/formats/sam_check.h"
#include "base/config.h"
#include "bench/bench_timing.h"
#include "game/shell/shell_balance.h"
#include "host/game_paths.h"

namespace {

constexpr int kItemFiles = 330;

template <typename F>
double Best(F run) {
  return BestOf(3, run);
}

// Every value of a description, each row of a table on a line of its own, within its range.
std::string TextOf(const BalanceDescription* rows, int firstBlocks) {
  std::string text = "# made by the benchmark\n";
  int blocks = 0;
  for (int start = 0; rows[start].kind != BALANCE_END && blocks < firstBlocks; ++blocks) {
    int end = start + 1;
    while (rows[end].kind > BALANCE_TABLE_END) ++end;
    const BalanceDescription& close = rows[end];
    const int count = close.kind == BALANCE_TABLE_END ? close.count : 1;
    for (int r = 0; r < count; ++r)
      for (int f = start + 1; f < end; ++f) {
        const BalanceDescription& d = rows[f];
        text += close.name;
        if (close.kind == BALANCE_TABLE_END) text += "[" + std::to_string(r) + "]";
        text += std::string(".") + d.name + "\t";
        if (d.kind == BALANCE_STRING)
          text += "\"name" + std::to_string(r) + "\"";
        else if (d.kind == BALANCE_INT_RANGE)
          text += std::to_string(d.minimum);
        else if (d.kind >= BALANCE_FLOAT)
          text += std::to_string(d.kind == BALANCE_FLOAT_RANGE ? d.lowest : 1.5f);
        else
          text += std::to_string(r + 1);
        text += "\t\tremark\n";
      }
    start = end + 1;
  }
  return text;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("kvl-balance-bench-" + std::to_string(getpid()));
  fs::create_directories(folder / "data");
  kvl::config().gameFolder = folder;
  const std::string mainText = TextOf(gMainBalanceDescriptions, 1000);
  const std::string itemText = TextOf(gMainBalanceDescriptions, 3);
  std::ofstream(folder / "data" / "Standard.sam") << mainText;
  for (int i = 0; i < kItemFiles; ++i) std::ofstream(folder / "data" / ("item" + std::to_string(i) + ".sam")) << itemText;

  int failures = 0;
  auto loadAll = [&] {
    failures += gMainBalance.Load("data:Standard.sam", LOAD_REPLACE) != 1;
    for (int i = 0; i < kItemFiles; ++i)
      failures += gMainBalance.Load(("data:item" + std::to_string(i) + ".sam").c_str(), LOAD_OVERLAY) != 1;
  };
  // A theme's load looks its files up within one listing scope.
  const double load = Best([&] {
    const kvl::ListingScope listings;
    loadAll();
  });
  const double unscoped = Best(loadAll);
  const double parse = Best([&] {
    std::vector<char> buffer;
    auto parseText = [&](const std::string& text, LoadMode mode) {
      buffer.assign(text.begin(), text.end());
      buffer.push_back('\0');
      failures += gMainBalance.Parse("bench", buffer.data(), mode) != 1;
    };
    parseText(mainText, LOAD_REPLACE);
    for (int i = 0; i < kItemFiles; ++i) parseText(itemText, LOAD_OVERLAY);
  });
  const std::vector<kvl::assets::SamRow> rows(gMainBalanceDescriptions, gMainBalanceDescriptions + 284);
  const double check = Best([&] {
    failures += kvl::assets::SamUnreadableLine(rows, mainText) != 0;
    for (int i = 0; i < kItemFiles; ++i) failures += kvl::assets::SamUnreadableLine(rows, itemText) != 0;
  });
  const double bytes = static_cast<double>(mainText.size() + kItemFiles * itemText.size());
  printf("balance load: main %zu bytes + %d files of %zu bytes\n", mainText.size(), kItemFiles, itemText.size());
  printf("  CBalanceTable::Load    %8.2f ms  %7.1f MB/s\n", load * 1000, bytes / load / 1e6);
  printf("    without a scope      %8.2f ms  %7.1f MB/s\n", unscoped * 1000, bytes / unscoped / 1e6);
  printf("  CBalanceTable::Parse   %8.2f ms  %7.1f MB/s (the texts in memory)\n", parse * 1000, bytes / parse / 1e6);
  printf("  SamUnreadableLine      %8.2f ms  %7.1f MB/s\n", check * 1000, bytes / check / 1e6);
  fs::remove_all(folder);
  if (failures) printf("failures: %d\n", failures);
  return failures ? 1 : 0;
}
