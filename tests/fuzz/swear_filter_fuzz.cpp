// A word list through SwearFilter::LoadWordList and a line through Filter. The first byte splits
// the input: the line to filter (units of two bytes) comes first, the word list after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/online/swear_filter.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const size_t split = std::min<size_t>(size - 1, data[0] * 2u);
  std::u16string line;
  for (size_t i = 1; i + 1 < 1 + split; i += 2) line += static_cast<char16_t>(data[i] | data[i + 1] << 8);
  for (char16_t& c : line)
    if (c == 0) c = u' ';
  const std::string path = kvl::fuzz::WriteScratchFile("swears.txt", data + 1 + split, size - 1 - split);
  SwearFilter filter;
  if (!SwearFilter::LoadWordList(path.c_str(), filter.mBadWords, true)) abort();
  for (const std::u16string& word : filter.mBadWords)
    if (word.size() > 127) abort();
  filter.mAllowedWords.push_back(u"ok");
  const std::u16string before = line;
  std::u16string masked = line;
  const bool found = filter.Filter(masked, true);
  if (masked.size() != before.size()) abort();
  if (!found && masked != before) abort();
  if (filter.Filter(line, false) != found || line != before) abort();
  return 0;
}
