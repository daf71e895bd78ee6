/*
 * Prepares settings texts as whole strings and returns them, leaving the writing to the caller.
 * Tables are fetched through a cache the caller owns and handed to the statement filter, whose
 * findings go to the log. The umbrella file joins generated shop lines with lines picked out of
 * the copy. A missing table, a missing world file or a refused text ends the conversion, while an
 * absent umbrella source merely adds no lines.
 */
#include "assets/bkw_worlds/bkw_world_sam.h"

namespace kvl::assets {

using namespace bkw;

namespace {

// The copy's statements about umbrellas that the game's umbrella file reads, in the order taken.
const std::vector<std::string> kUmbrellaKeys = {"PeepInfo.UmbrellaModifier", "PeepInfo.DiscardBalloonPctModifier",
                                                "GenericUmbrellaModifiers.", "PersonSpriteUmbrellaModifiers["};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

const std::vector<SamRow>& TableFor(const std::string& name, SamTableCache& cache) {
  const auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  std::vector<SamRow> table = SamTableFor(name);
  // An empty table is refused before it is stored, so a name found in the cache has rows.
  if (table.empty()) Fail("no settings table is registered for " + name);
  return cache.emplace(name, std::move(table)).first->second;
}

std::string FilterWorldSam(const Levels& levels, const std::string& world, const std::string& fileName,
                           const std::vector<SamRow>& table, const BkwSamOptions& options, Log& log) {
  // Only the file name is lower-cased; world must already be spelt as the copy's keys are.
  const Entry* entry = levels.find(world + "/" + Lower(fileName));
  if (entry == nullptr) Fail(world + "/" + fileName + " is missing");
  const std::string text = Text(levels.read(*entry));
  std::string out, error;
  BkwSamReport report;
  if (!FilterBkwSam(table, text, options, out, report, error)) Fail(fileName + ": " + error);
  for (const std::string& note : report.removed) log.dropped.insert(fileName + ": " + note);
  for (const std::string& note : report.unknownIds) log.text << "    id not remapped: " << fileName << ": " << note << "\n";
  return out;
}

// Keys are prefixes, so "GenericUmbrellaModifiers." takes each statement below it. Lines keep the
// order of the text, not of the keys, and counter is added to, not reset.
std::string SamLinesStarting(const std::string& text, const std::vector<std::string>& keys, int32_t& counter) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    const std::string_view content = std::string_view(line).substr(first);
    for (const std::string& key : keys) {
      if (content.substr(0, key.size()) != key) continue;
      out.append(content);
      out += '\n';
      ++counter;
      // A line that begins with several keys is still taken and counted once.
      break;
    }
  }
  return out;
}

std::string BkwCommentSafe(const std::string& key) {
  std::string out = key;
  for (char& c : out) {
    // Where char is signed, byte 233 would read as -23 and be replaced; unsigned, it passes and
    // accented names survive.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

std::string BkwUmbrellasSam(const Levels& levels, const std::vector<UmbrellaShop>& shops, Log& log) {
  std::string text =
      "# BKW Worlds and Rides: the world's umbrella shops and Brackwell's umbrella values, from the player's copy\n";
  // This report line stays open until the count of umbrella values is known, so nothing else may
  // be logged in between.
  log.text << "    BkwUmbrellas.sam: " << shops.size() << (shops.size() == 1 ? " umbrella shop (" : " umbrella shops (");
  bool first = true;
  for (const UmbrellaShop& shop : shops) {
    const std::string key = BkwCommentSafe(shop.key);
    text += "UmbrellaShop\t" + std::to_string(shop.id) + "\t\t# " + key + "\n";
    log.text << (first ? "" : ", ") << key << " " << shop.id;
    first = false;
  }
  int32_t taken = 0;
  // Looked up without a world's name, so each world receives the same umbrella values.
  if (const Entry* standard = levels.find("standard.sam")) {
    text += SamLinesStarting(Text(levels.read(*standard)), kUmbrellaKeys, taken);
  }
  log.text << "), " << taken << " lines of Brackwell's umbrella values\n";
  return text;
}

}  // namespace kvl::assets
