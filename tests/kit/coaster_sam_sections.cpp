/*
 * Extends the tables that CoasterSam began, in the same SamText: row and block numbers carry on
 * from its own, and the blend reuses its square's points and edges.
 */
#include "tests/kit/coaster_sam_sections.h"

#include <string>

namespace kvl::kit {

void CoasterSamWinchAndBlend(SamText& s) {
  const double triangle[3][2] = {{-1, 0}, {1, 0}, {0, 1}};
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string x = SamText::Decimal(triangle[i][0]), y = SamText::Decimal(triangle[i][1]);
    s.Row("asCrossSectionPoints3", i, {{"fX", x}, {"fY", y}, {"fU", SamText::Decimal(i * 0.5)}, {"fNx", x}, {"fNy", y}});
    s.Row("asCrossSectionEdges2", i,
          {{"usTexture", "1"}, {"usCSPoint1", std::to_string(i)}, {"usCSPoint2", std::to_string((i + 1) % 3)}});
  }
  // Row 1 is cross-section 2, the number uiWinchCrossSection gives below.
  s.Row("asCrossSections", 1, {{"usCSPointBlockIndex", "3"}, {"usCSEdgeBlockIndex", "2"}, {"usTrackEdge", "0"}});
  // The negative length makes this blend run backward, unlike the 12.5 of row 0.
  s.Row("asCrossSections", 2,
        {{"usCSPointBlockIndex", "1"}, {"usCSEdgeBlockIndex", "1"}, {"usTrackEdge", "0"},
         {"usBlendToCSPointBlockIndex", "2"}, {"fBlendLength", "-6"}});
  s.Set("sCoasterType.uiWinchCrossSection", 2);
}

}  // namespace kvl::kit
