// The swear filter on 255-unit chat lines with 500 bad words and 50 allowed words: lines filtered
// per second, against the chat drain of 19 lines in one 16 ms frame (about 1200 lines a second).
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "game/online/swear_filter.h"

// Fills a filter with random bad and allowed words, builds 200 random chat lines and times 20
// rounds of filtering them all. The generator has a fixed seed, so each run meets the same words
// and lines. At least one line must change, or the check reports that the filter did nothing.
int main() {
  std::mt19937 random(7);
  auto word = [&](int length) {
    std::u16string w;
    for (int i = 0; i < length; ++i) w += static_cast<char16_t>(u'a' + random() % 26);
    return w;
  };
  SwearFilter filter;
  const char16_t modes[3] = {u' ', u'*', u'x'};
  for (int i = 0; i < 500; ++i) {
    std::u16string w = word(3 + static_cast<int>(random() % 5));
    // Word 0 gets a space in front, word 1 an asterisk and word 2 nothing, and so on in threes.
    if (i % 3 != 2) w.insert(w.begin(), modes[i % 3]);
    filter.mBadWords.push_back(w);
  }
  for (int i = 0; i < 50; ++i) filter.mAllowedWords.push_back(word(6 + static_cast<int>(random() % 4)));
  std::vector<std::u16string> lines;
  for (int i = 0; i < 200; ++i) {
    std::u16string line;
    while (line.size() < 255) line += word(2 + static_cast<int>(random() % 8)) + u" ";
    // The last word can run past the end, so the line is cut to exactly 255 units, if need be
    // inside a word.
    line.resize(255);
    lines.push_back(line);
  }
  const int rounds = 20;
  long changed = 0;
  const double seconds = BestOf(5, [&] {
    changed = 0;
    for (int r = 0; r < rounds; ++r)
      for (std::u16string line : lines) {
        // Filter edits its argument, so the loop works on a copy of each line and every round
        // meets the unfiltered text. Both copies are part of the time.
        const std::u16string before = line;
        filter.Filter(line, true);
        changed += line != before;
      }
  });
  BenchCheck(changed > 0, "the filter hid no word in %d lines", rounds * static_cast<int>(lines.size()));
  const double perSecond = rounds * static_cast<double>(lines.size()) / seconds;
  std::printf("swear filter: %.0f lines/s (a frame's chat drain of 19 lines needs %.0f lines/s)\n", perSecond,
              19.0 / 0.016);
  return BenchStatus();
}
