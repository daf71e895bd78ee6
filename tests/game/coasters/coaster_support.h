// Shared helpers of the coaster tests: a parsed "coaster.sam", hand-made braces and a clean slate of
// coaster globals.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_types.h"
#include "tests/kit/coaster_sam.h"

namespace coaster_test {

inline void ParseCoasterText(CCoasterBalance& balance, const std::string& text) {
  balance.Init();
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  ASSERT_EQ(balance.Parse("coaster.sam", buffer.data(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
}

inline void ParseCoasterSam(CCoasterBalance& balance, const kvl::kit::SamText& sam) {
  ParseCoasterText(balance, sam.Render());
}

inline kvl::kit::SamText KitCoasterSam() {
  kvl::kit::SamText s;
  kvl::kit::CoasterSam(s);
  return s;
}

// Frees every coaster and type and resets the tables.
inline void ResetCoasters() {
  DestroyCoasterInstances();
  DestroyCoasterTypes();
  InitialiseCoasterTypes();
  if (gGeometryTable.count != kGeometryTableRoom) BuildGeometryTables(kGeometryTableRoom);
}

// A model-less brace at a point: its own control and one up control a unit above.
struct LooseBrace {
  tag_sTrackBrace brace{};
  tag_sBezierControl up{};
  explicit LooseBrace(s3DPoint at = {}) { Place(at); }
  void Place(s3DPoint at) {
    brace.sControl.sPos = at;
    brace.sControl.psBrace = &brace;
    up.sPos = {at.x, at.y + 1, at.z};
    up.psBrace = &brace;
    brace.sInfo.uiNumControls = 1;
    brace.sInfo.pasControls = &brace.sControl;
    brace.sInfo.pasUpControls = &up;
    brace.psInfo = &brace.sInfo;
  }
};

// Links braces into a track in order and numbers them.
inline void ChainBraces(sCoasterTrackParams& track, const std::vector<tag_sTrackBrace*>& braces) {
  for (size_t i = 0; i < braces.size(); ++i) {
    braces[i]->psPrev = i ? braces[i - 1] : nullptr;
    braces[i]->psNext = i + 1 < braces.size() ? braces[i + 1] : nullptr;
    braces[i]->uiNumber = static_cast<uint32_t>(i);
    braces[i]->fNumber = static_cast<float>(i);
  }
  track.psFirstBrace = braces.empty() ? nullptr : braces.front();
  track.psLastBrace = braces.empty() ? nullptr : braces.back();
}

}  // namespace coaster_test
