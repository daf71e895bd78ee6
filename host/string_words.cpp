// String words; see the header.
#include "host/string_words.h"

#include <cstring>
#include <unordered_set>

#include "host/arena.h"

namespace kvl::slots {

namespace {

// The words made here and not yet fully released. Release relies on membership, so a word the
// runtime library made can be read here but is never freed here.
std::unordered_set<uint32_t>& Live() {
  static std::unordered_set<uint32_t> live;
  return live;
}

Record* RecordAt(uint32_t word) { return kvl::ArenaPtr<Record>::At(word); }

uint32_t Make(const void* text, uint32_t length, uint32_t unit) {
  // Both blocks are asked for before either answer is looked at.
  auto* record = static_cast<Record*>(kvl::ArenaAllocZeroed(sizeof(Record)));
  // The sum is done in size_t so the longest length cannot wrap. The extra zeroed unit is the
  // terminator: 5 wide units take (5 + 1) * 2 = 12 bytes.
  auto* units = static_cast<uint8_t*>(kvl::ArenaAllocZeroed((static_cast<size_t>(length) + 1) * unit));
  if (!record || !units) {
    kvl::ArenaFree(record);
    kvl::ArenaFree(units);
    return 0;
  }
  if (length > 0 && text) std::memcpy(units, text, static_cast<size_t>(length) * unit);
  record->length = length;
  record->capacity = length;
  record->shareCount = 1;
  record->text = kvl::ArenaOffset(units);
  record->address = reinterpret_cast<uintptr_t>(units);
  const uint32_t word = kvl::ArenaOffset(record);
  Live().insert(word);
  return word;
}

}  // namespace

uint32_t MakeWide(const char16_t* text, uint32_t length) { return Make(text, length, 2); }
uint32_t MakeNarrow(const char* text, uint32_t length) { return Make(text, length, 1); }

const char16_t* WideText(uint32_t word) {
  const Record* record = RecordAt(word);
  if (!record || !record->address) return kEmptyWide;
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(record->address));
}

const char* NarrowText(uint32_t word) {
  const Record* record = RecordAt(word);
  if (!record || !record->address) return "";
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(record->address));
}

uint32_t Length(uint32_t word) {
  const Record* record = RecordAt(word);
  return record ? record->length : 0;
}

// Only looks the number up and never follows it, so a stale or foreign word can be asked about.
bool IsLive(uint32_t word) { return word && Live().count(word) != 0; }

bool Release(uint32_t* holder) {
  if (!holder || !IsLive(*holder)) return false;
  Record* record = RecordAt(*holder);
  *holder = 0;
  // Other holders still share the text: a count of 3 drops to 2 and the word stays live for them.
  if (record->shareCount > 1) {
    --record->shareCount;
    return true;
  }
  // The word leaves the set before its memory goes back, and the text goes before the record,
  // because the text's offset is read from the record.
  Live().erase(kvl::ArenaOffset(record));
  kvl::ArenaFree(kvl::ArenaPtr<uint8_t>::At(record->text));
  kvl::ArenaFree(record);
  return true;
}

size_t LiveCount() { return Live().size(); }

}  // namespace kvl::slots
