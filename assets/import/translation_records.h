// What the translation import shares with the import run and the language listing: the hook's result,
// one candidate folder of a translation, small helpers and the inventory of an installed translation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "assets/containers/types.h"

namespace kvl::assets {

// What the translation hook did with one source; the run merges it into its report.
struct SupplementResult {
  uint64_t written = 0;
  uint64_t alreadyPresent = 0;
  std::vector<std::string> refusals;  // "Language pack refused: " + reason
  std::vector<std::string> lines;
  std::vector<std::string> notTranslations;
  std::set<std::string> handledEntries;  // entry paths as the source lists them
};

// One folder of a source holding files of a translation; kept in a map by its lower-case path + "/".
struct Candidate {
  std::string root;  // lower-case prefix of the pack; equal roots are parts of one pack
  std::string language;
  std::optional<std::string> dataFolder;
  std::map<std::string, const Entry*> files;  // by lower-case file name; the first listed wins
};

// The installed language's inventory file, beside its files: five lines of its own and a line for
// each file, which this many bytes hold many times over; a larger one is not read.
inline constexpr char kInventoryName[] = ".unofficial";
inline constexpr uint64_t kInventoryByteLimit = 16u << 20;

namespace translation {

constexpr uint64_t kReadLimit = 16u << 20;

// A whole entry of at most 16 MiB.
bool Read(Source& source, const Entry& entry, std::vector<uint8_t>& bytes, std::string& error);
// Some manifest record accepts these bytes, whatever its edition or place.
bool Official(const std::vector<uint8_t>& bytes);
// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names);
// The entry's path after its last '/', as the source writes it.
std::string FileName(const Entry& entry);
// The inventory's file lines (the sixth on), each with its "\n"; empty when it cannot be read or is
// larger than an inventory is.
std::string InventoryFiles(const std::string& path);

}  // namespace translation
}  // namespace kvl::assets
