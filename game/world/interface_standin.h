// Until the interface toolkit lands: the tags handed to the interface, kept for tests.
#pragma once

#include <vector>

#include "game/world/tag_system.h"

struct ShownTag {
  CTagParams params;
  std::u16string text;
};
extern std::vector<ShownTag> gShownTags;
void UIInterface_MessageTag(const CTagParams& params);
