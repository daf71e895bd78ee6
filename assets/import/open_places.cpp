/*
 * Build gives each different content a number, then adds every empty accepted record to the counts
 * by size and by content. Filled takes a record out again through the same BySize walk, so it
 * subtracts exactly what Build added, as long as the manifest and content_ stay unchanged in
 * between. The lookups only read these tables. Nothing here locks, so calls from several threads
 * need a lock of the caller's.
 */
#include "assets/import/open_places.h"

#include <algorithm>

namespace kvl::assets {
namespace {

bool NeedsPath(const ManifestRecord& record, uint64_t size) {
  return size == 0 || (record.flags & kRecordFinderInfo) != 0;
}

// NeedingPath returns a reference, so the empty answer must outlive the call.
const std::vector<uint32_t> kNone;

}  // namespace

// A record with two different contents of 100 bytes and one of 200 is visited twice, as (100, two
// contents) and (200, one content), so it is one place in each size. The contents vector is reused
// between visits, so visit must not keep a reference to it.
void OpenPlaces::BySize(const ManifestRecord& record, const std::vector<uint32_t>& content,
                        const std::function<void(uint64_t, const std::vector<uint32_t>&)>& visit) {
  std::vector<uint64_t> sizes;
  for (unsigned h = 0; h < record.hashCount; ++h) {
    const uint64_t size = RecordHash(record, h).size;
    if (!NeedsPath(record, size) && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
  }
  std::vector<uint32_t> contents;
  for (const uint64_t size : sizes) {
    contents.clear();
    for (unsigned h = 0; h < record.hashCount; ++h) {
      if (RecordHash(record, h).size != size) continue;
      const uint32_t c = content[record.firstHash + h];
      if (std::find(contents.begin(), contents.end(), c) == contents.end()) contents.push_back(c);
    }
    visit(size, contents);
  }
}

void OpenPlaces::Build(EditionSet accepted, const std::function<bool(uint32_t record)>& empty) {
  const ManifestHash* hashes = ManifestHashes();
  const uint32_t* byHash = ManifestByHash();
  const size_t hashCount = ManifestHashCount();
  // Equal contents lie side by side in the digest order: one number each.
  content_.assign(hashCount, 0);
  uint32_t next = 0;
  for (size_t i = 0; i < hashCount; ++i) {
    const ManifestHash& hash = hashes[byHash[i]];
    if (i > 0) {
      const ManifestHash& before = hashes[byHash[i - 1]];
      // Contents A, A, B in digest order get 0, 0, 1. next ends as the highest number, hence next
      // + 1 counters below.
      if (!(before.digest == hash.digest && before.size == hash.size)) ++next;
    }
    content_[byHash[i]] = next;
  }
  openByContent_.assign(hashCount == 0 ? 0 : next + 1, 0);
  const ManifestRecord* records = ManifestRecords();
  const auto count = static_cast<uint32_t>(ManifestRecordCount());
  counted_.assign(count, 0);
  bySize_.clear();
  needingPath_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const ManifestRecord& record = records[i];
    if ((record.editions & accepted) == 0) continue;
    for (unsigned h = 0; h < record.hashCount; ++h) {
      const uint64_t size = RecordHash(record, h).size;
      if (!NeedsPath(record, size)) continue;
      std::vector<uint32_t>& list = needingPath_[size];
      // Records come in rising order, so looking at the last entry is enough to keep out a second
      // hash of the same size. This list is filled before the empty test and Filled never shortens
      // it, so it also holds records that already have their file.
      if (list.empty() || list.back() != i) list.push_back(i);
    }
    if (!empty(i)) continue;
    bool any = false;
    BySize(record, content_, [&](uint64_t size, const std::vector<uint32_t>& contents) {
      Count& sized = bySize_[size];
      ++sized.places;
      for (const uint32_t c : contents) {
        // Two empty places that accept the same content make places 2 but contents 1, because only
        // the step from 0 counts a new content.
        if (openByContent_[c]++ == 0) ++sized.contents;
      }
      any = true;
    });
    counted_[i] = any ? 1 : 0;
  }
}

void OpenPlaces::Filled(uint32_t record) {
  // Clearing the flag makes a second call for the same record do nothing; otherwise the unsigned
  // counts would wrap below zero.
  if (record >= counted_.size() || counted_[record] == 0) return;
  counted_[record] = 0;
  BySize(ManifestRecords()[record], content_, [&](uint64_t size, const std::vector<uint32_t>& contents) {
    Count& sized = bySize_[size];
    --sized.places;
    for (const uint32_t c : contents) {
      if (--openByContent_[c] == 0) --sized.contents;
    }
  });
}

OpenPlaces::Count OpenPlaces::ByContent(uint64_t size) const {
  const auto found = bySize_.find(size);
  return found == bySize_.end() ? Count{} : found->second;
}

const std::vector<uint32_t>& OpenPlaces::NeedingPath(uint64_t size) const {
  const auto found = needingPath_.find(size);
  return found == needingPath_.end() ? kNone : found->second;
}

}  // namespace kvl::assets
