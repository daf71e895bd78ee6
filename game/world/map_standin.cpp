/*
 * Things on a cell form a doubly linked list of ids: mWho is the head, mMapChild leads on and
 * mMapParent leads back. Init numbers the cells, and Serialise moves the ground cells and their
 * list heads.
 */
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
  // Without a parent the thing should be the head; comparing with mWho keeps a thing that is not
  // listed here from replacing it.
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

int CMap::Serialise(void* file, int save, int detail, uint32_t version) {
  for (int i = 0; i < 16384; ++i) {
    if (mMapCells[i].CCellBase::Serialise(file, save, detail, static_cast<int>(version))) return 1;
    if (MOVEVAR(file, mMapCells[i].mWho, "mWho", save)) return 1;
  }
  return 0;
}
