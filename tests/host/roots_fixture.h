// A temporary tree of lookup roots (user folder, game folder, asset packs) set into the run's
// settings for one test, and put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/config.h"
#include "host/code_pages.h"
#include "host/game_paths.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {

class RootsTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = config();
    std::filesystem::create_directories(user());
    std::filesystem::create_directories(game());
    config().userFolder = user();
    config().gameFolder = game();
    PackDirs().clear();
    SetGameCodePage(0);
  }
  void TearDown() override {
    config() = saved_;
    PackDirs().clear();
    SetGameCodePage(0);
  }

  std::filesystem::path user() const { return dir_ / "user"; }
  std::filesystem::path game() const { return dir_ / "game"; }
  std::filesystem::path pack(int n) const { return dir_ / ("pack" + std::to_string(n)); }
  const std::filesystem::path& top() const { return dir_.path(); }

  // Writes a file (and its folders) under a host folder.
  static std::filesystem::path Put(const std::filesystem::path& root, const std::string& relative,
                                   const std::string& content = "x") {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

 private:
  TempDir dir_;
  Config saved_;
};

}  // namespace kvl::test
