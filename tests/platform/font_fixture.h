// Host fonts for the font and GDI tests: a few DejaVu faces copied into a temporary folder that the
// scan walks instead of the host's, with HOME and the XDG folders pointed at temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi_text_stb.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {

inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Set up once per program: the scan runs once per process.
class HostFonts : public testing::Environment {
 public:
  explicit HostFonts(std::vector<std::string> files) : files_(std::move(files)) {}
  // Extra files for the scan, written after the copies and before the first scan.
  virtual void AddFiles(const std::filesystem::path& fonts) {}
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    setenv("HOME", (dir_->path() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_->path() / "data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (dir_->path() / "shared").c_str(), 1);
    const std::filesystem::path fonts = dir_->path() / "fonts";
    std::filesystem::create_directories(fonts);
    for (const std::string& f : files_) std::filesystem::copy_file(kDejaVu / f, fonts / f);
    AddFiles(fonts);
    gdi_text::UseFontFoldersForTests({fonts.string()});
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::vector<std::string> files_;
  std::unique_ptr<TempDir> dir_;
};

}  // namespace kvl::test
