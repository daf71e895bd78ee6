/*
 * Writes a ride's name on the two sign textures of its model. A texture named as a sign has its
 * file name pointer replaced by a record in a block shared by both signs, and that record keeps
 * the offset of the pixels to draw into. The first call for a model sets up block and pixels;
 * later calls find them through the texture flags and only draw again. Sets that carry a sign are
 * marked, and RegenerateRideSigns follows that mark to redraw them. The block stays with the model
 * until DestroyRideSign releases it.
 */
#include "game/rides/ride_signs.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/models/mesh_load.h"
#include "engine/scene/mesh.h"
#include "game/economy/object.h"
#include "game/game_text.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/rides/sign_render.h"
#include "game/save/file_paths.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/view/mesh_instancing.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "host/game_paths.h"
#include "platform/gdi.h"

namespace {

// What one GenerateRideSign call knows about one of the two signs; Undo reads it to put things
// back.
struct SignSlot {
  bool found = false;
  // Set only when this call replaced the file name, in which case oldNames holds the offset to
  // restore.
  bool takenHere = false;
  uint32_t texture = 0;
  sTextureInfo* info = nullptr;
  sTexture* state = nullptr;
  uint8_t* record = nullptr;
  uint32_t oldNames = 0;
};

// The record's words are copied bytewise because some, at offsets 6 and 18, are not aligned.
uint32_t RecordFlags(const uint8_t* record) {
  uint32_t v;
  std::memcpy(&v, record, 4);
  return v;
}
void SetRecordWord(uint8_t* record, uint32_t at, uint32_t v) { std::memcpy(record + at, &v, 4); }

// Which sign a texture's file name makes it (0 none, 1 or 2).
int SignByName(const sTextureInfo& info) {
  // A texture already taken over is refused, because its p_Names leads to a record and no longer
  // to a name.
  if (info.ul_Flags & (SIGNTEX_GENERATED | SIGNTEX_FIRST | SIGNTEX_SECOND) || info.us_NumNames != 1 || !info.p_Names)
    return 0;
  // The extra byte keeps the name terminated when all 20 characters are used.
  char name[21] = {};
  std::memcpy(name, V3E2At<char>(info.p_Names), 20);
  if (kvl::EqualNoCase(name, "sign1.tga")) return 1;
  if (kvl::EqualNoCase(name, "sign2.tga")) return 2;
  return 0;
}

// Face sets refer to a texture state by arena offset, so the pointer is converted before
// comparing. Returns null if no full node uses it.
tag_sNode* FirstNodeUsing(tag_sV3E2Header* model, const sTexture* state) {
  tag_sNode* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  const uint32_t offset = kvl::ArenaOffset(state);
  for (uint32_t n = 0; nodes && n < model->us_NumFullNodes; ++n) {
    const auto* sets = V3E2At<sFaceSet>(nodes[n].p_FaceSets);
    for (uint32_t s = 0; sets && s < nodes[n].us_NumFaceSets; ++s)
      if (sets[s].p_Texture == offset) return &nodes[n];
  }
  return nullptr;
}

// Undoes what a failed call took over; signs taken over before keep their records.
void Undo(SignSlot (&slots)[2], void* allocated) {
  // With its flags cleared and its name back, a texture passes SignByName again, so a later call
  // can start afresh.
  for (SignSlot& s : slots) {
    if (!s.found) continue;
    s.info->ul_Flags &= ~SIGNTEX_GENERATED;
    s.state->us_TextureFlags &= static_cast<uint16_t>(~0x80u);
    if (s.takenHere && allocated) {
      // The block goes: the texture gets its file name back instead of a freed record.
      s.info->ul_Flags &= ~(SIGNTEX_FIRST | SIGNTEX_SECOND);
      s.info->p_Names = s.oldNames;
      s.state->us_TextureFlags &= static_cast<uint16_t>(~0x400u);
    }
  }
  // Freed only after the loop, when no texture taken here points into the block any more. A block
  // from an earlier call is not passed in and survives.
  if (allocated) MReleaseFreeF(allocated);
}

// The ride type's item name as a narrow file name; false when it is not plain text.
bool NarrowName(const std::u16string& wide, std::string& out) {
  // On failure out may hold the characters copied so far, so callers must go by the result.
  out.clear();
  for (char16_t c : wide) {
    if (c == 0 || c >= 0x80) return false;
    out += static_cast<char>(c);
  }
  return !out.empty();
}

// Ride number 0 means no ride, and numbers beyond the table also give null.
tag_sRideAnimSet* RideSetOf(uint32_t ride) {
  return ride && ride < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[ride] : nullptr;
}

// Sets that stand for a type are left unmarked. The mark is also saved with the ride, so it
// survives a load.
void MarkSigned(tag_sRideAnimSet* set) {
  if (set && !(set->flags & RSET_TYPE)) set->flags |= RSET_SIGN;
}

}  // namespace

void SplitSignLines(const char16_t* lineA, const char16_t* lineB, char16_t (&outA)[kSignLineSize],
                    char16_t (&outB)[kSignLineSize]) {
  outA[0] = outB[0] = 0;
  auto copy = [](char16_t (&out)[kSignLineSize], const char16_t* from, size_t count) {
    // Copies at most kSignLineSize - 1 characters and always terminates; a null source gives an
    // empty line.
    size_t n = 0;
    for (; from && n < count && n < kSignLineSize - 1 && from[n]; ++n) out[n] = from[n];
    out[n] = 0;
  };
  if (!lineA) return;
  // Two given lines are kept as they are, even when the second is empty.
  if (lineB) {
    copy(outA, lineA, kSignLineSize);
    copy(outB, lineB, kSignLineSize);
    return;
  }
  size_t n = 0;
  while (lineA[n]) ++n;
  // Looks for the space nearest the middle, trying left before right. "Sky Ride Up" has 11
  // characters, so places 5, 4, 6 and 3 are tried, and the space at 3 gives "Sky" and "Ride Up".
  const int64_t h = static_cast<int64_t>(n / 2);
  for (size_t tried = 0; tried < n; ++tried) {
    // h, h - 1, h + 1, h - 2, h + 2, ...
    const int64_t step = static_cast<int64_t>((tried + 1) / 2);
    const int64_t at = tried == 0 ? h : (tried % 2 ? h - step : h + step);
    if (at < 0 || at >= static_cast<int64_t>(n) || lineA[at] != u' ') continue;
    copy(outA, lineA, static_cast<size_t>(at));
    // Starts one past the split, so the space itself appears on neither line.
    copy(outB, lineA + at + 1, kSignLineSize);
    return;
  }
  // Without any space the whole text goes on the first line and the second stays empty.
  copy(outA, lineA, kSignLineSize);
}

// Returns true once the sign has been drawn. Failures before the drawing stage undo what this call
// took over.
bool GenerateRideSign(tag_sRideAnimSet* set, const char* folder, const char* name, const char* fontFolder,
                      const char16_t* lineA, const char16_t* lineB) {
  if (!lineA) return false;
  char16_t a[kSignLineSize], b[kSignLineSize];
  SplitSignLines(lineA, lineB, a, b);
  tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model) return false;
  auto* states = V3E2At<sTexture>(model->p_Textures);
  auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);

  // The model's block, when one of its textures was taken over before.
  uint8_t* block = nullptr;
  // Both records share one allocation, the first sign's at its start. If only the second sign is
  // met, stepping back one record finds the same start.
  for (uint32_t t = 0; states && infos && t < model->us_NumTextures && !block; ++t) {
    if ((infos[t].ul_Flags & SIGNTEX_FIRST) && infos[t].p_Names) block = V3E2At<uint8_t>(infos[t].p_Names);
    else if ((infos[t].ul_Flags & SIGNTEX_SECOND) && infos[t].p_Names)
      block = V3E2At<uint8_t>(infos[t].p_Names) - kSignRecordSize;
  }
  void* allocated = nullptr;
  bool generate = false;
  SignSlot slots[2];
  for (uint32_t t = 0; states && infos && t < model->us_NumTextures; ++t) {
    sTextureInfo& info = infos[t];
    int sign = 0;
    if (info.ul_Flags & SIGNTEX_FIRST) sign = 1;
    else if (info.ul_Flags & SIGNTEX_SECOND) sign = 2;
    SignSlot& slot = slots[sign ? sign - 1 : 0];
    if (sign) {
      // Only the first texture found for each sign is used; further ones are left alone.
      if (slot.found) continue;
      states[t].us_TextureFlags |= 0x400;
      slot.record = V3E2At<uint8_t>(info.p_Names);
    } else {
      sign = SignByName(info);
      if (!sign || slots[sign - 1].found) continue;
      // Allocated at most once per call, and not at all when an earlier call left a block.
      if (!block) {
        allocated = MReleaseAllocF(kSignBlockSize, 1);
        if (!allocated) continue;
        block = static_cast<uint8_t*>(allocated);
      }
      SignSlot& taken = slots[sign - 1];
      taken.record = block + (sign - 1) * kSignRecordSize;
      SetRecordWord(taken.record, 6, 0x80008000u);
      // The old offset must be kept before p_Names is overwritten, or Undo could not bring the
      // file name back.
      taken.oldNames = info.p_Names;
      taken.takenHere = true;
      info.p_Names = kvl::ArenaOffset(taken.record);
      info.ul_Flags |= (sign == 1 ? SIGNTEX_FIRST : SIGNTEX_SECOND) | SIGNTEX_GENERATED;
      states[t].us_TextureFlags |= 0x480;
      generate = true;
    }
    SignSlot& s = slots[sign - 1];
    s.found = true;
    s.texture = t;
    s.info = &info;
    s.state = &states[t];
    // A record without this flag never got its pixels, so they have to be made now.
    if (!s.record || !(RecordFlags(s.record) & SIGNTEX_GENERATED)) generate = true;
  }

  const int found = (slots[0].found ? 1 : 0) + (slots[1].found ? 1 : 0);
  // Both signs are needed. A model with neither is simply not a sign ride and fails without a
  // message; just one is logged as a faulty setup.
  if (found != 2) {
    if (found == 1) KellsUtilities::UDebug("Ride %s does not have correctly set up signs\n", model->ac_Name);
    Undo(slots, allocated);
    return false;
  }
  if (generate) {
    uint32_t indices[2] = {slots[0].texture, slots[1].texture};
    CMesh* engine = set->mesh->engineMesh;
    // The array goes in holding texture numbers. What it holds afterwards is stored as word 18 of
    // each record, which is later turned into the address to draw at.
    if (!engine || !engine->GenerateRideSign(indices, 2)) {
      Undo(slots, allocated);
      return false;
    }
    for (int k = 0; k < 2; ++k) {
      SetRecordWord(slots[k].record, 18, indices[k]);
      // Set only after the pixels exist, so that the next call can skip this step and draw into
      // them again.
      SetRecordWord(slots[k].record, 0, RecordFlags(slots[k].record) | SIGNTEX_GENERATED);
    }
  }
  tag_sNode* first = FirstNodeUsing(model, slots[0].state);
  tag_sNode* second = FirstNodeUsing(model, slots[1].state);
  StripRideWrapping(set, first, 0.02f, nullptr, nullptr);
  // Both signs may be on one node, which must then be treated just once.
  if (second != first) StripRideWrapping(set, second, 0.02f, nullptr, nullptr);

  std::string base = folder ? folder : "";
  if (!base.empty() && base.back() == ':') base.pop_back();
  // Without a name the last part of the folder serves: "Rides:Dipper:" first loses its final colon
  // and then gives "Dipper".
  std::string ride = name ? name : base.substr(base.find_last_of(':') == std::string::npos ? 0 : base.find_last_of(':') + 1);
  char path[kFontPathSize];
  std::snprintf(path, sizeof path, "%s:%s_%s.sgn", base.c_str(), gText.GetLanguageName(), ride.c_str());
  // The settings file for the current language is preferred, with the one without a language
  // prefix as the fallback.
  if (!CheckFileExists(path)) std::snprintf(path, sizeof path, "%s:%s.sgn", base.c_str(), ride.c_str());
  auto renderer = std::make_unique<SignRenderer>();
  if (!renderer->sign_load_settings(path) && CheckFileExists(path)) {
    // A file read only part way holds whatever its damaged blocks gave: none of it is drawn with.
    kvl::Log("ride sign: %s cannot be read whole; the sign is drawn with the default look", path);
    renderer = std::make_unique<SignRenderer>();
  }
  if ((renderer->font1.file[0] || renderer->font2.file[0]) && !renderer->sign_install_fonts(fontFolder))
    kvl::Log("ride sign: the fonts %s and %s of %s are not in %s; the nearest faces draw the sign", renderer->font1.file,
             renderer->font2.file, path, fontFolder ? fontFolder : "");

  uint32_t pixels[2];
  std::memcpy(&pixels[0], slots[0].record + 18, 4);
  std::memcpy(&pixels[1], slots[1].record + 18, 4);
  sign_renderer_options options;
  options.line1 = a;
  options.line2 = b;
  // An offset of 0 is passed on as a null destination instead of being turned into an address.
  options.destination1 = pixels[0] ? V3E2At<void>(pixels[0]) : nullptr;
  options.destination2 = pixels[1] ? V3E2At<void>(pixels[1]) : nullptr;
  options.width = options.height = 128;
  options.format = (gei_TextureSettings.mTexelFormat == 3 || gei_TextureSettings.mTexelFormat == 5) ? 1 : 2;
  NS_Tessel::InternalHandle* dc = NS_Tessel::GetDC(nullptr);
  renderer->sign_render(dc, options);
  NS_Tessel::ReleaseDC(nullptr, dc);
  // Set only on success; DestroyRideSign does nothing without it.
  model->ul_Flags |= MODEL_HAS_SIGNS;
  MarkSigned(set);
  return true;
}

void DestroyRideSign(tag_sRideAnimSet* set) {
  tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model || !(model->ul_Flags & MODEL_HAS_SIGNS)) return;
  auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
  for (uint32_t t = 0; infos && t < model->us_NumTextures; ++t) {
    if (!(infos[t].ul_Flags & SIGNTEX_FIRST)) continue;
    // The first sign's pointer is the start of the shared block, so this one call releases both
    // records. The second sign's pointer lies inside the block and must not be freed.
    if (infos[t].p_Names) MReleaseFreeF(V3E2At<void>(infos[t].p_Names));
    infos[t].p_Names = 0;
    return;
  }
}

int GetFontPath(char* out) {
  const char* local = gKVFileInfo.GetLocalPath();
  if (!out) return 0;
  out[0] = 0;
  if (!local || !local[0]) return 0;
  const size_t n = std::strlen(local);
  // The colon is added only if missing: "Disk:" gives "Disk:Data:Fonts" and "Disk:Game" gives
  // "Disk:Game:Data:Fonts". The caller's buffer must hold kFontPathSize characters.
  std::snprintf(out, kFontPathSize, local[n - 1] == ':' ? "%s%s" : "%s:%s", local, "Data:Fonts");
  return 1;
}

uint32_t RegenerateRideSign(uint32_t ride, const char* folder, const char* name, const char16_t* lineA,
                            const char16_t* lineB) {
  if (!ride) return 0;
  char font[kFontPathSize];
  if (!GetFontPath(font)) return 0;
  uint32_t result = 1;
  // With renderer type 0 nothing is drawn and the call still counts as a success.
  if (gPlayerSettings.mRendererType != 0) result = GenerateRideSign(RideSetOf(ride), folder, name, font, lineA, lineB) ? 1 : 0;
  // Marked whatever the drawing returned, so RegenerateRideSigns will come back to this ride.
  MarkSigned(RideSetOf(ride));
  return result;
}

int RegenerateRideSignResult(CObject* ride, const char16_t* lineA, const char16_t* lineB) {
  const RideInfo* type = ride ? ride->GetDBInfo() : nullptr;
  if (!ride || !ride->MeshInstanceID || !type) return 0;
  char font[kFontPathSize];
  if (!GetFontPath(font)) return 0;
  int result = 1;
  if (gPlayerSettings.mRendererType != 0) {
    std::string name;
    // A name with characters outside ASCII cannot form the file name, so it gives 0 before any
    // drawing is tried.
    result = NarrowName(type->mFileName, name) &&
             GenerateRideSign(RideSetOf(ride->MeshInstanceID), type->mFolder, name.c_str(), font, lineA, lineB);
  }
  MarkSigned(RideSetOf(ride->MeshInstanceID));
  return result;
}

int RegenerateRideSign(CObject* ride, const char16_t* lineA, const char16_t* lineB) {
  return RegenerateRideSignResult(ride, lineA, lineB);
}

void RegenerateRideSigns() {
  if (!gWorld) return;
  uint32_t steps = 0;
  // The walk ends at the first thing that is not an object. The step limit ends it as well if the
  // links ever form a loop.
  for (CThing* thing = GetThing(gWorld->mFirstObject); thing && thing->mModel == CThing::MODEL_OBJECT && steps < kThingArraySize;
       ++steps) {
    auto* object = static_cast<CObject*>(thing);
    tag_sRideAnimSet* set = RideSetOf(object->MeshInstanceID);
    if (set && (set->flags & RSET_SIGN)) {
      char16_t a[kSignLineSize] = {}, b[kSignLineSize] = {};
      object->GetSignNameA(a, kSignLineSize);
      object->GetSignNameB(b, kSignLineSize);
      // Both buffers are passed, so the two name lines are used as they stand and no split is
      // looked for.
      RegenerateRideSign(object, a, b);
    }
    thing = GetThing(object->mNext);
  }
}
