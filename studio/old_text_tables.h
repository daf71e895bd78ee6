// Language folders made for an older build: their fonts are taken by name from the game's own
// English (else American) texts, and two tables get the rows this build added, in memory only.
#pragma once

#include <cstdint>

#include "studio/XnITable.h"
#include "studio/XnTextResourceManager.h"

class XnIFont;

// A table whose rows come from a language's table and from the base language's.
class LaterBuildTable : public XnITable {
 public:
  LaterBuildTable(XnITable* language, XnITable* base);
  ~LaterBuildTable() override;

  XnITable* m_language;
  XnITable* m_base;
};

// The resource id that only this build's language folders list (a font).
constexpr uint32_t kLaterBuildMarkerId = 1052;

bool OldTextIndex(XnTextResourceManager& manager);
bool OldTextFont(XnTextResourceManager& manager, XnIFont** out, uint32_t id);
bool OldTextTable(XnTextResourceManager& manager, XnITable** table, uint32_t id, const char* name);
void OldTextDone();
