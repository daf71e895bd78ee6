#include "game/world/map_standin.h"

#include "game/save_vars_standin.h"

void CMapCell::InsertThing(ThingId id) {
  CThing* thing = GetThing(id);
  if (!thing) return;
  thing->mMapParent = 0;
  thing->mMapChild = mWho;
  if (CThing* old = GetThing(mWho)) old->mMapParent = id;
  mWho = id;
}

void CMapCell::RemoveThing(ThingId id) {
  CThing* thing = GetThing(id);
  if (!thing) return;
  CThing* parent = GetThing(thing->mMapParent);
  CThing* child = GetThing(thing->mMapChild);
  if (parent)
    parent->mMapChild = thing->mMapChild;
  else if (mWho == id)
    mWho = thing->mMapChild;
  if (child) child->mMapParent = thing->mMapParent;
  thing->mMapParent = thing->mMapChild = 0;
}

void CMap::Init() {
  for (int i = 0; i < 16384; ++i) {
    mMapCells[i] = CMapCell();
    mMapCells[i].mId = static_cast<MapId>(i + 1);
    mTrackCells[i] = CTrackCell();
    mTrackCells[i].mId = static_cast<MapId>(i + 1);
  }
}

// The cells that differ from a new map: a count, then each cell's id, record and first thing.
int CMap::Serialise(void* file, int save, int detail, uint32_t version) {
  uint32_t count = 0;
  if (save)
    for (const CMapCell& c : mMapCells) count += c.mWho != 0 || c.mType != CELL_GRASS || c.mFlags != 0;
  if (MOVEVAR(file, count, "count", save) || count > 16384) return 1;
  if (!save)
    for (CMapCell& c : mMapCells) c.mWho = 0;
  int at = 0;
  for (uint32_t n = 0; n < count; ++n) {
    if (save)
      while (mMapCells[at].mWho == 0 && mMapCells[at].mType == CELL_GRASS && mMapCells[at].mFlags == 0) ++at;
    MapId id = static_cast<MapId>(at + 1);
    if (MOVEVAR(file, id, "id", save) || id == 0 || id > 16384) return 1;
    CMapCell& c = mMapCells[id - 1];
    if (c.CCellBase::Serialise(file, save, detail, static_cast<int>(version)) || MOVEVAR(file, c.mWho, "mWho", save))
      return 1;
    ++at;
  }
  return 0;
}
