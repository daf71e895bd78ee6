// The chat client's drain as a frame meets it: 1,000 queued records, half moves of other players and
// half lines said, each line about 120 characters of words, with the kit's chat texts loaded (so every
// line is formatted as "<name> says: <line>") and the swear filter on with 500 bad words of every
// mode. One drain holds 500 lines; its best time of 20 is set against the 2 ms a frame can give the
// chat, and the bench fails above it. KVL_BENCH_NO_FILTER=1 leaves the filter off, to show its share.
// The bench checks its own work: every line is shown in full, the lines the filter masks are those
// a separate filter finds a bad word in, and with the filter on some lines are masked.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "game/game_text.h"
#include "game/online/swear_filter.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/visits/online_control.h"
#include "tests/game/visits/chat_link_fake.h"
#include "tests/kit/chat_texts.h"
#include "tests/kit/game_data.h"
#include "tests/support/temp_dir.h"

namespace {

class LineTap final : public OnlineChatTap {
 public:
  std::vector<std::u16string> lines;
  void Shown(const char* what, const std::u16string& text, int32_t) override {
    if (std::string(what) == "line") lines.push_back(text);
  }
};

constexpr double kFrameBudgetMs = 2.0;

}  // namespace

int main() {
  kvl::test::TempDir dir;
  kvl::config().userFolder = dir / "user";
  kvl::config().gameFolder = dir / "game";
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::AddChatCommandTexts(data);
  data.WriteGameFolder(dir / "game");
  std::snprintf(gLanguageName, sizeof gLanguageName, "English");
  if (gText.Init() != 1 || !gText.mChatCommands()) {
    std::printf("chat queue: the kit's chat texts did not load\n");
    return 1;
  }

  std::mt19937 random(7);
  auto word = [&](int length) {
    std::u16string w;
    for (int i = 0; i < length; ++i) w += static_cast<char16_t>(u'a' + random() % 26);
    return w;
  };
  CFSGlobalMasterSave* save = MasterSave();
  const bool filtering = std::getenv("KVL_BENCH_NO_FILTER") == nullptr;  // set it to see the rest's share
  save->SetSwearFilter(filtering);
  const char16_t modes[3] = {u' ', u'*', u'x'};
  for (int i = 0; i < 500; ++i) {
    std::u16string w = word(3 + static_cast<int>(random() % 5));
    if (i % 3 != 2) w.insert(w.begin(), modes[i % 3]);
    save->mBadWords.push_back(w);
  }
  for (int i = 0; i < 50; ++i) save->mAllowedWords.push_back(word(6 + static_cast<int>(random() % 4)));
  SwearFilter check;  // the same lists, to tell which lines must come out masked
  check.mBadWords = save->mBadWords;
  check.mAllowedWords = save->mAllowedWords;

  kvl::test::FakeChatLink link;
  LineTap tap;
  SetOnlineChatTap(&tap);
  COnlineControl* control = OnlineControl();
  control->InitClient();
  control->mInPark = 1;

  const int rounds = 20;
  double best = 1e9, total = 0;
  long masked = 0, shown = 0;
  for (int r = 0; r < rounds; ++r) {
    std::vector<std::u16string> expected;
    for (int i = 0; i < 1000; ++i) {
      const std::u16string name = u"Player" + word(3);
      ChatRecord record{ChatArgument{{}, {}, i % 2 ? 34 : 17}, ChatArgument{{}, name, 0}};
      if (i % 2) {
        for (int32_t v : {static_cast<int32_t>(random() % 32768), static_cast<int32_t>(random() % 32768), 0})
          record.push_back(ChatArgument{std::to_string(v), {}, v});
      } else {
        std::u16string line;
        while (line.size() < 120) line += word(2 + static_cast<int>(random() % 8)) + u" ";
        record.push_back(ChatArgument{{}, line, 0});
        std::u16string formatted = name + u" says: " + line;
        if (filtering) check.Filter(formatted, true);
        expected.push_back(formatted);
      }
      control->CallbackFn(100, record);
    }
    tap.lines.clear();
    const double seconds = BestOf(1, [&] { control->ProcessQueue(); });
    best = std::min(best, seconds);
    total += seconds;
    if (tap.lines != expected || !control->mQueue.empty()) {
      std::printf("chat queue: round %d showed %zu lines, not the %zu expected\n", r, tap.lines.size(),
                  expected.size());
      return 1;
    }
    shown += static_cast<long>(tap.lines.size());
    for (const std::u16string& line : tap.lines) masked += line.find(u'*') != std::u16string::npos;
  }
  // Lines of random words hold a bad word now and then: with the filter on some must come out
  // masked, or the drain did not filter what it showed.
  if (filtering != (masked > 0)) {
    std::printf("chat queue: %ld lines masked with the filter %s\n", masked, filtering ? "on" : "off");
    return 1;
  }
  const double bestMs = best * 1000, meanMs = total * 1000 / rounds;
  std::printf("chat queue: 500 lines of ~120 characters and 500 moves per drain, %ld lines shown, %ld masked\n",
              shown, masked);
  std::printf("chat queue: %.3f ms best, %.3f ms mean a drain (a frame gives the chat %.1f ms)\n", bestMs, meanMs,
              kFrameBudgetMs);
  SetOnlineChatTap(nullptr);
  delete gOnlineControl;
  gOnlineControl = nullptr;
  gText.UnInit();
  // The best drain is the bench's figure, as the other benches give theirs: the mean carries what
  // else the machine runs. A quick run checks the work only: its one drain shares the machine.
  return BenchQuick() || bestMs <= kFrameBudgetMs ? 0 : 2;
}
