/*
 * Converts between mesh-format files and tracks of texture coordinates over time, one set of
 * tracks per animated node. Reading follows offsets from the file header to an animation header,
 * on to the node records, and from each record to a block that locates its track table, key times
 * and key values. Writing lays these parts out back to front, keys first and animation header
 * last, so that an offset is known before it is stored. The reader reports content it does not
 * keep through the more flag.
 */
#include "assets/formats/bkw_uv_anim.h"

#include <algorithm>
#include <cstring>

namespace kvl::assets::bkw_island {
namespace {

constexpr size_t kAnimHeader = 72;
constexpr size_t kRecord = 64;
constexpr size_t kBlock = 20;

uint32_t U16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
void Set32(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  Put32(out, bits);
}

bool Fail(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

// On failure anim keeps the nodes read before the bad one, so only a true result makes it
// complete.
bool ReadUvAnim(const std::vector<uint8_t>& bytes, UvAnim& anim, std::string& error) {
  anim = UvAnim();
  const uint8_t* b = bytes.data();
  const uint64_t size = bytes.size();
  // Offsets and lengths start as fields of 32 bits or fewer and are widened to 64, so the sum
  // cannot wrap past the check.
  auto holds = [&](uint64_t offset, uint64_t length) { return offset + length <= size; };
  if (size < kMd2HeaderSize || U32(b) != kMd2Magic || U32(b + 4) != kMd2Version) {
    return Fail(error, "not a version 0xdd mesh file");
  }
  const uint64_t header = U32(b + 152);
  if (header == 0 || !holds(header, kAnimHeader)) return Fail(error, "no animation header");
  const uint8_t* h = b + header;
  for (int i = 0; i < 3; ++i) anim.animHeaderWords[i] = U32(h + 4 * i);
  for (int at : {12, 14, 16, 20, 22, 24, 26, 28}) {
    if (U16(h + at) != 0) anim.more = true;
  }
  const uint64_t count = U16(h + 18);
  if (count == 0) return true;
  const uint64_t records = U32(h + 44);
  if (!holds(records, kRecord * count)) return Fail(error, "node animations out of the file");
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* rec = b + records + kRecord * i;
    // Other kinds of tracks, and the two offsets beyond the texture block that a rewrite cannot keep.
    for (int at : {24, 28, 32, 36, 40, 48, 52}) {
      if (U32(rec + at) != 0) anim.more = true;
    }
    const uint64_t blockAt = U32(rec + 44);
    // A record without a texture block is left out, so positions in nodeAnims need not match the
    // record numbers of the file.
    if ((rec[6] & 1) == 0 || blockAt == 0) {
      anim.more = true;
      continue;
    }
    if (!holds(blockAt, kBlock)) return Fail(error, "texture animation out of the file");
    const uint8_t* block = b + blockAt;
    const uint64_t trackCount = U32(block);
    const uint64_t tableAt = U32(block + 4);
    const uint64_t keyCount = U32(block + 8);
    const uint64_t timesAt = U32(block + 12);
    const uint64_t valuesAt = U32(block + 16);
    // Three tracks over ten keys need 12, 20 and 80 bytes here. With the whole arrays checked,
    // each track below only has to stay within keyCount.
    if (!holds(tableAt, 4 * trackCount) || !holds(timesAt, 2 * keyCount) || !holds(valuesAt, 8 * keyCount)) {
      return Fail(error, "texture animation tracks out of the file");
    }
    UvNodeAnim node;
    std::copy(rec, rec + kRecord, node.record.begin());
    for (uint64_t t = 0; t < trackCount; ++t) {
      const uint64_t first = U16(b + tableAt + 4 * t);
      const uint64_t keys = U16(b + tableAt + 4 * t + 2);
      if (first + keys > keyCount) return Fail(error, "a texture track past its keys");
      std::vector<UvKey> track;
      for (uint64_t k = first; k < first + keys; ++k) {
        track.push_back({static_cast<uint16_t>(U16(b + timesAt + 2 * k)), F32(b + valuesAt + 8 * k),
                         F32(b + valuesAt + 8 * k + 4)});
      }
      node.tracks.push_back(std::move(track));
    }
    anim.nodeAnims.push_back(std::move(node));
  }
  return true;
}

std::vector<uint8_t> WriteUvAnim(const std::vector<uint8_t>& meshBytes, const std::string& name, const UvAnim& anim) {
  std::vector<uint8_t> out(meshBytes.begin(), meshBytes.begin() + std::min(meshBytes.size(), kMd2HeaderSize));
  out.resize(kMd2HeaderSize, 0);
  // The name field is 20 bytes; at most 19 are copied, which leaves a closing zero.
  std::fill(out.begin() + 24, out.begin() + 44, 0);
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 19), out.begin() + 24);
  out[48] = static_cast<uint8_t>((out[48] & ~1u) | 0x20u);
  std::fill(out.begin() + 76, out.begin() + 128, 0);
  std::fill(out.begin() + 152, out.begin() + 184, 0);

  struct Placed {
    uint64_t table, values, times, keys;
  };
  std::vector<Placed> placed;
  for (const UvNodeAnim& node : anim.nodeAnims) {
    Placed p{};
    p.table = out.size();
    uint64_t first = 0;
    // Each entry is the track's first key and its key count: tracks of 2, 3 and 1 keys give (0,
    // 2), (2, 3), (5, 1).
    for (const auto& track : node.tracks) {
      Put16(out, static_cast<uint32_t>(first));
      Put16(out, static_cast<uint32_t>(track.size()));
      first += track.size();
    }
    p.keys = first;
    p.values = out.size();
    for (const auto& track : node.tracks) {
      for (const UvKey& key : track) {
        PutF32(out, key.u);
        PutF32(out, key.v);
      }
    }
    p.times = out.size();
    for (const auto& track : node.tracks) {
      for (const UvKey& key : track) Put16(out, key.time);
    }
    while (out.size() % 4) out.push_back(0);
    placed.push_back(p);
  }
  std::vector<uint64_t> blocks;
  for (size_t i = 0; i < anim.nodeAnims.size(); ++i) {
    blocks.push_back(out.size());
    Put32(out, anim.nodeAnims[i].tracks.size());
    Put32(out, placed[i].table);
    Put32(out, placed[i].keys);
    Put32(out, placed[i].times);
    Put32(out, placed[i].values);
  }
  // Records must lie back to back, since the reader steps through them from one offset; the blocks
  // therefore go before them in a loop of their own.
  const uint64_t records = out.size();
  for (size_t i = 0; i < anim.nodeAnims.size(); ++i) {
    std::array<uint8_t, kRecord> rec = anim.nodeAnims[i].record;
    Set32(rec.data(), i);
    // The other tracks' offsets, and the +48 run with its count at +22, would point into the file
    // they were read from.
    std::fill(rec.begin() + 24, rec.begin() + 56, 0);
    rec[22] = 0;
    rec[23] = 0;
    // The reader wants both this bit and a nonzero block offset. The clearing above covers +44, so
    // the offset is set after it.
    rec[6] |= 1;
    Set32(rec.data() + 44, blocks[i]);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  const uint64_t header = out.size();
  out.resize(out.size() + kAnimHeader, 0);
  for (int i = 0; i < 3; ++i) Set32(out.data() + header + 4 * i, anim.animHeaderWords[i]);
  out[header + 18] = static_cast<uint8_t>(anim.nodeAnims.size());
  out[header + 19] = static_cast<uint8_t>(anim.nodeAnims.size() >> 8);
  Set32(out.data() + header + 44, anim.nodeAnims.empty() ? 0 : records);
  // Only now are the animation header's position and the whole file size known.
  Set32(out.data() + 152, header);
  Set32(out.data() + 44, out.size());
  return out;
}

// Nodes that are not mini are numbered first, then the mini ones, both in model order. For the
// order plain, mini, plain, mini, index 1 gives 2 + 0 = 2 and index 2 gives 1. The loop runs past
// index because later plain nodes also push mini ones back.
uint32_t FileNodeIndex(const Md2Model& model, size_t index) {
  if (index >= model.nodes.size()) return 0xFFFFFFFFu;
  uint32_t geometry = 0, earlier = 0;
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    if (!model.nodes[i].mini) ++geometry;
    if (i < index && model.nodes[i].mini == model.nodes[index].mini) ++earlier;
  }
  return model.nodes[index].mini ? geometry + earlier : earlier;
}

}  // namespace kvl::assets::bkw_island
