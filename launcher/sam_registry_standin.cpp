/*
 * Holds two stores behind one mutex: row tables, copied in and out by file name, and a borrowed
 * array of default texts, of which only the pointer and count are kept. That array must therefore
 * outlive its registration and each pointer handed out from it.
 */
#include "launcher/sam_registry_standin.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>

namespace kvl::assets {

namespace {

std::mutex gLock;
// Built on first use and never freed, so it can still be used while other static objects are
// destroyed.
std::map<std::string, std::vector<SamRow>>& Tables() {
  static auto* tables = new std::map<std::string, std::vector<SamRow>>();
  return *tables;
}
const SamDefault* gDefaults = nullptr;
size_t gDefaultCount = 0;

// Drops everything up to the last slash, backslash or colon and lowers ASCII letters only:
// "data/levels/space/Shops.sam" becomes "shops.sam".
std::string Key(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\:");
  std::string key(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

void SetSamTable(std::string_view fileName, const SamRow* rows, size_t count) {
  std::lock_guard<std::mutex> hold(gLock);
  Tables()[Key(fileName)].assign(rows, rows + count);
}

// An unknown name gives an empty vector.
std::vector<SamRow> SamTableFor(std::string_view fileName) {
  std::lock_guard<std::mutex> hold(gLock);
  const auto it = Tables().find(Key(fileName));
  return it == Tables().end() ? std::vector<SamRow>{} : it->second;
}

void SetSamDefaults(const SamDefault* defaults, size_t count) {
  std::lock_guard<std::mutex> hold(gLock);
  gDefaults = defaults;
  gDefaultCount = count;
}

const SamDefault* SamDefaults() {
  std::lock_guard<std::mutex> hold(gLock);
  return gDefaults;
}

size_t SamDefaultCount() {
  std::lock_guard<std::mutex> hold(gLock);
  return gDefaultCount;
}

// The edition must match exactly, the path in full but in either letter case. The first match
// wins; null when there is none.
const SamDefault* FindSamDefault(std::string_view edition, std::string_view path) {
  std::lock_guard<std::mutex> hold(gLock);
  for (size_t i = 0; i < gDefaultCount; ++i) {
    const std::string_view rowPath(gDefaults[i].path);
    if (gDefaults[i].edition != edition || rowPath.size() != path.size()) continue;
    bool same = true;
    for (size_t k = 0; k < path.size() && same; ++k) same = tolower(rowPath[k]) == tolower(path[k]);
    if (same) return &gDefaults[i];
  }
  return nullptr;
}

}  // namespace kvl::assets
