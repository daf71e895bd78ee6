/*
 * Turns tag, challenge and event messages into text tags on the interface. ReceiveMessage finds
 * the message's entry in a table built on first use, FormatTagText gathers the numbers and names
 * that the entry's format calls for and writes the text into mText, and Hand passes both on. The
 * table is made from the short constant lists below and does not change afterwards. mText is one
 * buffer shared by all messages, so its contents hold only until the next text is formatted.
 */
#include "game/world/tag_system.h"

#include <cstring>
#include <string>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/rides/ride_db.h"
#include "game/shell/shell_balance.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

namespace {

// General tags: a range of ids with their related tag, category, first text row (counting up with
// the ids), values 1 and 2, display time and format type.
struct TagRange {
  // Both ends belong to the range; a single tag has first equal to last.
  int16_t first, last;
  // A related tag of 383 means none, since no entry has that id. The range 7 to 9 with row 11
  // gives id 8 the row 12.
  int16_t related, category, row;
  int16_t value1, value2;
  int32_t time;
  // Picks the case in CTagTable::Variables that supplies the text's variables; 0 supplies none.
  int16_t format;
};
// Ids 0 to 113 run without a gap, so each lands at the position of its own number. From 122 on the
// ids run ahead of their positions. Ids 114 to 121, 164 and 182 to 246 have no entry, and a lookup
// of them gives null.
constexpr TagRange kGeneralTags[] = {
    {0, 0, 383, 0, 2, 0, 0, 30000, 0},
    {1, 1, 383, 0, 2, 0, 0, 30000, 0},
    {2, 2, 383, 0, 6, 0, 0, 30000, 0},
    {3, 3, 4, 2, 7, 24, 0, 30000, 0},
    {4, 4, 3, 2, 8, 24, 0, 30000, 0},
    {5, 6, 383, 2, 9, 10, 0, 30000, 0},
    {7, 9, 383, 2, 11, 14, 0, 30000, 0},
    {10, 12, 383, 2, 14, 13, 0, 30000, 0},
    {13, 15, 383, 2, 17, 16, 0, 30000, 0},
    {16, 16, 383, 2, 20, 15, 0, 30000, 0},
    {17, 19, 383, 2, 21, 17, 0, 30000, 0},
    {20, 23, 383, 0, 24, 0, 0, 30000, 0},
    {24, 24, 383, 0, 28, 12, 0, 30000, 0},
    {25, 26, 383, 0, 29, 0, 0, 30000, 0},
    {27, 29, 383, 0, 30, 0, 0, 30000, 0},
    {30, 34, 383, 2, 33, 21, 0, 30000, 0},
    {35, 39, 383, 1, 38, 0, 0, 30000, 0},
    {40, 40, 35, 1, 43, 0, 0, 30000, 0},
    {41, 41, 36, 1, 44, 0, 0, 30000, 0},
    {42, 42, 37, 1, 45, 0, 0, 30000, 0},
    {43, 43, 38, 1, 46, 0, 0, 30000, 0},
    {44, 44, 39, 1, 47, 0, 0, 30000, 0},
    {45, 45, 40, 1, 48, 4, 0, 30000, 0},
    {46, 46, 41, 1, 49, 4, 0, 30000, 0},
    {47, 47, 42, 1, 50, 4, 0, 30000, 0},
    {48, 48, 43, 1, 51, 4, 0, 30000, 0},
    {49, 49, 44, 1, 52, 4, 0, 30000, 0},
    {50, 50, 45, 1, 53, 0, 0, 30000, 0},
    {51, 51, 46, 1, 54, 0, 0, 30000, 0},
    {52, 52, 47, 1, 55, 0, 0, 30000, 0},
    {53, 53, 48, 1, 56, 0, 0, 30000, 0},
    {54, 54, 49, 1, 57, 0, 0, 30000, 0},
    {55, 55, 45, 1, 58, 0, 0, 30000, 0},
    {56, 56, 46, 1, 59, 0, 0, 30000, 0},
    {57, 57, 47, 1, 60, 0, 0, 30000, 0},
    {58, 58, 48, 1, 61, 0, 0, 30000, 0},
    {59, 59, 49, 1, 62, 0, 0, 30000, 0},
    {60, 61, 383, 2, 63, 3, 0, 30000, 0},
    {62, 62, 383, 2, 65, 9, 0, 30000, 0},
    {63, 63, 383, 2, 66, 19, 0, 30000, 0},
    {64, 64, 383, 2, 67, 9, 0, 30000, 0},
    {65, 66, 383, 2, 68, 19, 0, 30000, 0},
    {67, 67, 383, 2, 70, 0, 0, 30000, 0},
    {68, 68, 383, 1, 71, 3, 0, 30000, 2},
    {69, 69, 383, 1, 71, 3, 0, 30000, 2},
    {70, 70, 68, 1, 72, 3, 0, 30000, 2},
    {71, 71, 68, 1, 73, 3, 0, 30000, 2},
    {72, 72, 68, 1, 74, 3, 0, 30000, 2},
    {73, 73, 383, 2, 75, 10, 0, 30000, 0},
    {74, 74, 383, 2, 76, 19, 0, 30000, 0},
    {75, 76, 383, 2, 77, 10, 0, 30000, 0},
    {77, 77, 383, 2, 79, 11, 0, 30000, 0},
    {78, 78, 383, 2, 80, 19, 0, 30000, 0},
    {79, 80, 383, 2, 81, 11, 0, 30000, 0},
    {81, 81, 383, 2, 83, 12, 0, 30000, 0},
    {82, 82, 383, 2, 84, 0, 0, 30000, 0},
    {83, 84, 383, 2, 85, 12, 0, 30000, 0},
    {85, 85, 383, 2, 86, 12, 0, 30000, 0},
    {86, 86, 84, 2, 87, 12, 0, 30000, 0},
    {87, 87, 84, 2, 88, 12, 0, 30000, 0},
    {88, 91, 383, 2, 89, 3, 0, 30000, 0},
    {92, 92, 383, 2, 93, 12, 0, 30000, 0},
    {93, 93, 94, 2, 94, 24, 0, 30000, 0},
    {94, 94, 93, 2, 95, 24, 0, 30000, 0},
    {95, 95, 63, 0, 114, 9, 0, 30000, 2},
    {96, 96, 65, 0, 115, 19, 0, 30000, 2},
    {97, 97, 74, 0, 116, 10, 0, 30000, 2},
    {98, 98, 78, 0, 117, 11, 0, 30000, 2},
    {99, 99, 82, 0, 118, 12, 0, 30000, 2},
    {100, 100, 383, 1, 119, 0, 0, 30000, 0},
    {101, 101, 383, 3, 120, 0, 0, 0, 0},
    {102, 102, 383, 3, 180, 0, 0, 0, 5},
    {103, 103, 383, 3, 181, 0, 0, 0, 6},
    {104, 105, 383, 3, 182, 0, 0, 0, 0},
    {106, 106, 383, 3, 184, 0, 0, 0, 7},
    {107, 107, 383, 3, 185, 0, 0, 0, 8},
    {108, 113, 383, 3, 186, 0, 0, 0, 0},
    {122, 123, 383, 2, 121, 0, 0, 30000, 0},
    {124, 124, 383, 2, 123, 18, 0, 30000, 0},
    {125, 125, 383, 1, 124, 0, 0, 30000, 0},
    {126, 126, 125, 1, 125, 0, 0, 30000, 0},
    {127, 127, 126, 1, 126, 0, 0, 30000, 0},
    {128, 128, 127, 1, 127, 0, 0, 0, 0},
    {129, 129, 383, 2, 128, 25, 0, 30000, 0},
    {130, 134, 383, 2, 129, 21, 0, 30000, 0},
    {135, 135, 383, 0, 134, 3, 0, 30000, 0},
    {136, 145, 383, 2, 135, 21, 0, 30000, 0},
    {146, 146, 383, 0, 145, 0, 0, 30000, 0},
    {147, 149, 383, 1, 146, 4, 0, 30000, 0},
    {150, 150, 151, 1, 149, 0, 0, 30000, 0},
    {151, 151, 150, 1, 150, 0, 0, 30000, 0},
    {152, 152, 383, 0, 151, 14, 0, 30000, 2},
    {153, 153, 383, 0, 152, 0, 0, 30000, 0},
    {154, 154, 383, 1, 153, 14, 0, 30000, 0},
    {155, 155, 383, 0, 154, 19, 0, 30000, 0},
    {156, 156, 383, 0, 154, 19, 0, 30000, 0},
    {157, 157, 383, 0, 154, 19, 0, 30000, 0},
    {158, 158, 383, 0, 154, 19, 0, 30000, 0},
    {159, 162, 383, 0, 155, 4, 0, 30000, 0},
    {163, 163, 383, 0, 159, 3, 0, 30000, 0},
    {165, 171, 383, 2, 160, 0, 0, 30000, 0},
    {172, 176, 383, 2, 167, 3, 0, 30000, 0},
    {177, 180, 383, 2, 172, 0, 0, 30000, 0},
    {181, 181, 383, 2, 176, 3, 0, 30000, 0},
};

// Challenge kinds by challenge number; the four tags of challenge k are 247 + k (the offer), 280 + k,
// 313 + k and 346 + k.
constexpr int8_t kChallengeKind[33] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 0, 0, 0, 6, 3, 2,
                                       0, 0, 2, 0, 0, 1, 0, 4, 5, 1, 1, 1, 1, 5, 5, 1};
// Offers that name a related tag.
constexpr struct {
  int8_t challenge;
  // Challenge 27 names 306, which is 280 + 26, a tag of challenge 26. Challenges not listed keep
  // 383.
  int16_t related;
} kOfferRelated[] = {{27, 306}, {28, 307}, {30, 309}, {32, 312}};
// Postcard tags: id and text row.
constexpr int16_t kPostcardTags[3][2] = {{379, 177}, {380, 179}, {381, 178}};

// The lists give 173 general, 132 challenge and 3 postcard entries, 308 in all; the positions
// after them stay zero.
TagTableElement gTagTable[CTagTable::kEntries];

// Fills the next position and moves at on, so the order of the calls in Table() decides where each
// entry lies. The total has to stay within kEntries.
void Put(int& at, int id, int related, int category, int row, int v1, int v2, int time, int format) {
  gTagTable[at++] = TagTableElement{id, related, 0, static_cast<int16_t>(category), row, v1, v2, time, format};
}

// The initialiser of the static runs the builder once, on the first call, so the table is complete
// before a caller gets it.
const TagTableElement* Table() {
  static const bool built = [] {
    int at = 0;
    for (const TagRange& r : kGeneralTags)
      for (int id = r.first; id <= r.last; ++id)
        Put(at, id, r.related, r.category, r.row + (id - r.first), r.value1, r.value2, r.time, r.format);
    // Each challenge has four rows in a row, one per tag, with two jumps: challenge 19 uses 268 to
    // 271 and 20 starts at 276, challenge 25 ends at 299 and 26 starts at 304.
    auto rowOf = [](int k) { return k <= 19 ? 192 + 4 * k : k <= 25 ? 196 + 4 * k : 200 + 4 * k; };
    for (int k = 0; k < 33; ++k) {
      int related = 383;
      for (const auto& o : kOfferRelated)
        if (o.challenge == k) related = o.related;
      // The kinds 0 to 6 take seven formats in a row in each group. Challenge 14 has kind 6, so
      // its offer has format 9 + 6 = 15 and its other tags 22, 29 and 36.
      Put(at, 247 + k, related, 4, rowOf(k), 26, 27, 90000, 9 + kChallengeKind[k]);
    }
    // This group and the two after it name the 280 + k tag as related, so here each tag names
    // itself.
    for (int k = 0; k < 33; ++k) Put(at, 280 + k, 280 + k, 4, rowOf(k) + 1, 0, 0, 0, 16 + kChallengeKind[k]);
    for (int k = 0; k < 33; ++k) Put(at, 313 + k, 280 + k, 4, rowOf(k) + 2, 0, 0, 30000, 23 + kChallengeKind[k]);
    for (int k = 0; k < 33; ++k) Put(at, 346 + k, 280 + k, 4, rowOf(k) + 3, 0, 0, 30000, 30 + kChallengeKind[k]);
    for (const auto& p : kPostcardTags) Put(at, p[0], 383, 5, p[1], 0, 0, 30000, 0);
    return true;
  }();
  (void)built;
  return gTagTable;
}

// A value of the level's golden-ticket goals.
int32_t MainInt(const char* field) {
  int entry = -1;
  // A single value, not a table row, so the first slot holds it. A missing field or a balance not
  // yet ready reads as 0.
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("GoldenTicketLocal", field, &entry, 0, 0))
    return 0;
  const BalanceSlot* slot = gMainBalance.Refs()[entry].value;
  return slot ? slot->i : 0;
}

// The index of the matching slot also picks the table in gText.mTables, so the two arrays must
// keep the same order. An unknown key gives null.
XnITable* TextTable(const char* key) {
  for (int i = 0; i < kTextTables; ++i)
    if (std::strcmp(kTextTableSlots[i].table, key) == 0) return gText.mTables[i];
  return nullptr;
}

// The name a text variable stands for, at most size - 1 characters.
void TagNameOf(int which, int32_t number, const CMsgChallenge* c, char16_t* out, uint32_t size) {
  // Done first, so the early return below leaves an empty name.
  out[0] = 0;
  if (which == CTagTable::TEXT_STAFF) {
    // Without a challenge the type is -1, which the range check turns away.
    const int32_t staff = c ? c->mStaffType : -1;
    if (staff < 0 || staff > 4) return;
    // Staff types 0 to 4 read the odd rows 1, 3, 5, 7 and 9.
    if (XnITable* table = TextTable("STAFF_TYPES::TableID"))
      table->FormatString(out, size, static_cast<uint32_t>(1 + 2 * staff), static_cast<XnVTag*>(nullptr));
    return;
  }
  // An object tag takes its type from the message's number, a ride tag from the challenge. Without
  // a challenge the type is 0, which names nothing.
  ObjectId type = which == CTagTable::TEXT_OBJECT_OF_NUMBER ? static_cast<ObjectId>(number)
                  : which == CTagTable::TEXT_RIDE1 ? (c ? c->mRide1 : 0)
                                                    : (c ? c->mRide2 : 0);
  gRideDatabase.GetTypeName(static_cast<uint16_t>(type), out, size);
}

// The time is passed apart from the entry because a tag message may override the table's. The text
// goes as a pointer to the caller's buffer, and showNow keeps its default of 0.
void Hand(const TagTableElement* e, const char16_t* text, int32_t time, ThingId thing, int32_t number) {
  CTagParams p;
  p.tagId = e->id;
  p.relatedTag = e->relatedTag;
  p.text = text;
  p.displayTime = time;
  p.category = e->category;
  p.value1 = e->value1;
  p.value2 = e->value2;
  p.thingId = thing;
  p.number = number;
  gUIInterface.MessageTag(p);
}

}  // namespace

// Tries the position equal to the id first, which hits for ids 0 to 113, then searches: id 247
// turns up at position 173. The unused positions at the end carry id 0, but id 0 itself is already
// found at position 0.
const TagTableElement* CTagTable::GetElement(int id) {
  if (id < 0 || id >= kEntries) return nullptr;  // 382 and 383 among them
  const TagTableElement* table = Table();
  if (table[id].id == id) return &table[id];
  for (int i = 0; i < kEntries; ++i)
    if (table[i].id == id) return &table[i];
  return nullptr;  // "CTagTable - not found %d"
}

// A position is not an id: position 114 holds tag 122. The caller must keep it within 0 to 381.
const TagTableElement& CTagTable::Entry(int position) { return Table()[position]; }

// Lists the variables of the entry's format in out and returns their count. Formats 17, 19, 20 and
// 21 write the most, five, which fits the seven places; a format without a case, such as 0, writes
// none.
int CTagTable::Variables(const TagTableElement* e, int32_t number, const CMsgChallenge* c, TagVariable out[kMaxVariables]) {
  int n = 0;
  auto integer = [&](int var, int32_t value) { out[n++] = TagVariable{var, value, 0}; };
  auto text = [&](int var, int which) { out[n++] = TagVariable{var, 0, which}; };
  const int32_t* v = c ? c->mNumbers : nullptr;
  static const int32_t kNone[5] = {0, 0, 0, 0, 0};
  // Without a challenge its five numbers read as zeros, so the challenge formats need no null test
  // of their own.
  if (!v) v = kNone;
  switch (e->formatType) {
    case 2: text(0, TEXT_OBJECT_OF_NUMBER); break;
    case 3: integer(1, number); break;
    case 5: integer(1, MainInt("Visitors")); break;
    case 6: integer(1, MainInt("PeopleInPark")); break;
    case 7: integer(1, MainInt("ProfitYear")); break;
    case 8:
      integer(1, MainInt("RecentVisitors"));
      integer(2, MainInt("RecentVisitorMonths"));
      break;
    // Offers of kinds 0 to 5. Kinds 1 and 5 also name a ride, kinds 3 and 4 a staff type.
    case 9: case 10: case 11: case 12: case 13: case 14:
      integer(3, v[0]);
      integer(1, v[2]);
      integer(2, v[1]);
      if (e->formatType == 10 || e->formatType == 14) text(6, TEXT_RIDE1);
      if (e->formatType == 12 || e->formatType == 13) text(6, TEXT_STAFF);
      break;
    // An offer of kind 6 names two rides and leaves out variable 1.
    case 15:
      integer(3, v[0]);
      integer(2, v[1]);
      text(6, TEXT_RIDE1);
      text(7, TEXT_RIDE2);
      break;
    // The 280 + k tags, with the same split by kind as the offers. With the numbers 10, 20, 30,
    // 40, 50, format 17 sets variable 3 to 10, 1 to 30, 4 to 50, 5 to 40 and 6 to the first ride's
    // name.
    case 16: case 17: case 18: case 19: case 20: case 21:
      integer(3, v[0]);
      integer(1, v[2]);
      integer(4, v[4]);
      integer(5, v[3]);
      if (e->formatType == 17 || e->formatType == 21) text(6, TEXT_RIDE1);
      if (e->formatType == 19 || e->formatType == 20) text(6, TEXT_STAFF);
      break;
    case 22:
      integer(3, v[0]);
      integer(5, v[3]);
      text(6, TEXT_RIDE1);
      text(7, TEXT_RIDE2);
      break;
    default:
      // In the last two groups the kind makes no difference to the variables, so a range test
      // serves all seven formats.
      if (e->formatType >= 23 && e->formatType <= 29) integer(3, v[0]);
      if (e->formatType >= 30 && e->formatType <= 36) {
        integer(1, v[2]);
        integer(4, v[4]);
      }
      break;
  }
  return n;
}

// Map id 1 is the cell (0, 0). The constructor used for loading does not run Init.
CTagSystem::CTagSystem() : CThing(1, MODEL_TAGSYSTEM) { Init(); }

void CTagSystem::Init() {
  // Without an id there is nothing to subscribe; MakeThing frees such a thing.
  if (mId == 0) return;
  for (int type : {7, 12, 20, 24, 25, 19}) CMessageCentre::Get()->Subscribe(mId, type);
}

// The number serves the object and number formats, the challenge its own formats; callers pass 0
// or null for what they lack.
int CTagSystem::FormatTagText(const TagTableElement* e, ThingId thingId, int32_t number, const CMsgChallenge* c) {
  if (!e) {
    mText[0] = 0;
    return 0;
  }
  if (e->formatType > 36) return 1;
  if (e->formatType == 1) {
    if (thingId == 0 || !GetThing(thingId)) return 0;
    const char16_t kText[] = u"A string needs to be put in here";
    std::memcpy(mText, kText, sizeof kText);
    return 1;
  }
  if (e->formatType == 4) {
    const char16_t kText[] = u"String and number goes here";
    std::memcpy(mText, kText, sizeof kText);
    return 1;
  }
  if (e->formatType == 2 && number == 0) return 0;  // "Object id is IDNULL in CTagSystem::FormatTagText()"

  CTagTable::TagVariable vars[CTagTable::kMaxVariables];
  const int n = CTagTable::Variables(e, number, c, vars);
  // Two buffers are enough, as no format asks for more than two names (15 and 22 do). They stand
  // outside the loop so that they outlive the tags made from them.
  char16_t names[2][64] = {};
  // Places past n stay null; the format call below passes all seven whatever the count.
  XnVTag* tags[CTagTable::kMaxVariables + 1] = {};
  XnIntegerVTag* integers[CTagTable::kMaxVariables] = {};
  XnUniStringVTag* texts[CTagTable::kMaxVariables] = {};
  int nameAt = 0;
  for (int i = 0; i < n; ++i) {
    if (vars[i].text == 0) {
      integers[i] = new XnIntegerVTag(static_cast<uint32_t>(vars[i].variable), vars[i].value);
      tags[i] = integers[i];
    } else {
      char16_t* name = names[nameAt < 2 ? nameAt++ : 1];
      TagNameOf(vars[i].text, number, c, name, 64);
      texts[i] = new XnUniStringVTag(static_cast<uint32_t>(vars[i].variable), name);
      tags[i] = texts[i];
    }
  }
  // Cleared first, so a missing text table gives an empty text.
  mText[0] = 0;
  if (XnITable* table = TextTable("TAG_SYSTEM::TableID")) {
    table->FormatString(mText, kTextSize, static_cast<uint32_t>(e->textRow), tags[0], tags[1], tags[2], tags[3],
                        tags[4], tags[5], tags[6], static_cast<XnVTag*>(nullptr));
  }
  // Each place holds a tag in one array and null in the other, and deleting null does nothing. The
  // tags must last until FormatString has returned.
  for (int i = 0; i < n; ++i) {
    delete integers[i];
    delete texts[i];
  }
  return 1;
}

// The type number alone decides which class the message is cast to, so the two must agree.
void CTagSystem::ReceiveMessage(CMsg* msg) {
  switch (msg->GetType()) {
    case 24: {
      auto* tag = static_cast<CMsgTagObj*>(msg);
      const TagTableElement* e = CTagTable::GetElement(tag->mTagId);
      if (!e) return;
      // A negative time means the table's own: -1 for tag 5 gives 30000, while 0 stays 0.
      const int32_t time = tag->mDisplayTime >= 0 ? tag->mDisplayTime : e->displayTime;
      FormatTagText(e, tag->mThingId, tag->mNumber, nullptr);
      Hand(e, mText, time, tag->mThingId, tag->mNumber);
      return;
    }
    case 25: {
      auto* challenge = static_cast<CMsgChallenge*>(msg);
      const TagTableElement* e = CTagTable::GetElement(challenge->mTagId);
      if (!e) return;
      FormatTagText(e, 0, 0, challenge);
      // Challenge tags carry no thing or number; their figures are already in the text.
      Hand(e, mText, e->displayTime, 0, 0);
      return;
    }
    case 19: {
      static const struct {
        int event, tag;
        const char* line;
      } kPostcards[] = {{7, 379, "TAG SYSTEM says: Postcard sent\n"},
                        {8, 380, "TAG SYSTEM says: Postcard to outbox\n"},
                        {9, 381, "TAG SYSTEM says: Postcard failed\n"}};
      const int event = static_cast<CMsgEvent*>(msg)->mEventType;
      for (const auto& p : kPostcards)
        if (p.event == event) {
          KellsUtilities::UDebug("%s", p.line);
          // The three ids come from kPostcardTags, so the lookup finds them. An event added here
          // needs its tag in that list too, because e is read straight away.
          const TagTableElement* e = CTagTable::GetElement(p.tag);
          FormatTagText(e, 0, 0, nullptr);
          Hand(e, mText, e->displayTime, 0, 0);
        }
      return;
    }
    default:
      return;  // "CTagSystem::ReceiveMessage has encountered an unknown (to it) message type"
  }
}
