/*
 * Holds the state that draw objects share and a linked list of named masters. A master is
 * registered under the hash of its name, and a lookup by name or by hash asks it for an instance,
 * which may be the master itself or a copy. The list is static, so its contents last until
 * RemoveAll.
 */
#include "game/interface/InterfaceDrawObject.h"

#include <cstring>

InterfaceDrawObject::InterfaceDrawObject(void* resource) : mResource(resource) {}

void InterfaceDrawObject::Change(uint32_t mask, DOChange* change) {
  if (!change || mask == 0) return;
  if ((mask & 0x1) && change->frame < mFrameCount) mFrame = change->frame;
  if (mask & 0x4) mZRot = change->zRot;
  if ((mask & 0x80000) && change->frameBase < mFrameCount) mFrameBase = change->frameBase;
  if (mask & 0x40) {
    mPivotX = change->pivotX;
    mPivotY = change->pivotY;
  }
}

void InterfaceDrawObject::SetFrame(int16_t frame) {
  if (frame < mFrameCount) mFrame = frame;
}

void InterfaceDrawObject::SetFrameBase(int16_t base) {
  if (base < mFrameCount) mFrameBase = base;
}

// "A" gives 65 * 47 = 3055, and "AB" gives (3055 ^ 66) * 47 = 140483. Bytes from 0x80 up are
// sign-extended, so they flip the upper 24 bits too.
uint32_t UI_HashName(const char* name, uint32_t multiplier) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * multiplier;
  }
  return h;
}

DrawObjectLibrary::Entry* DrawObjectLibrary::sHead = nullptr;

int32_t DrawObjectLibrary::AddDrawObject(InterfaceDrawObject* object, const char* name) {
  if (!object || !name || !*name) return 0;
  const uint32_t hash = UI_HashName(name, kMultiplier);
  Entry** tail = &sHead;
  // One walk both rejects a hash already present and ends on the link where the new entry goes.
  for (; *tail; tail = &(*tail)->next) {
    if ((*tail)->hash == hash) return 0;
  }
  Entry* entry = new Entry{};
  entry->object = object;
  // Kept for reference only, cut to 12 bytes without an end marker when that long.
  std::memcpy(entry->name, name, strnlen(name, sizeof entry->name));
  entry->hash = hash;
  object->mInLibrary = 1;
  *tail = entry;
  return 1;
}

InterfaceDrawObject* DrawObjectLibrary::FindDrawObject(const char* name) {
  if (!name) return nullptr;
  return FindDrawObject(UI_HashName(name, kMultiplier));
}

InterfaceDrawObject* DrawObjectLibrary::FindDrawObject(uint32_t id) {
  for (Entry* e = sHead; e; e = e->next) {
    if (e->hash == id) return e->object ? e->object->InstanceMe() : nullptr;
  }
  return nullptr;
}

void DrawObjectLibrary::RemoveAll(int16_t deleteMasters) {
  while (sHead) {
    Entry* e = sHead;
    sHead = e->next;
    // Entries are freed either way; masters just when asked, so otherwise they remain the
    // caller's.
    if (deleteMasters) delete e->object;
    delete e;
  }
}
