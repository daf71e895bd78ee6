// What a window shows: the draw-object base, its change record and the library of named masters.
#pragma once

#include <cstdint>

#include "game/interface/CoolRegion.h"

struct DOTextChange {
  uint8_t unused[4];
  uint8_t justH;
  uint8_t justV;
  uint8_t wrap;
  uint8_t wrap2;
  uint8_t font;
  uint8_t fontColours;
  int16_t offsetX;
  int16_t offsetY;
  uint8_t colour[4];
  const char16_t* text;
};

struct DOChange {
  int32_t value;
  int16_t frame;
  int16_t depth;
  int16_t zRot;
  int16_t frameBase;
  int16_t pivotX, pivotY;
  DOTextChange* text;
  CoolRect* position;
};

class InterfaceDrawObject {
 public:
  explicit InterfaceDrawObject(void* resource = nullptr);
  virtual ~InterfaceDrawObject() = default;
  virtual void Draw(int16_t frame, CoolRect* area, int16_t depth) {}
  virtual void Draw(int16_t frame, CoolRect* area, int16_t depth, const char16_t* text) {}
  virtual void Change(uint32_t mask, DOChange* change);
  virtual CoolRect* Query(uint32_t kind, uint64_t argument) { return nullptr; }
  virtual void Show(int16_t shown) { mShown = shown; }
  virtual void Refresh() {}
  virtual void* GetWritableDataArea(int32_t* width, int32_t* height) { return nullptr; }
  virtual InterfaceDrawObject* InstanceMe() { return this; }

  void SetFrame(int16_t frame);
  void SetFrameBase(int16_t base);

  void* mResource;
  int16_t mShown = 0;
  int16_t mFrameBase = 0;
  int16_t mFrame = 0;
  int16_t mFrameCount = 0;
  int16_t mInLibrary = 0;
  int16_t mUseCount = 0;
  CoolRect mPosition;
  CoolRect mExtent;
  int16_t mZRot = 0;
  int16_t mPivotX = 0, mPivotY = 0;
  int16_t mDepth = 0;
};

// h = (h ^ signed byte) * multiplier over the name, unsigned 32-bit.
uint32_t UI_HashName(const char* name, uint32_t multiplier);

// Masters by name hash; the first registered wins, and a hash is held at most once.
class DrawObjectLibrary {
 public:
  static constexpr uint32_t kMultiplier = 47;
  static int32_t AddDrawObject(InterfaceDrawObject* object, const char* name);
  static InterfaceDrawObject* FindDrawObject(const char* name);
  static InterfaceDrawObject* FindDrawObject(uint32_t id);
  static void RemoveAll(int16_t deleteMasters);

  struct Entry {
    InterfaceDrawObject* object;
    char name[12];
    uint32_t hash;
    Entry* next;
  };
  static Entry* sHead;
};
