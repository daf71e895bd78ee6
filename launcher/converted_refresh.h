// Bringing converted PlayStation rides and sibling-game worlds up to date with their converters.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kvl::launcher {

struct RefreshResult {
  enum class Case { NothingToDo, Current, ConvertedAgain, DiscAskedFor, Failed };
  Case what = Case::NothingToDo;
  int stamp = 1;  // the version read; 1 when not read
  std::string message;  // empty when there is nothing to say
};

// Converts the remembered disc again; false with the reason on failure.
using Converter = std::function<bool(const std::string& discPath, std::string& error)>;

// The SHA-256 of the whole file as lower-case hex; empty when it cannot be read.
std::string Sha256OfFile(const std::string& path);

// Stale against the converter's own version (assets::kPs1ConverterStampVersion), the one its stamp is written with.
bool Ps1RidesStale(const std::string& contentFolder, const std::string& dataFolder);
RefreshResult RefreshPs1Rides(const std::string& contentFolder, const std::string& dataFolder,
                              const std::string& discPath, const std::string& discSha256, const Converter& convert);

// Stale against the current version the caller names; the start-up names the converter's own
// (assets::kConverterVersion), the one its stamp is written with, so the two never drift apart.
bool BkwWorldsStale(const std::string& contentRoot, const std::string& dataFolder, int32_t currentVersion);
RefreshResult RefreshBkwWorlds(const std::string& contentRoot, const std::string& dataFolder,
                               const std::string& sourcePath, const std::string& sourceSha256,
                               const Converter& convert, int32_t currentVersion);

}  // namespace kvl::launcher
