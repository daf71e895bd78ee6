// The tag system: a thing that listens for tag, challenge and event messages, looks the tag up in
// the fixed tag table, formats its text and hands it to the interface.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CMsgChallenge;

struct TagTableElement {
  int32_t id;
  int32_t relatedTag;
  int16_t zero;
  int16_t category;
  int32_t textRow;
  int32_t value1;
  int32_t value2;
  int32_t displayTime;
  int32_t formatType;
};

class CTagTable {
 public:
  static constexpr int kEntries = 382;
  // The entry of the id, or null (382, 383 and ids no entry has).
  static const TagTableElement* GetElement(int id);
  // The entry at a position of the table (0 to 381).
  static const TagTableElement& Entry(int position);

  // The variables a format type fills: an integer, or a text naming what it stands for.
  enum { TEXT_NONE = 0, TEXT_OBJECT_OF_NUMBER, TEXT_RIDE1, TEXT_RIDE2, TEXT_STAFF };
  struct TagVariable {
    int variable;
    int32_t value;
    int text;
  };
  static constexpr int kMaxVariables = 7;
  static int Variables(const TagTableElement* entry, int32_t number, const CMsgChallenge* challenge,
                       TagVariable out[kMaxVariables]);
};

// What the interface receives for one tag.
struct CTagParams {
  int32_t tagId = 383;
  int32_t relatedTag = 383;
  const char16_t* text = nullptr;
  int32_t displayTime = 0;
  int32_t category = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  ThingId thingId = 0;
  int32_t number = 0;
  // 1: the tag panel opens on the new tag at once.
  int32_t showNow = 0;
};

class CTagSystem : public CThing {
 public:
  static constexpr int kTextSize = 1024;
  explicit CTagSystem();
  explicit CTagSystem(const CSerialise* s) : CThing(s) {}
  void Init();
  void ReceiveMessage(CMsg* msg);
  // 1 when a text was made.
  int FormatTagText(const TagTableElement* entry, ThingId thingId, int32_t number, const CMsgChallenge* challenge);
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion) {
    return CThing::Serialise(stream, saving, recordVersion, worldVersion);
  }
  void FinalDestroy() { CThing::FinalDestroy(); }

  char16_t mText[kTextSize] = {};
};
