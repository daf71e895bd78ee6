// Helpers of the container reader tests: packing tools run in a folder, files written, members read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets::test {

// Runs an installed packing tool (scripts/setup.sh installs it) with folder as its working folder.
// Fails the test with the tool's output when it is missing or exits with an error.
void RunTool(const std::string& tool, const std::filesystem::path& folder, const std::vector<std::string>& args);

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string Bytes(const std::vector<uint8_t>& bytes);
// Deterministic bytes that deflate compresses only a little.
std::string Noise(size_t n, uint32_t seed);

const Entry* Find(const Source& source, const std::string& path, EntryKind kind = EntryKind::Data);
std::vector<std::string> Paths(const Source& source);

// The whole member, read in pieces of chunk bytes; false with the message on a failed read.
bool ReadMember(Source& source, const Entry& entry, std::string& out, std::string& error, size_t chunk = 65536);

}  // namespace kvl::assets::test
