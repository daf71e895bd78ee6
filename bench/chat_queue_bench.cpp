// The chat client's drain: 1,000 queued records, half moves of other players and half lines said,
// the swear filter on with 500 bad words, through ProcessQueue; the time of one drain against a
// 16.7 ms frame. The chat texts are not loaded: the lines cost their filtering and showing.
#include <cstdio>
#include <random>
#include <string>

#include "bench/bench_timing.h"
#include "game/save/master_save.h"
#include "online/online_control.h"
#include "tests/online/chat_link_fake.h"

namespace {

class CountingTap final : public OnlineChatTap {
 public:
  long lines = 0;
  void Shown(const char* what, const std::u16string&, int32_t) override { lines += std::string(what) == "line"; }
};

}  // namespace

int main() {
  std::mt19937 random(7);
  auto word = [&](int length) {
    std::u16string w;
    for (int i = 0; i < length; ++i) w += static_cast<char16_t>(u'a' + random() % 26);
    return w;
  };
  CFSGlobalMasterSave* save = MasterSave();
  save->SetSwearFilter(true);
  for (int i = 0; i < 500; ++i) save->mBadWords.push_back(word(3 + static_cast<int>(random() % 5)));
  kvl::test::FakeChatLink link;
  CountingTap tap;
  SetOnlineChatTap(&tap);
  COnlineControl* control = OnlineControl();
  control->InitClient();
  control->mInPark = 1;
  auto fill = [&] {
    for (int i = 0; i < 1000; ++i) {
      ChatRecord record{ChatArgument{{}, {}, i % 2 ? 34 : 17}, ChatArgument{{}, u"Player" + word(3), 0}};
      if (i % 2) {
        for (int32_t v : {static_cast<int32_t>(random() % 32768), static_cast<int32_t>(random() % 32768), 0})
          record.push_back(ChatArgument{std::to_string(v), {}, v});
      } else {
        std::u16string line;
        while (line.size() < 120) line += word(2 + static_cast<int>(random() % 8)) + u" ";
        record.push_back(ChatArgument{{}, line, 0});
      }
      control->CallbackFn(100, record);
    }
  };
  double total = 0;
  const int rounds = 5;
  for (int r = 0; r < rounds; ++r) {
    fill();
    total += BestOf(1, [&] { control->ProcessQueue(); });
  }
  if (tap.lines != 500L * rounds || !control->mQueue.empty()) {
    std::printf("chat queue: the drain did not show every line (%ld)\n", tap.lines);
    return 1;
  }
  std::printf("chat queue: %.2f ms a drain of 1000 records (a frame is 16.7 ms)\n", 1000.0 * total / rounds);
  SetOnlineChatTap(nullptr);
  delete control;
  return 0;
}
