// A memory stream for saved records: write one, take its bytes, read them (or damaged ones) back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "studio/FileSystem.h"

namespace kvl::test {

class StreamTest : public testing::Test {
 protected:
  // "wb" starts an empty stream; "rb" one holding the last bytes.
  void* Open(const char* mode) {
    file_ = std::make_unique<wml::FileSystem::CMemFile>();
    file_->Open(4096);
    writing_ = mode[0] == 'w';
    if (!writing_) {
      file_->Write(saved_.data(), static_cast<uint32_t>(saved_.size()));
      file_->Seek(0, 0);
    }
    return file_.get();
  }
  // The bytes written since Open("wb"), kept for the next read.
  const std::string& Close() {
    if (writing_) {
      saved_.assign(static_cast<size_t>(file_->GetSize()), '\0');
      file_->Seek(0, 0);
      file_->Read(saved_.data(), static_cast<uint32_t>(saved_.size()));
    }
    file_.reset();
    return saved_;
  }
  void Write(const std::string& bytes) { saved_ = bytes; }

  std::unique_ptr<wml::FileSystem::CMemFile> file_;
  std::string saved_;
  bool writing_ = false;
};

}  // namespace kvl::test
