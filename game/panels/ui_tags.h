// Tags: the message cards pinned on the main panel's aerial, with up to two action buttons and an
// optional lifetime, the tag panel that slides out to show one, and their share of the saved park.
#pragma once

#include <cstdint>

#include "game/world/tag_system.h"

class InterfaceWindow;
struct UI_RectDelta;

struct StaticTag {
  InterfaceWindow* window = nullptr;
  int16_t inUse = 0;
  char16_t text[259] = {};
};

inline constexpr int32_t kTagTextUnits = 256;  // 255 characters and the terminator
inline constexpr int32_t kTagRecordSize = 540;
inline constexpr int32_t kVersionTagKind = 382;
inline constexpr int32_t kNoTagKind = 383;
inline constexpr int32_t kTagLifeTimer = 524416, kTagSparkleTimer = 524417;
inline constexpr int32_t kTagPinMsg = 1048577, kTagRemoveMsg = 1048578;

// Tag panel window ids.
enum : int32_t {
  kTagPanelId = 68909, kTagEraseId = 68910, kTagSecondId = 68911, kTagFirstId = 68912, kTagCardLeftId = 68913,
  kTagTextId = 68914, kTagCardRightId = 68915,
};

// Tag window extra parameters.
enum : int16_t {
  kTagKind = 1, kTagText = 2, kTagThing = 3, kTagFrame = 4, kTagAction1 = 5, kTagAction2 = 6, kTagLifetime = 7,
  kTagArgument = 8, kTagEmitter = 9, kTagArrived = 10,
};

extern StaticTag gStaticTags[10];
extern const char16_t gVersionNumberFormat[];
extern int32_t gTagCount;
extern const int32_t gMaxTags;
extern InterfaceWindow* gTagFirstWindow;
extern InterfaceWindow* gTagPanel;
extern InterfaceWindow* gTagPanelSource;
extern InterfaceWindow* gTagPanelPending;
extern const UI_RectDelta gTagSlideAnim[];
extern const UI_RectDelta gTagShiftAnim[];

void CreateStaticTags();
void DestroyStaticTags();
void InitTagPanel();
void DeInitTagPanel();
// 1 when a tag was added.
int32_t AddTag(const CTagParams& params);
InterfaceWindow* AddATag(const CTagParams& params);
// Whether the new tag is still to be added.
bool OverrideTag(const CTagParams& params);
void ShowTagPanel(InterfaceWindow* tag);
void InstantRemoveAllTags();
// 1 when the tags went out or came in whole, 0 on a short write, a short read or a bad count.
int32_t SaveTags(void* stream);
int32_t LoadTags(void* stream);
int32_t FindStaticTag(const InterfaceWindow* window);
// Pins the version tag (one at a time, no lifetime, no actions) and opens the tag panel on it.
void ShowVersionNumberTag();
// 0 for locating and actions that do nothing, 1 for a mechanic call, 2 for the others.
int32_t DoButton(int32_t action, uint16_t thing, int32_t argument);
int32_t TagCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t TagDlgCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// The tag's fields as a tag would be added again (replaces-kind none, not shown at once).
CTagParams TagParamsOf(const InterfaceWindow* tag);
