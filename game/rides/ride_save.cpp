// The ride save module 'RSYS': the instance table with each instance's type, placement, flags,
// script id, node state and channel clocks; meshes are remade from the loaded types. Also the scan
// of a saved stream for the first ride type it needs that is not loaded.
#include <cstring>
#include <vector>

#include "base/log.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/exit_error.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/ride_hoardings.h"
#include "studio/QdFile.h"

namespace {

// The fields sit unpadded at fixed offsets: a presence byte at 0, type id 1, cell 5 and 9,
// footprint 13 and 17, instance flags 21, script id 25, packed set flags 29, tag16 33, hoarding
// level 35, rotation 39, node count 43, embedded count 45 and the data node state's two words at
// 47 and 51. SaveRides, LoadRides and Restore use these offsets as plain numbers, so they must
// change together.
constexpr uint32_t kFixed = 55;  // an instance record before its embedded, node and channel data
// Channels are copied as whole sAnimTimeControlSave structs at steps of this size, so the struct
// must not outgrow it or each channel would overwrite the start of the next.
constexpr uint32_t kChannel = 44;
// Exactly the complement of the bits in kNodeBits. A bit added to that table must be cleared here
// too, or loading could set it but not clear it.
constexpr uint32_t kNodeMaskKept = 0x5F827FCF;
// A flag's place in the table is its bit number in the saved word, so reordering breaks existing
// saves. The 0 holds place 4 open and is skipped by both loops.
constexpr uint32_t kNodeBits[12] = {0x10, 0x20, 0x8000, 0x10000, 0, 0x40000, 0x80000, 0x200000, 0x400000,
                                    0x20000000, 0x80000000, 0x100000};
// Limits what a damaged length word can make LoadRides allocate.
constexpr uint32_t kMaxBlock = 64u << 20;

// The first letter lands in the highest byte, so on a little-endian machine the matching stream
// bytes stand in reverse order.
uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(t[0]) << 24 | static_cast<uint32_t>(t[1]) << 16 | static_cast<uint32_t>(t[2]) << 8 |
         static_cast<uint32_t>(t[3]);
}

// These helpers go through memcpy because most fields fall on unaligned offsets. They use the
// machine's byte order and leave bounds to the caller.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Type index 0 stands for a type that is not loaded.
bool TypeLoaded(int32_t typeId) { return RideTypeIndexOfTypeId(typeId) != 0; }

// The channel count is not part of the record: it comes from the loaded type, which is why a
// record of an unloaded type has no known length.
uint32_t Channels(int32_t typeId) {
  const uint32_t t = RideTypeIndexOfTypeId(typeId);
  return t ? gRideTypes[t]->numChannels : 0;
}

tag_sV3E2Header* Model(const tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

// Bit 0x10000 is run-time state the load remakes: normals still to be worked out (a made instance
// works out all its normals) or, on a root, a skirt's deformed mark (the load deforms the skirts
// again). It is written clear, so a park saved, loaded and saved again gives the same bytes; a
// save that has it set still loads.
constexpr uint32_t kNodeRunTimeBit = 0x10000;

// For example, flags 0x8020 hold table places 1 and 2 and pack to 6.
uint32_t PackNode(uint32_t flags) {
  flags &= ~kNodeRunTimeBit;
  uint32_t w = 0;
  for (int b = 0; b < 12; ++b)
    if (kNodeBits[b] && (flags & kNodeBits[b])) w |= 1u << b;
  return w;
}

// Flags outside the table stay as the newly made model has them; those in the table come from the
// save alone, so a saved 6 gives back 0x8020.
uint32_t UnpackNode(uint32_t flags, uint32_t w) {
  flags &= kNodeMaskKept;
  for (int b = 0; b < 12; ++b)
    if (kNodeBits[b] && (w & (1u << b))) flags |= kNodeBits[b];
  return flags;
}

// With 1 embedded node, 10 nodes and 2 channels this is 55 + 8 + 40 + 88 = 191 bytes.
uint32_t RecordLength(uint32_t e, uint32_t m, uint32_t c) { return kFixed + 8 * e + 4 * m + kChannel * c; }

// With the entry at pos of unknown length: the channel count for which it and every entry after it
// (each of a loaded type) end exactly at the block's end; -1 when none does.
int64_t FitChannels(const uint8_t* block, uint32_t size, uint32_t pos, int32_t entry, int32_t total) {
  // The two counts read next lie inside the fixed part, so that much must be there.
  if (size - pos < kFixed) return -1;
  const uint32_t base = RecordLength(Get16(block + pos + 45), Get16(block + pos + 43), 0);
  // Counts are tried upwards from 0 and the smallest that fits wins. A last entry with 10 nodes,
  // none embedded, and 183 bytes left has a base of 95, and the other 88 bytes make 2 channels.
  // The 64-bit counter keeps the sums from wrapping.
  for (uint64_t c = 0; pos + base + kChannel * c <= size; ++c) {
    uint64_t p = pos + base + kChannel * c;
    bool fits = true;
    for (int32_t k = entry + 1; k <= total && fits; ++k) {
      if (p >= size) {
        fits = false;
      } else if (block[p] == 0) {
        // An empty slot takes a single zero byte.
        ++p;
      } else if (size - p < kFixed || !TypeLoaded(static_cast<int32_t>(Get32(block + p + 1)))) {
        // A second unloaded type further on also ends the attempt, since its own length is
        // unknown.
        fits = false;
      } else {
        p += RecordLength(Get16(block + p + 45), Get16(block + p + 43),
                          Channels(static_cast<int32_t>(Get32(block + p + 1))));
      }
    }
    // Ending short of the block's end counts as a miss, because the records fill the block
    // completely.
    if (fits && p == size) return static_cast<int64_t>(c);
  }
  return -1;
}

// Rebuilds the three table counters from the slots. With slots 1, 2 and 4 in use there are 3
// rides, 1 hole below the highest, and a filled run of 2; gRideFirstFree takes that run's length,
// which is 0 when slot 1 is empty.
void Recount() {
  int32_t count = 0, highest = 0;
  for (int32_t e = 1; e < kRideSetSlots; ++e)
    if (gRideAnimSets[e]) ++count, highest = e;
  int32_t run = 0;
  while (run + 1 < kRideSetSlots && gRideAnimSets[run + 1]) ++run;
  gRideCountB = count;
  gRideCountA = highest - count;
  gRideFirstFree = run;
}

// Lays the saved state over an instance just made from its type. The caller must have checked that
// the whole record, channels included, lies inside the block.
void Restore(tag_sRideAnimSet* set, const uint8_t* r, uint32_t channels) {
  tag_sV3E2Header* model = Model(set);
  const uint32_t m = Get16(r + 43), e = Get16(r + 45);
  // A set without a model matches only a record that has no nodes of either kind.
  const bool nodesMatch = model ? model->us_NumNodes == m && model->us_NumEmbedded == e : m == 0 && e == 0;
  // A mismatch drops just the node data. Flags, hoarding level and channels are still restored,
  // because their offsets follow the record's counts and not the model's.
  if (!nodesMatch)
    ERRORBox("Node/Embedded node count changed on mesh %s since save\nCannot safely restore node data - expect some "
             "(hopefully minor) problems with this ride",
             model ? reinterpret_cast<const char*>(model) + 24 : "");
  // The low seven bits stand for set flags 5 to 11, so a saved 3 becomes 0x60; 0x80 and 0x100
  // carry the coaster and sign marks.
  const uint32_t bits = Get32(r + 29);
  set->flags &= ~(0xFE0u | 0x8000000u);
  set->flags |= (bits & 0x7F) << 5;
  if (bits & 0x80) set->flags |= RSET_COASTER;
  if (bits & 0x100) set->flags |= RSET_SIGN;
  set->tag16 = Get16(r + 33);
  std::memcpy(&set->hoardingLevel, r + 35, 4);
  ReactivateHoardings(set);
  if (nodesMatch && model) {
    if (sDataNodeState* state = set->mesh->dataNodes) {
      state->flags = Get32(r + 47);
      state->enabledHeads = Get32(r + 51);
      for (uint32_t i = 0; i < e; ++i) {
        state->entries[i].flags = Get32(r + kFixed + 8 * i);
        state->entries[i].script = static_cast<int32_t>(Get32(r + kFixed + 8 * i + 4));
      }
    }
    for (uint32_t n = 0; n < m; ++n)
      if (tag_sMiniNode* node = ModelNode(model, n))
        node->ul_Flags = UnpackNode(node->ul_Flags, Get32(r + kFixed + 8 * e + 4 * n));
  }
  bool create = false;
  // The channels start after the node data of the record, even where that data was passed over.
  const uint8_t* c = r + kFixed + 8 * e + 4 * m;
  // The lower of the two counts is used, so neither the record nor the set's channel table is
  // overrun.
  for (uint32_t i = 0; i < channels && i < set->numChannels; ++i) {
    sAnimTimeControlSave saved;
    std::memcpy(&saved, c + kChannel * i, sizeof saved);
    // A result of 1 means the channel is on slot 0. One such channel is enough to keep
    // StaticifyCreateOnlyAnimNodes from running below.
    if (RestoreAnimTime(set, &set->channels[i], &saved) & 1) create = true;
    if (set->channels[i].slot < kRideSlots) set->flags |= RSET_APPLY_UNDRAWN;
  }
  if (!create) StaticifyCreateOnlyAnimNodes(set);
  // Comes last, when flags and channels already hold their saved values.
  if (set->flags & RSET_ACTIVE_OVERRIDDEN)
    OverrideActiveChannels(set);
  else
    GetNumActiveChannels(set);
}

}  // namespace

// Copies a saved channel into the live one and returns 1 when it ends up on slot 0, otherwise 0.
int RestoreAnimTime(tag_sRideAnimSet* set, sAnimTimeControl* c, const sAnimTimeControlSave* s) {
  c->flags = s->flags;
  // Slots past the request values would index past the set's slot table.
  c->slot = s->slot <= ANIM_FINISH ? s->slot : ANIM_NONE;
  c->index = s->index;
  c->startTime = s->startTime;
  c->currentTime = s->currentTime;
  c->lastTime = s->lastTime;
  c->speed = s->speed;
  c->deferredSlot = s->deferredSlot <= ANIM_FINISH ? s->deferredSlot : ANIM_NONE;
  c->deferredIndex = s->deferredIndex;
  c->deferredMode = s->deferredMode;
  c->deferredSpeed = s->deferredSpeed;
  if (c->flags & CHAN_HOLD_END) c->flags |= CHAN_APPLY_AGAIN;
  // The index comes unchecked from the save, so the header is looked up only once the pair is
  // known to be valid for this set.
  if (IsValidAnimation(set, c->slot, c->index)) RestoreAnimTimeStats(c, RideAnimHeader(set, c->slot, c->index));
  return c->slot == 0 ? 1 : 0;
}

int SaveRides(void* stream) {
  // Sets whose type is not loaded are left out, as their channel count cannot be found.
  auto saved = [](int32_t e) { return gRideAnimSets[e] && TypeLoaded(gRideAnimSets[e]->typeId); };
  // Rides plus holes give the highest used slot, as Recount defines them.
  const int32_t highest = gRideCountB + gRideCountA < kRideSetSlots ? gRideCountB + gRideCountA : kRideSetSlots - 1;
  bool all = true;
  for (int32_t e = 1; e <= highest; ++e)
    if (gRideAnimSets[e] && !saved(e)) all = false;
  int32_t count = gRideCountB, holes = gRideCountA, run = gRideFirstFree, last = highest;
  // When a set is left out, the header has to describe what is written and not the live table.
  // With slots 1 to 3 in use and 2 left out, it holds count 2, holes 1 and run 1.
  if (!all) {
    count = 0, last = 0;
    for (int32_t e = 1; e <= highest; ++e)
      if (saved(e)) ++count, last = e;
    holes = last - count;
    run = 0;
    while (run < last && saved(run + 1)) ++run;
  }
  // This pass must add up the same lengths as the writing pass below, since the buffer does not
  // grow.
  size_t size = 12;
  for (int32_t e = 1; e <= last; ++e) {
    const tag_sV3E2Header* model = saved(e) ? Model(gRideAnimSets[e]) : nullptr;
    size += saved(e) ? RecordLength(model ? model->us_NumEmbedded : 0, model ? model->us_NumNodes : 0,
                                    Channels(gRideAnimSets[e]->typeId))
                     : 1;
  }
  // The zero fill matters: skipped slots need their 0 byte, and fields without a source, such as
  // those of a set with no mesh, are written as 0.
  std::vector<uint8_t> b(size, 0);
  Put32(b, 0, static_cast<uint32_t>(count));
  Put32(b, 4, static_cast<uint32_t>(holes));
  Put32(b, 8, static_cast<uint32_t>(run));
  size_t at = 12;
  for (int32_t e = 1; e <= last; ++e) {
    if (!saved(e)) {
      ++at;
      continue;
    }
    const tag_sRideAnimSet* set = gRideAnimSets[e];
    tag_sV3E2Header* model = Model(set);
    const uint32_t m = model ? model->us_NumNodes : 0, em = model ? model->us_NumEmbedded : 0;
    const uint32_t channels = Channels(set->typeId);
    b[at] = 1;
    Put32(b, at + 1, static_cast<uint32_t>(set->typeId));
    Put32(b, at + 5, static_cast<uint32_t>(set->cellX));
    Put32(b, at + 9, static_cast<uint32_t>(set->cellY));
    Put32(b, at + 13, static_cast<uint32_t>(set->footprintWidth));
    Put32(b, at + 17, static_cast<uint32_t>(set->footprintHeight));
    Put32(b, at + 21, set->instanceFlags);
    Put32(b, at + 25, set->scriptId);
    uint32_t bits = (set->flags >> 5) & 0x7F;
    if (set->flags & RSET_COASTER) bits |= 0x80;
    if (set->flags & RSET_SIGN) bits |= 0x100;
    Put32(b, at + 29, bits);
    Put16(b, at + 33, set->tag16);
    std::memcpy(b.data() + at + 35, &set->hoardingLevel, 4);
    Put32(b, at + 39, static_cast<uint32_t>(set->mesh ? set->mesh->rotation : 0));
    Put16(b, at + 43, static_cast<uint16_t>(m));
    Put16(b, at + 45, static_cast<uint16_t>(em));
    const sDataNodeState* state = set->mesh ? set->mesh->dataNodes : nullptr;
    if (state) {
      Put32(b, at + 47, state->flags);
      Put32(b, at + 51, state->enabledHeads);
      for (uint32_t i = 0; i < em; ++i) {
        Put32(b, at + kFixed + 8 * i, state->entries[i].flags);
        Put32(b, at + kFixed + 8 * i + 4, static_cast<uint32_t>(state->entries[i].script));
      }
    }
    for (uint32_t n = 0; n < m; ++n)
      if (const tag_sMiniNode* node = ModelNode(model, n)) Put32(b, at + kFixed + 8 * em + 4 * n, PackNode(node->ul_Flags));
    const size_t c = at + kFixed + 8 * em + 4 * m;
    // Room is kept for the type's full channel count, which the loader goes by; channels the set
    // lacks stay zero.
    for (uint32_t i = 0; i < channels && i < set->numChannels; ++i) {
      const sAnimTimeControl& ch = set->channels[i];
      // The values are given by position, so their order must follow the fields of
      // sAnimTimeControlSave.
      const sAnimTimeControlSave s{ch.flags,    ch.slot,         ch.index,          ch.startTime,
                                   ch.currentTime, ch.lastTime,  ch.speed,          ch.deferredSlot,
                                   ch.deferredIndex, ch.deferredMode, ch.deferredSpeed};
      std::memcpy(b.data() + c + kChannel * i, &s, sizeof s);
    }
    at += RecordLength(em, m, channels);
  }
  const uint32_t n = static_cast<uint32_t>(size);
  int32_t done = 0;
  if (QdFile_Write(stream, &n, 4, &done) < 0 || done != 4) {
    KellsUtilities::UDebug("write failed");
    return 0;
  }
  done = 0;
  if (QdFile_Write(stream, b.data(), n, &done) < 0 || done != static_cast<int32_t>(n)) return 0;
  return 1;
}

// Returns 0 when the stream cannot be read or a record runs past the block. A ride that cannot be
// made is passed over and does not fail the load.
int LoadRides(void* stream) {
  uint32_t size = 0;
  int32_t done = 0;
  if (QdFile_Read(stream, &size, 4, &done) < 0 || done != 4) {
    KellsUtilities::UDebug("read failed");
    return 0;
  }
  // The three header words take 12 bytes. The third, the filled run, is not read here because
  // Recount works it out again.
  if (size < 12 || size > kMaxBlock) return 0;
  std::vector<uint8_t> block(size);
  done = 0;
  if (QdFile_Read(stream, block.data(), size, &done) < 0 || done != static_cast<int32_t>(size)) return 0;
  const int32_t count = static_cast<int32_t>(Get32(block.data())), holes = static_cast<int32_t>(Get32(block.data() + 4));
  // Added in 64 bits, so two large counts cannot overflow into a total that looks valid.
  if (count < 0 || holes < 0 || int64_t{count} + holes > kRideSetSlots - 1) return 0;
  const int32_t total = count + holes;
  TickRideAnims();
  uint32_t pos = 12;
  for (int32_t j = 1; j <= total; ++j) {
    if (pos >= size) return 0;
    if (block[pos] == 0) {
      ++pos;
      continue;
    }
    if (size - pos < kFixed) return 0;
    const uint8_t* r = block.data() + pos;
    const int32_t typeId = static_cast<int32_t>(Get32(r + 1));
    const uint32_t typeIndex = RideTypeIndexOfTypeId(typeId);
    if (!typeIndex) {
      // Without the type the length has to be deduced from the records that follow. If that fails
      // the next record cannot be found, so loading stops there, keeps the rides made so far and
      // still returns 1.
      const int64_t fit = FitChannels(block.data(), size, pos, j, total);
      if (fit < 0) break;
      pos += RecordLength(Get16(r + 45), Get16(r + 43), static_cast<uint32_t>(fit));
      continue;
    }
    const uint32_t channels = gRideTypes[typeIndex]->numChannels;
    const uint32_t length = RecordLength(Get16(r + 45), Get16(r + 43), channels);
    // Restore does no bounds checks of its own and relies on this one.
    if (size - pos < length) return 0;
    const int32_t width = static_cast<int32_t>(Get32(r + 13)), height = static_cast<int32_t>(Get32(r + 17));
    int32_t smallMap[2] = {width, height};
    const RideInfo* record = gRideDatabase.GetRideInfo(static_cast<uint16_t>(typeId));
    // A type missing from the database gets a shape made of just the saved width and height, or
    // none if either is 0. It points into smallMap, which therefore has to live until InstanceRide
    // returns.
    const RideShape* shape = record ? record->mBalance.Map("Info", "Shape")
                                    : (width && height ? reinterpret_cast<const RideShape*>(smallMap) : nullptr);
    const sFixedRideParams place{static_cast<int32_t>(Get32(r + 5)), static_cast<int32_t>(Get32(r + 9)),
                                 static_cast<int32_t>(Get32(r + 39)), shape};
    // The saved slot j is passed along, and Restore works on the slot that comes back; 0 means
    // nothing was made.
    const uint32_t made = InstanceRide(typeIndex, Get32(r + 21), &place, 0, Get32(r + 25), nullptr, width, height, j, 1);
    if (made) Restore(gRideAnimSets[made], r, channels);
    pos += length;
  }
  // Skipped or failed rides leave more holes than the header says, so the counters are taken from
  // the table itself.
  Recount();
  return 1;
}

// Packs the type id in the low 32 bits and the entry number in the high 32, so type 300 at entry 7
// gives 0x70000012C. A result of 0 means that no missing type was found or the block could not be
// followed.
uint64_t PortMissingSavedRideType(const uint8_t* bytes, size_t length) {
  const uint32_t gsys = Tag("GSYS"), rsys = Tag("RSYS");
  for (size_t i = 8; bytes && i + 4 <= length; ++i) {
    if (Get32(bytes + i - 4) != gsys) continue;
    const uint32_t n = Get32(bytes + i);
    // The tag's bytes may turn up by chance, so a match counts only if the length after it leads
    // exactly to the next tag. The 64-bit sum keeps a huge length from wrapping.
    if (i + 4 + uint64_t{n} + 4 > length || Get32(bytes + i + 4 + n) != rsys) continue;
    const uint8_t* block = bytes + i + 4;
    if (n < 12) return 0;
    const int64_t total = int64_t{Get32(block)} + Get32(block + 4);
    if (total == 0 || total > kRideSetSlots - 1) return 0;
    uint32_t pos = 12;
    for (int32_t j = 1; j <= total; ++j) {
      if (pos >= n) return 0;
      if (block[pos] == 0) {
        ++pos;
        continue;
      }
      if (n - pos < kFixed) return 0;
      const int32_t typeId = static_cast<int32_t>(Get32(block + pos + 1));
      if (!TypeLoaded(typeId)) {
        // Type id 0 is not reported; its record is stepped over by fitting its length, as
        // LoadRides does.
        if (typeId != 0) return static_cast<uint32_t>(typeId) | uint64_t{static_cast<uint32_t>(j)} << 32;
        const int64_t fit = FitChannels(block, n, pos, j, static_cast<int32_t>(total));
        if (fit < 0) return 0;
        pos += RecordLength(Get16(block + pos + 45), Get16(block + pos + 43), static_cast<uint32_t>(fit));
        continue;
      }
      pos += RecordLength(Get16(block + pos + 45), Get16(block + pos + 43), Channels(typeId));
      if (pos > n) return 0;
    }
    return 0;
  }
  return 0;
}
