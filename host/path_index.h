// Paths of laid content by key, for lookups that every game file the game opens goes through: built
// once when the content is laid, and turning most keys away by their length before any hashing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvl::content {

class PathIndex {
 public:
  void Clear() {
    paths_.clear();
    lengths_.clear();
  }
  // The first path laid under a key keeps it.
  void Add(std::string key, std::filesystem::path path) {
    if (lengths_.size() <= key.size()) lengths_.resize(key.size() + 1, false);
    lengths_[key.size()] = true;
    paths_.emplace(std::move(key), std::move(path));
  }
  bool Empty() const { return paths_.empty(); }
  // Whether `length` is past every key's, so that a prefix growing from here finds nothing more.
  bool PastEveryKey(size_t length) const { return length >= lengths_.size(); }
  // The path laid under `key`, or null.
  const std::filesystem::path* Find(const std::string& key) const {
    if (PastEveryKey(key.size()) || !lengths_[key.size()]) return nullptr;
    const auto found = paths_.find(key);
    return found == paths_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, std::filesystem::path> paths_;
  std::vector<bool> lengths_;
};

}  // namespace kvl::content
