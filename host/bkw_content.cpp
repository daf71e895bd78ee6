/*
 * Finds a converted set of imported worlds on disk, keeps at most one root folder for the run, and
 * maps paths and names between an imported world and the donor world it borrows from.
 * UseBkwContent decides the root outright; without it, the first query asks the environment once.
 * A set is taken only when all the table's worlds are present. The path and name functions read
 * just the tables, so they work whether or not a root has been chosen.
 */
#include "host/bkw_content.h"

#include <cstdlib>
#include <fstream>

#include "base/mod_flags.h"
#include "host/game_paths.h"
#include "host/language_pack.h"

namespace fs = std::filesystem;

namespace kvl {

namespace {

fs::path gBkwRoot;
bool gBkwForced = false;
// Set by UseBkwContent as well as by Decide, so an explicit choice, even of a folder that was
// refused, keeps the environment from being asked later.
bool gBkwRootAsked = false;

// The converter's first line names its version: digits with blanks around, not all zeros.
bool ValidStamp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return false;
  // The carriage return is let through because a binary read of a CRLF file leaves it at the end
  // of the line.
  if (line.find_first_not_of("0123456789 \t\r") != std::string::npos) return false;
  return line.find_first_of("123456789") != std::string::npos;
}

void LayHookOver() {
  const char* env = std::getenv("KVL_BKW_ROOT");
  if (!env || !*env) return;
  if (FindBkwWorlds(env).size() != kBkwWorlds.size()) return;
  gBkwRoot = env;
  gBkwForced = true;
}

void Decide() {
  if (gBkwRootAsked) return;
  gBkwRootAsked = true;
  LayHookOver();
}

std::string ShortName(const std::string& folder) { return "_" + folder.substr(0, 3); }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Every match of from (case ignored) becomes to, keeping the capitals of the text it replaces.
std::string MapShortName(const std::string& text, const std::string& from, const std::string& to) {
  const std::string lowerText = Lower(text), lowerFrom = Lower(from);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Near the end of text the compare sees fewer characters than from has, and so fails. With
    // from "_ara" and to "_jun", "x_ARA1" becomes "x_JUN1". from must not be empty, or i would
    // stand still.
    if (lowerText.compare(i, lowerFrom.size(), lowerFrom) == 0) {
      for (size_t k = 0; k < to.size(); ++k)
        out += k < from.size() && IsUpper(text[i + k]) ? Upper(to[k]) : to[k];
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> FindBkwWorlds(const fs::path& root) {
  std::vector<std::string> titles;
  if (root.empty()) return titles;
  const fs::path stamp = FindHostPathUnder(root, {"converter.txt"});
  if (stamp.empty() || !ValidStamp(stamp)) return titles;
  std::error_code ec;
  for (const BkwWorld& world : kBkwWorlds) {
    const fs::path folder = FindHostPathUnder(root, {"data", "levels", world.folder});
    if (!folder.empty() && fs::is_directory(folder, ec)) titles.push_back(world.title);
  }
  return titles;
}

bool BkwContentReady(const fs::path& folder) { return FindBkwWorlds(folder).size() == kBkwWorlds.size(); }

size_t UseBkwContent(const fs::path& folder) {
  gBkwRootAsked = true;
  gBkwRoot.clear();
  gBkwForced = false;
  if (!folder.empty()) {
    if (BkwContentReady(folder)) gBkwRoot = folder;
  } else {
    LayHookOver();
  }
  return gBkwRoot.empty() ? 0 : kBkwWorlds.size();
}

fs::path BkwContentRoot() {
  Decide();
  // Repeated on each query, so the flag comes back on if it was cleared since the last one.
  if (gBkwForced) gModBkwWorlds = 1;
  return gBkwRoot;
}

bool BkwContentForced() {
  Decide();
  if (gBkwForced) gModBkwWorlds = 1;
  return gBkwForced;
}

bool BkwDonorParts(const std::vector<std::string>& parts, std::vector<std::string>& donor) {
  if (parts.size() < 3 || Lower(parts[0]) != "data" || Lower(parts[1]) != "levels") return false;
  const std::string worldFolder = Lower(parts[2]);
  const BkwWorld* world = nullptr;
  for (const BkwWorld& w : kBkwWorlds)
    if (worldFolder == w.folder) world = &w;
  if (!world) return false;
  if (parts.size() > 3) {
    const std::string sub = Lower(parts[3]);
    for (const char* own : kBkwOwnFolders)
      if (sub == own) return false;
    // Refuses "easymode.txt" directly under the world, but not "easymode/x", which has five parts.
    if (parts.size() == 4 && sub.substr(0, sub.find('.')) == "easymode") return false;
  }
  // donor is written only from here on, after the last refusal. A path that stops at the world's
  // folder maps to the donor's folder.
  const std::string from = ShortName(world->folder), to = ShortName(world->donor);
  donor = parts;
  donor[2] = world->donor;
  for (size_t i = 3; i < donor.size(); ++i) donor[i] = MapShortName(donor[i], from, to);
  return true;
}

std::string BkwWorldName(const BkwWorld& world, const std::string& name) {
  return MapShortName(name, ShortName(world.donor), ShortName(world.folder));
}

void ForgetBkwContentForTests() {
  gBkwRoot.clear();
  gBkwForced = false;
  gBkwRootAsked = false;
}

}  // namespace kvl
