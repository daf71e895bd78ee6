/*
 * Reads a V3E2 model file into one heap block and turns the file offsets stored in it into arena
 * offsets, which V3E2At can then resolve to pointers. LoadV3E2Header reads the file, refuses a bad
 * one and then calls the Fix functions, each of which adds the header's base to the offsets in one
 * kind of record. A table is found through its owner, so the owner's offsets must be relocated
 * before the table's records. Relocation works in place and must happen exactly once, after
 * V3E2FileSound has passed the raw bytes.
 */
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/log.h"
#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/models/v3e2.h"
#include "engine/models/v3e2_check.h"
#include "host/content_overlays.h"

namespace {

// Zero means that nothing is there and stays zero, so later null tests still work. With a base of
// 0x1000, offset 0xB8 becomes 0x10B8. A second call would add the base again.
void Relocate(uint32_t& field, uint32_t base) {
  if (field) field += base;
}

uint32_t BaseOf(tag_sV3E2Header* base) { return kvl::ArenaOffset(base); }

void LogOpenFailure(const char* path) {
  KellsUtilities::ULogManager logger;
  logger.SetContext("engine", "v3e2_load.cpp", __LINE__, 0);
  logger.Log("Error: Could not open V3E2 file '%s' for reading", path);
}

void Verdict(const char* path, const char* verdict) { KellsUtilities::UDebug("%s (%s)", path, verdict); }

void FreeBlock(void* block) { gFree(block); }

// The first 20-byte name of a texture's information record, when it has one.
bool IsDoorwayTexture(const sTextureInfo& info) {
  // The expected name has 17 characters and its terminator is the 18th, so a limit of 20 compares
  // the whole name without reading past the 20-byte entry. A longer name with the same start does
  // not match.
  if (info.us_NumNames == 0 || info.p_Names == 0) return false;
  const char* name = V3E2At<char>(info.p_Names);
  return strncasecmp(name, "doorway_alpha.tga", 20) == 0;
}

// Runs after FixGeometry, when both the face sets' texture offsets and the table's own offset
// carry the same base. Their difference is then still the distance within the file. The
// information records run parallel to the texture records, so one index serves both tables.
void MarkDoorways(tag_sV3E2Header* header) {
  auto* sets = V3E2At<sFaceSet>(header->p_FaceSets);
  auto* infos = V3E2At<sTextureInfo>(header->p_TextureInfo);
  if (!sets || !header->p_Textures || !infos) return;
  for (uint32_t s = 0; s < header->us_NumFaceSets; ++s) {
    sFaceSet& set = sets[s];
    // A texture below the table would make the unsigned subtraction wrap to a huge index. Records
    // are 8 bytes apart, so a difference of 24 gives index 3.
    if (set.p_Texture == 0 || set.p_Texture < header->p_Textures) continue;
    const uint32_t index = (set.p_Texture - header->p_Textures) / 8;
    if (index >= header->us_NumTextures) continue;
    if (IsDoorwayTexture(infos[index])) set.uc_LoadFlags |= 1;
  }
}

// Needs the header's own offsets relocated already, since every table is reached through them.
// Faces must come before nodes, because FixNodeRecords counts normals from the rotated face words.
// The mini nodes are what remains after the full ones: 10 nodes with 4 full ones leave 6.
void FixGeometry(tag_sV3E2Header* header, uint32_t flags) {
  FixTextureInfoRecords(V3E2At<sTextureInfo>(header->p_TextureInfo), header->us_NumTextures,
                        (flags & V3E2LOAD_FIRSTFRAME) != 0, header);
  if (header->p_HField) FixHeightFieldRecords(V3E2At<sHField>(header->p_HField), header);
  FixUVRecords(V3E2At<void>(header->p_UVs), header->us_NumUVBlocks, header);
  if (header->p_Shapes) FixShapeRecords(V3E2At<tag_sShape>(header->p_Shapes), header->us_NumShapes, header);
  FixTextureRecords(V3E2At<sTexture>(header->p_Textures), header->us_NumTextures, header);
  FixFaceSetRecords(V3E2At<sFaceSet>(header->p_FaceSets), header->us_NumFaceSets, header);
  FixFaceRecords(V3E2At<sFace>(header->p_Faces), header->us_NumFaces, header);
  FixNodeRecords(V3E2At<tag_sNode>(header->p_Nodes), header->us_NumFullNodes, header);
  FixMiniNodeRecords(V3E2At<tag_sMiniNode>(header->p_MiniNodes),
                     static_cast<uint32_t>(header->us_NumNodes - header->us_NumFullNodes), header);
}

// The animation block, by its version: a newer block or an older one is dropped from the model.
void FixAnimation(tag_sV3E2Header* header, const char* path) {
  // Only the animated flag goes, so the geometry stays announced and the model can be used without
  // its animation.
  if (header->ul_AnimVersion > V3E2_ANIMVERSION) {
    header->ul_Flags &= ~MODEL_ANIMATED;
    header->p_Anim = 0;
    Verdict(path, "OldCode");
    return;
  }
  // All flags are cleared here, so the returned header no longer announces geometry either,
  // although FixGeometry may already have run.
  if (header->ul_AnimVersion < V3E2_ANIMVERSION) {
    header->p_Anim = 0;
    header->ul_Flags = 0;
    Verdict(path, "DeadAnim");
    return;
  }
  // The block's own offsets come first, because each call below reads its table's place from them.
  // FixShapeRecords is the same function the header's shapes went through; it must not meet the
  // same record twice.
  auto* anim = V3E2At<tag_sAnimHeader>(header->p_Anim);
  FixAnimPointers(anim, header);
  FixShapeRecords(V3E2At<tag_sShape>(anim->p_Shapes), anim->us_NumShapes, header);
  FixAnimTextureRecords(V3E2At<sAnimatedTexture>(anim->p_AnimTextures), anim->us_NumAnimTextures, header);
  FixAnimNodeRecords(V3E2At<tag_sNodeAnim>(anim->p_NodeAnims), anim->us_NumNodeAnims, header);
  FixAnimScaleKeyRecords(V3E2At<sScaleKey>(anim->p_ScaleKeys), anim->us_NumScaleKeys, header);
  FixAnimQuatKeys(V3E2At<sQuatKey>(anim->p_QuatKeys), anim->us_NumQuatKeys, header);
  FixAnimNodesToDisable(V3E2At<uint16_t>(anim->p_Disabled), anim->us_NumDisabled, header);
  Verdict(path, "Ok");
}

// Splits off the next path component, ended by a separator; false when the path ends first.
bool NextComponent(const char*& at, const char*& start, size_t& length) {
  // On success `at` is left just past the separator, ready for the next call. Two separators in a
  // row give a component of length 0. On failure `length` is not written and `at` rests on the
  // terminator.
  start = at;
  while (*at && *at != '/' && *at != '\\' && *at != ':') ++at;
  if (!*at) return false;
  length = static_cast<size_t>(at - start);
  ++at;
  return true;
}

// A component is not terminated where it ends, so its length is compared as well; otherwise "lev"
// would match "levels".
bool ComponentIs(const char* start, size_t length, const char* word) {
  return std::strlen(word) == length && strncasecmp(start, word, length) == 0;
}

}  // namespace

// For "data/levels/jungle/gate.x" the result is "jungle" with length 6. The pointer leads into
// `path`, is not terminated there, and lives only as long as `path` does. "data/levels/jungle"
// fails because the third component has no separator after it.
bool LevelWorldPath(const char* path, const char*& world, size_t& worldLength) {
  if (!path) return false;
  const char* at = path;
  const char* start[3];
  size_t length[3];
  for (int i = 0; i < 3; ++i)
    if (!NextComponent(at, start[i], length[i])) return false;
  if (!ComponentIs(start[0], length[0], "data")) return false;
  if (!ComponentIs(start[1], length[1], "levels") && !ComponentIs(start[1], length[1], "lobby")) return false;
  // Both results are written before the last test, which refuses a path ending right after the
  // world's separator. They count only when the function returns true.
  world = start[2];
  worldLength = length[2];
  return *at != 0;
}

bool LevelWorldIs(const char* world, size_t worldLength, const char* folder) {
  return ComponentIs(world, worldLength, folder);
}

bool V3E2DoorwayPath(const char* path) {
  const char* world;
  size_t length;
  if (!LevelWorldPath(path, world, length)) return false;
  // An entry without a folder is skipped before ComponentIs, which would otherwise measure a null
  // string.
  return std::any_of(kvl::kBkwWorlds.begin(), kvl::kBkwWorlds.end(),
                     [&](const kvl::BkwWorld& w) { return w.folder && ComponentIs(world, length, w.folder); });
}

// Steps through the header as an unbroken run of 32-bit offsets from p_Unused to p_Embedded. A
// field of another kind placed between them would get the base added too. p_Anim and p_Shapes are
// relocated separately, outside this run.
void FixMainPointers(tag_sV3E2Header* header, tag_sV3E2Header* base) {
  const uint32_t b = BaseOf(base);
  for (uint32_t* field = &header->p_Unused; field <= &header->p_Embedded; ++field) Relocate(*field, b);
  Relocate(header->p_Anim, b);
  Relocate(header->p_Shapes, b);
}

void FixNodePointers(tag_sNode* node, tag_sV3E2Header* base) {
  const uint32_t b = BaseOf(base);
  for (uint32_t* field : {&node->p_Parent, &node->p_Sibling, &node->p_Child, &node->p_Name, &node->p_Positions,
                          &node->p_Normals, &node->p_UVs, &node->p_FaceSets, &node->p_Faces, &node->p_VertexPositions})
    Relocate(*field, b);
}

const sHField* ModelHeightField(const tag_sV3E2Header* model) {
  return model ? V3E2At<sHField>(model->p_HField) : nullptr;
}

const uint8_t* ModelTextureTable(const tag_sV3E2Header* model) {
  return model ? V3E2At<uint8_t>(model->p_Textures) : nullptr;
}

uint32_t ModelTextureCount(const tag_sV3E2Header* model) { return model ? model->us_NumTextures : 0; }

// Returns the highest normal index used by the node's faces plus one, but at least its vertex
// count. The node's offsets must be relocated and the face words already rotated by
// FixFaceRecords, since bit 0 is shifted away here: word 0x000B names normal 5 and asks for a
// count of 6.
uint32_t V3E2NodeNormalCount(const tag_sNode* node) {
  uint32_t count = node->us_NumVertices;
  const auto* sets = V3E2At<sFaceSet>(node->p_FaceSets);
  const auto* faces = V3E2At<sFace>(node->p_Faces);
  if (!sets || !faces) return count;
  // Read by copying: a record out of place must not be read through a misaligned pointer.
  for (uint32_t s = 0; s < node->us_NumFaceSets; ++s) {
    sFaceSet set;
    std::memcpy(&set, sets + s, sizeof set);
    for (uint32_t f = set.us_FirstFace; f < uint32_t{set.us_FirstFace} + set.us_NumFaces; ++f) {
      uint16_t normal;
      std::memcpy(&normal, reinterpret_cast<const uint8_t*>(faces + f) + offsetof(sFace, us_Normal), sizeof normal);
      count = std::max<uint32_t>(count, (normal >> 1) + 1u);
    }
  }
  return count;
}

void FixNodeRecords(tag_sNode* nodes, uint32_t count, tag_sV3E2Header* base) {
  if (!nodes) return;
  for (uint32_t n = 0; n < count; ++n) {
    // The offsets must be relocated before the count below follows them to the face sets and
    // faces.
    FixNodePointers(&nodes[n], base);
    // The normals' byte order is the machine's: the count is all a swap would need.
    (void)V3E2NodeNormalCount(&nodes[n]);
  }
}

void FixMiniNodeRecords(tag_sMiniNode* nodes, uint32_t count, tag_sV3E2Header* base) {
  if (!nodes) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t n = 0; n < count; ++n)
    for (uint32_t* field : {&nodes[n].p_Parent, &nodes[n].p_Sibling, &nodes[n].p_Child, &nodes[n].p_Name})
      Relocate(*field, b);
}

void FixFaceSetRecords(sFaceSet* sets, uint32_t count, tag_sV3E2Header* base) {
  if (!sets) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t s = 0; s < count; ++s) Relocate(sets[s].p_Texture, b);
}

// Rotates each word left by one bit, so the file's top bit moves to bit 0 and the normal's index
// to the 15 bits above it: 0x8005 becomes 0x000B. A second pass would rotate again and spoil the
// index.
void FixFaceRecords(sFace* faces, uint32_t count, tag_sV3E2Header*) {
  if (!faces) return;
  for (uint32_t f = 0; f < count; ++f) {
    const uint16_t word = faces[f].us_Normal;
    faces[f].us_Normal = static_cast<uint16_t>(word << 1 | word >> 15);
  }
}

// Texture and UV records stay as they were read; nothing in them is relocated here.
void FixTextureRecords(sTexture*, uint32_t, tag_sV3E2Header*) {}
void FixUVRecords(void*, uint32_t, tag_sV3E2Header*) {}

void FixTextureInfoRecords(sTextureInfo* infos, uint32_t count, bool firstFrameOnly, tag_sV3E2Header* base) {
  if (!infos) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t i = 0; i < count; ++i) {
    // Whatever the file holds in p_Folder is dropped, not relocated.
    infos[i].p_Folder = 0;
    Relocate(infos[i].p_Names, b);
    // First-frame loading cuts the list to one name and clears flag bit 0. The name table itself
    // stays whole in the block.
    if (firstFrameOnly) {
      infos[i].ul_Flags &= ~1u;
      infos[i].us_NumNames = 1;
    }
  }
}

void FixShapeRecords(tag_sShape* shapes, uint32_t count, tag_sV3E2Header* base) {
  if (!shapes) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t s = 0; s < count; ++s) {
    Relocate(shapes[s].p_Points, b);
    Relocate(shapes[s].p_Pairs, b);
  }
}

void FixEmbeddedRecords(sEmbeddedData* records, uint32_t count, tag_sV3E2Header* base) {
  if (!records) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t e = 0; e < count; ++e) {
    Relocate(records[e].p_Attachment, b);
    Relocate(records[e].p_Floats, b);
  }
}

void FixHeightFieldRecords(sHField* field, tag_sV3E2Header* base) {
  if (!field) return;
  const uint32_t b = BaseOf(base);
  Relocate(field->heights, b);
  Relocate(field->cells, b);
}

// Like FixMainPointers, this relies on the offsets from p_Shapes to p_Other1 lying side by side
// with nothing else between them.
void FixAnimPointers(tag_sAnimHeader* anim, tag_sV3E2Header* base) {
  if (!anim) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t* field = &anim->p_Shapes; field <= &anim->p_Other1; ++field) Relocate(*field, b);
}

void FixAnimTextureRecords(sAnimatedTexture* textures, uint32_t count, tag_sV3E2Header* base) {
  if (!textures) return;
  const uint32_t b = BaseOf(base);
  for (uint32_t t = 0; t < count; ++t) Relocate(textures[t].p_Entries, b);
}

// p_Morph is left out on purpose of this list: FixAnimMorphRecords relocates it, and doing it here
// as well would add the base twice.
void FixAnimNodePointers(tag_sNodeAnim* record, tag_sV3E2Header* base) {
  const uint32_t b = BaseOf(base);
  for (uint32_t* field : {&record->p_Shape, &record->p_QuatKeys, &record->p_ScaleKeys, &record->p_Path,
                          &record->p_UVAnim, &record->p_Enable, &record->p_QuatRecords})
    Relocate(*field, b);
}

void FixAnimPathRecords(sPathController* path, tag_sV3E2Header* base) {
  if (path) Relocate(path->p_Values, BaseOf(base));
}

void FixAnimUVRecords(sUVAnim* uv, tag_sV3E2Header* base) {
  if (!uv) return;
  const uint32_t b = BaseOf(base);
  Relocate(uv->p_PairsA, b);
  Relocate(uv->p_ListB, b);
  Relocate(uv->p_PairsB, b);
}

// Reverses the order of three 10-bit fields. Old bits 20-29 go to bits 2-11, bits 10-19 to bits
// 12-21, and bits 0-9 to bits 22-31; the old top two bits are lost. Fields 1, 2 and 3 from the
// bottom, 0x00300801, become 0x0040200C.
uint32_t RearrangeMorphWord(uint32_t old) {
  return ((old >> 20 << 2) & 0xFFCu) | ((old >> 10 << 12) & 0x3FF000u) | (old << 22);
}

// Expects a record with a morph, since the result is used without a null test. The flag decides
// which layout p_Morph leads to, and the short one needs only its two offsets relocated.
void FixAnimMorphRecords(tag_sNodeAnim* record, tag_sV3E2Header* base) {
  const uint32_t b = BaseOf(base);
  Relocate(record->p_Morph, b);
  if (record->ul_Flags & NODEANIM_SHORTMORPH) {
    auto* morph = V3E2At<sShortMorph>(record->p_Morph);
    Relocate(morph->p_Other, b);
    Relocate(morph->p_Points, b);
    return;
  }
  auto* set = V3E2At<sMorphSet>(record->p_Morph);
  Relocate(set->p_Keys, b);
  Relocate(set->p_Pairs, b);
  auto* keys = V3E2At<sMorphKey>(set->p_Keys);
  for (uint32_t k = 0; keys && k < set->us_NumKeys; ++k) {
    sMorphKey& key = keys[k];
    Relocate(key.p_Indices, b);
    Relocate(key.p_Frames, b);
    Relocate(key.p_Words, b);
    auto* words = V3E2At<uint32_t>(key.p_Words);
    // There is one word for each moved point in each key: 3 keys moving 4 points have 12 words.
    // Each is rewritten in place, so a word list shared by two keys would be rearranged twice.
    const uint32_t total = uint32_t{key.us_NumKeys} * key.us_NumMoved;
    for (uint32_t w = 0; words && w < total; ++w) words[w] = RearrangeMorphWord(words[w]);
  }
}

void FixAnimNodeRecords(tag_sNodeAnim* records, uint32_t count, tag_sV3E2Header* base) {
  if (!records) return;
  for (uint32_t n = 0; n < count; ++n) {
    tag_sNodeAnim& record = records[n];
    // Comes first because the path, UV and enable records below are looked up through the offsets
    // it relocates.
    FixAnimNodePointers(&record, base);
    if (record.p_Path) FixAnimPathRecords(V3E2At<sPathController>(record.p_Path), base);
    if (record.p_Morph) FixAnimMorphRecords(&record, base);
    if (record.p_UVAnim) FixAnimUVRecords(V3E2At<sUVAnim>(record.p_UVAnim), base);
    FixAnimEnableRecords(V3E2At<int16_t>(record.p_Enable), record.us_NumEnable, base);
  }
}

void FixAnimScaleKeyRecords(sScaleKey*, uint32_t, tag_sV3E2Header*) {}
void FixAnimQuatKeys(sQuatKey*, uint32_t, tag_sV3E2Header*) {}
void FixAnimNodesToDisable(uint16_t*, uint32_t, tag_sV3E2Header*) {}
void FixAnimEnableRecords(int16_t*, uint32_t, tag_sV3E2Header*) {}

// Returns a header inside its own heap block, to be released with FreeV3E2Header, or null with
// nothing left allocated. A model whose animation is dropped still counts as loaded.
tag_sV3E2Header* LoadV3E2Header(const char* path, uint32_t flags) {
  if (!path) return nullptr;
  void* file = gFileOpen(path, "rb");
  if (!file) {
    LogOpenFailure(path);
    return nullptr;
  }
  // Asked right after opening, before any read; the answer is taken as the file's length.
  const long length = gFileTell(file);
  void* block = nullptr;
  // The limit keeps the 4 bytes added for alignment from wrapping the 32-bit size.
  if (length > 0 && static_cast<unsigned long>(length) <= 0xFFFFFFF0ul)
    block = gMalloc(static_cast<uint32_t>(length) + 4);
  if (!block) {
    gFileClose(file);
    return nullptr;
  }
  auto* start = static_cast<uint8_t*>(block);
  AlignTo64Bit(start);
  const size_t size = static_cast<size_t>(length);
  const size_t read = gFileRead(start, 1, size, file);
  gFileClose(file);

  // A file too short for its header, or cut short while read, is damaged before anything is read.
  if (read != size || size < kV3E2HeaderBytes) {
    Verdict(path, "Damaged");
    FreeBlock(block);
    return nullptr;
  }
  auto* header = reinterpret_cast<tag_sV3E2Header*>(start);
  // Alignment may have moved the header away from the start of the block, so the address to free
  // is kept separately.
  header->p_Block = kvl::ArenaOffset(block);

  // The first test that fits gives the verdict. The magic number goes first, because the other
  // fields mean nothing in a foreign file, and the full check of the tables goes last.
  // V3E2LOAD_MASTER demands a file without an animation block, and its absence demands one with
  // it.
  const char* refusal = nullptr;
  if (header->ul_Magic != V3E2_MAGIC)
    refusal = "BadFileType";
  else if (header->ul_MeshVersion > V3E2_MESHVERSION)
    refusal = "OldCode";
  else if (header->ul_MeshVersion < V3E2_MESHVERSION && !(flags & V3E2LOAD_OLDMESH))
    refusal = "DeadMesh";
  else if ((flags & V3E2LOAD_MASTER) && header->p_Anim)
    refusal = "Master is Anim";
  else if (!(flags & V3E2LOAD_MASTER) && !header->p_Anim)
    refusal = "Anim is Master";
  else if (!V3E2FileSound(start, size))
    refusal = "Damaged";
  if (refusal) {
    Verdict(path, refusal);
    FreeBlock(block);
    return nullptr;
  }

  header->p_Self = kvl::ArenaOffset(header);
  // This must precede every other fix, as the tables are found through these offsets.
  FixMainPointers(header, header);
  if (header->p_Embedded) FixEmbeddedRecords(V3E2At<sEmbeddedData>(header->p_Embedded), header->us_NumEmbedded, header);
  if (header->ul_Flags & MODEL_GEOMETRY) {
    FixGeometry(header, flags);
    if (gModBkwWorlds && V3E2DoorwayPath(path)) MarkDoorways(header);
  }
  // FixAnimation logs its own verdict, so returning here keeps a second one from being logged
  // below.
  if (header->p_Anim) {
    FixAnimation(header, path);
    return header;
  }
  Verdict(path, header->ul_MeshVersion == V3E2_MESHVERSION ? "Ok" : "OldMesh");
  return header;
}

// The header lies inside the block being freed, so every pointer taken from the model ends with
// it.
void FreeV3E2Header(tag_sV3E2Header* header) {
  if (!header) return;
  void* block = V3E2At<void>(header->p_Block);
  gFree(block);
}
