#include "game/online/pointer_words.h"

#include <map>

namespace {

// Words are handed out in turn and never reused, so a stale word can never name a newer object.
struct WordTable {
  std::map<uint32_t, void*> pointers;
  std::map<const void*, uint32_t> words;
  uint32_t next = 1;
};

WordTable& Table() {
  static WordTable* table = new WordTable;  // kept until exit: records may still hold words
  return *table;
}

}  // namespace

uint32_t PointerWord(const void* p) {
  if (!p) return 0;
  WordTable& t = Table();
  const auto known = t.words.find(p);
  if (known != t.words.end()) return known->second;
  while (t.next == 0 || t.pointers.count(t.next)) ++t.next;
  const uint32_t word = t.next++;
  t.words.emplace(p, word);
  t.pointers.emplace(word, const_cast<void*>(p));
  return word;
}

uint32_t KeepPointerWord(const void* p) { return PointerWord(p); }

void* WordPointer(uint32_t word) {
  if (word == 0) return nullptr;
  WordTable& t = Table();
  const auto found = t.pointers.find(word);
  return found == t.pointers.end() ? nullptr : found->second;
}
