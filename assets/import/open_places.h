// The places of one import that a file's content alone fills (every manifest record of an accepted
// edition whose content is not an empty file and that is no Finder information) and that are still
// empty, counted by size and by content. Built once when an import starts installing and kept as
// places fill, so asking how many different contents of one size could still fill a place costs as
// little for the thousandth file of that size as for the first. Records that also need the file's
// path (empty files, Finder information) are listed by size for the caller to look at one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "assets/files/manifest.h"

namespace kvl::assets {

class OpenPlaces {
 public:
  struct Count {
    size_t places = 0;    // empty records of the size
    size_t contents = 0;  // different contents of the size that they accept
  };

  // empty(record): whether some accepted edition of the record still lacks its file.
  void Build(EditionSet accepted, const std::function<bool(uint32_t record)>& empty);
  // The record's file is now in every accepted edition: its places and contents no longer count.
  void Filled(uint32_t record);

  Count ByContent(uint64_t size) const;
  // The records of this size that a file only fills when its path fits too.
  const std::vector<uint32_t>& NeedingPath(uint64_t size) const;
  // Whether some record counted in ByContent still accepts the content of this manifest hash.
  bool ContentOpen(uint32_t hash) const { return hash < content_.size() && openByContent_[content_[hash]] > 0; }
  // The same number for every hash of one content (size and digest).
  uint32_t ContentOf(uint32_t hash) const { return content_[hash]; }

 private:
  // Calls visit(size, contents) once for each size the record's content-only hashes have, with the
  // different contents of that size.
  static void BySize(const ManifestRecord& record, const std::vector<uint32_t>& content,
                     const std::function<void(uint64_t, const std::vector<uint32_t>&)>& visit);

  std::vector<uint32_t> content_;         // by manifest hash
  std::vector<uint32_t> openByContent_;   // counted empty records accepting each content
  std::vector<uint8_t> counted_;          // by record: counted in bySize_
  std::unordered_map<uint64_t, Count> bySize_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> needingPath_;
};

}  // namespace kvl::assets
