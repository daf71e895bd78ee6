// The game's own layout scripts, each read by the script reader without building a window: every one
// must end exactly at its last word, or the builder runs past it into whatever lies beyond.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"

namespace kvl::test {
namespace {

TEST(LayoutScripts, EveryScriptReadsToExactlyItsLength) {
  ASSERT_FALSE(UI_LayoutScripts().empty());
  for (const UILayoutScripts& owner : UI_LayoutScripts()) {
    const std::vector<std::vector<int16_t>> scripts = owner.scripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
      const auto length = static_cast<int32_t>(scripts[i].size());
      EXPECT_EQ(UI_ParseScript(scripts[i].data(), length), length)
          << owner.name << " layout, script " << i + 1 << " of " << scripts.size();
    }
  }
}

}  // namespace
}  // namespace kvl::test
