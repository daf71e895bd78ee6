// Drawing the console characters each frame: placing every freshly captured character where its
// sprite stands, sized from the sprite's picture; orienting riders' heads from the ride's head nodes;
// posing each model from the clip that matches what its sprite does; lighting it; and handing its
// triangles to the primitive batcher grouped by texture and blending.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_map>

#include "base/mod_flags.h"
#include "content/Ps2Characters.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/sprite_draw_parameters.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_entry.h"
#include "engine/scene/sprite_manager.h"

namespace kvl::ps2 {

namespace {

constexpr double kPi = std::numbers::pi;

// A ride's head matrix with the frame number it arrived in, so that PrepareAt can turn down one
// that is no longer being refreshed.
struct HeadNote {
  float matrix[16];
  int64_t noted;
};
// Keyed by the ride's script number, which Person::script must match. Entries are overwritten but
// not erased here; their age decides whether they count.
std::unordered_map<int, HeadNote> gHeads;

// One character that passed the posing stage of DrawAt. firstVertex is an index into gVertices,
// not a pointer, because that vector may move as later characters are added.
struct Posed {
  Person* person;
  SSpriteGameData* instance;
  uint64_t firstVertex;
  bool showSign;
};
// Working lists kept from call to call, so a steady scene allocates nothing.
std::vector<Posed> gPosed;
// Holds the vertices of all posed characters at once, while gWorld and gNormals below are refilled
// for one character at a time.
std::vector<SFVF_TLCTEX> gVertices;
std::vector<float> gWorld, gNormals;
double gLastListing = -1e30;

// A stamp from frame 10 still counts in frame 12 and is stale in frame 13.
bool Fresh(int64_t stamp) { return gFrame - stamp <= 2; }

// Scrambles all 64 bits so that neighbouring inputs give unrelated results; ChoosePose uses it as
// a repeatable random pick.
uint64_t Mix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Returns the first match, or null when the pack has no such clip. The pointer goes into
// pack.clips, so it lasts only while that vector is unchanged.
const Ps2PackClip* Find(const Ps2Pack& pack, int kind, int variant) {
  for (const Ps2PackClip& c : pack.clips)
    if (c.group == kind && c.clip == variant) return &c;
  return nullptr;
}

// How a clip gets its time: kFollow from the sprite's own frame, kLoop from the clock with
// wrap-around, kOnce from the clock, holding the end.
enum Timing { kFollow, kLoop, kOnce };

// A body's triangles (all) or a head's (the head part), in order.
template <typename F>
void ForDrawn(const Model& m, bool head, F&& f) {
  if (head) {
    for (uint32_t t : m.head.triangles) f(t);
  } else {
    for (uint32_t t = 0; t < m.pack.triangles.size(); ++t) f(t);
  }
}

// The batch key: triangles with equal texture page and mode can share one primitive. Pages are
// compared as integers because ordering unrelated pointers with < is unspecified.
struct Kind {
  void* handle;
  uint32_t mode;
  bool operator<(const Kind& o) const {
    const auto a = reinterpret_cast<uintptr_t>(handle), b = reinterpret_cast<uintptr_t>(o.handle);
    return a != b ? a < b : mode < o.mode;
  }
  bool operator==(const Kind& o) const { return handle == o.handle && mode == o.mode; }
};

// An entry that is not held has no usable page, so it gets a null handle but keeps its own
// blending mode. The fog bit is part of the key, so it reaches GetNextPrimitive through the mode.
Kind KindOf(const CTextureEntry* entry) {
  const uint32_t fog = (gei_Display.md_Flags & DISPLAY__ENABLEFOG) ? 0x100000u : 0u;
  if (!entry) return {nullptr, 0x2756u + fog};
  void* page = (entry->md_Flags & TEFLAG_HELD) ? entry->mPageTexture : nullptr;
  return {page, entry->GetBlendingMode() + fog};
}

}  // namespace

// Darkens a colour by the angle between the normal and one fixed light direction, leaving the
// lowest byte as it is. A normal without length or one facing away gets the darkest shade.
// Mirroring and reversed winding both flip the computed normals, so their signs are multiplied
// back in.
uint32_t LightColour(uint32_t c, const float* normal, float mirror, float winding) {
  const uint32_t dark = c & 0x9E9E9EFFu;
  const float len = Length(normal);
  if (!(len > 0)) return dark;
  // 1.0012492 is the length of the light vector (0.4, 0.8, -0.45), which makes d a plain cosine.
  const float d = (normal[0] * 0.4f + normal[1] * 0.8f + normal[2] * -0.45f) * mirror * winding / (len * 1.0012492f);
  if (d < 0) return dark;
  const float v = 0.62f + 0.45f * d;
  if (v >= 1) return c;
  // At d = 0, v is 0.62 and k is 158, or 0x9E, the same mask as the dark shade, so there is no
  // visible step where the lit side begins.
  const uint32_t k = static_cast<uint32_t>(v * 255);
  return c & (k * 0x01010100u + 0xFFu);
}

// Turns the sprite's action into a clip group, then the chosen timing into two neighbouring frames
// and a blend fraction. The local kind is a clip group, not Person::kind, and staff and the others
// read the same action numbers differently. The pack must hold at least one clip.
Pose ChoosePose(const Model& model, const Person& person, double now) {
  const Ps2Pack& pack = model.pack;
  double elapsed = now - person.actionStart;
  const bool staff = person.kind == 1;
  const int action = staff && Env().action >= 0 ? Env().action : person.action;
  int kind = 2, variant = 0;
  Timing timing = kLoop;
  if (action == 0) {
    kind = 2;
    int n = 0;
    for (const Ps2PackClip& c : pack.clips) n += c.group == 2;
    // Hashing the identity with the count of action changes keeps the same variant for as long as
    // the action lasts and may pick another the next time.
    if (n > 0)
      variant = static_cast<int>(static_cast<uint32_t>(Mix64(person.identity ^ (uint64_t(uint32_t(person.actionChanges)) << 40))) % uint32_t(n));
  } else if (action == 1 || (staff && action == 9)) {
    kind = 0, timing = kFollow;
  } else if (action == 2) {
    kind = 1, timing = kFollow;
  } else if (staff) {
    switch (action) {
      case 8: kind = 5, timing = kFollow; break;
      case 7: kind = 4, timing = kOnce; break;
      case 5: kind = 7; break;
      case 6: kind = 3; break;
      case 10: kind = 5; break;
      // Plays group 4 once, then loops group 5 with the first clip's time taken off. With a first
      // clip of 45 ticks (1.5 s) and 2 s elapsed, group 5 is 0.5 s in, at tick 15.
      case 4: {
        const Ps2PackClip* first = Find(pack, 4, 0);
        if (first && first->length / 30.0 > elapsed) {
          kind = 4;
        } else {
          if (first) elapsed -= first->length / 30.0;
          kind = 5;
        }
        break;
      }
      default: break;
    }
  } else {
    switch (action) {
      case 4: kind = 5, timing = kOnce; break;
      case 6: kind = 4, timing = kOnce; break;
      case 12: kind = 8, timing = kOnce; break;
      case 11: kind = 6; break;
      case 14: kind = 12; break;
      default: break;
    }
  }
  const Ps2PackClip* clip = Find(pack, kind, variant);
  if (!clip && kind == 1) clip = Find(pack, 0, 0), timing = kFollow;
  // A group the pack lacks falls back to the first variant of group 2, then to whatever clip comes
  // first, and always loops.
  if (!clip) {
    clip = Find(pack, 2, 0);
    if (!clip) clip = &pack.clips.front();
    timing = kLoop;
  }
  const double L = clip->length ? clip->length : 1;
  const int F = clip->frameCount;
  double t;
  // Ties the clip to the sprite's frame: frame 3 of 8, half-way to the next, gives 3.5 / 8 =
  // 0.4375, which is tick 14 of a 32-tick clip. The 0.999 cap keeps the model from reaching the
  // next frame before the sprite does.
  if (timing == kFollow) {
    const double p = std::min((now - person.lastFrameTime) / person.framePeriod, 0.999);
    const double phase = (person.frame + p) / (person.frameCount > 0 ? person.frameCount : 1);
    t = (phase - std::floor(phase)) * L;
  } else if (timing == kLoop) {
    t = std::fmod(elapsed * 30, L);
  } else {
    t = std::min(elapsed * 30, L);
  }
  Pose pose;
  pose.clip = clip;
  pose.a = static_cast<int>(t);
  pose.fraction = static_cast<float>(t - pose.a);
  pose.b = pose.a + 1;
  // A kOnce clip ends with t equal to its length, one past the last frame; both indices then stay
  // on the last frame and the final pose is held. With 10 frames and t = 10, both become 9.
  if (pose.a > F - 1) pose.a = pose.b = F - 1;
  pose.b = std::min(pose.b, F - 1);
  if (pose.a < 0) pose.a = 0;
  pose.showSign = clip->group == 7;
  return pose;
}

// Copies the matrix, so the caller's may change afterwards. A second call for the same script in
// one frame replaces the first.
void NoteRideHead(int script, const float* matrix) {
  if (!gModPs2Characters || !matrix) return;
  HeadNote& note = gHeads[script];
  std::copy(matrix, matrix + 16, note.matrix);
  note.noted = gFrame;
}

void Prepare(SSpriteGameData** instances, int count) { PrepareAt(instances, count, Now()); }

// Places the characters for one frame and must run before IsModel and DrawAt, once a frame: both
// compare placed with gFrame, so a second call voids the placements of the first. The counter
// moves even when the mod is off, so old placements lapse then too.
void PrepareAt(SSpriteGameData** instances, int count, double) {
  ++gFrame;
  if (!gModPs2Characters || !gei_FinalMatrix) return;
  const bool firstPerson = gPs2FirstPersonView && gPs2FirstPersonView();
  const float* M = gei_FinalMatrix->m;
  // The matrix column that yields clip y, so g is the world direction in which clip y grows
  // fastest and its length is the clip distance gained per world unit.
  const float g[3] = {M[1], M[5], M[9]};
  const float gLen = Length(g), G = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
  for (int i = 0; i < count; ++i) {
    SSpriteGameData* s = instances[i];
    if (!s) continue;
    Person* p = PersonOf(s);
    // Requires the sprite to show the very frame that was captured and to lie in front of the eye.
    // The negated comparison also turns away a w that is not a number.
    if (!p || !p->model || s->mFrame != p->frameRecord || !Fresh(p->captured) || !(s->mClip[3] > 0)) continue;
    const float unit = s->mSize * 20, w = s->mClip[3];
    const float start = s->mClip[1] + p->pictureLow * unit, end = s->mClip[1] + p->pictureHigh * unit;
    const float span = std::fabs(end - start), ratio = span / w;
    const bool head = p->kind == 2;
    // Characters too small on screen are skipped: a span of 0.3 at w = 20 is 0.015, under the
    // limit for a body but enough for a head or in first person.
    if (ratio < ((head || firstPerson) ? 0.01f : 0.02f)) continue;
    if (head) {
      auto note = gHeads.find(p->script);
      if (note == gHeads.end() || !Fresh(note->second.noted)) continue;
      const float* m = note->second.matrix;
      float up[3] = {m[4], m[5], m[6]};
      const float upLen = Length(up);
      if (!(upLen > 1e-12f)) continue;
      for (float& c : up) c /= upLen;
      const int face = Env().headFace;
      const float sign = (face == 1 || face == 3) ? -1.0f : 1.0f;
      // Faces 0 and 1 take the matrix's third row as the facing direction, other values the first;
      // 1 and 3 reverse it.
      const float* row = face <= 1 ? m + 8 : m;
      float r[3] = {row[0] * sign, row[1] * sign, row[2] * sign};
      // Removes the part of the facing that lies along up, so the three axes are at right angles.
      // Up (0, 1, 0) and facing (0, 0.6, 0.8) give forward (0, 0, 1) and side (1, 0, 0).
      const float along = up[0] * r[0] + up[1] * r[1] + up[2] * r[2];
      float forward[3] = {r[0] - up[0] * along, r[1] - up[1] * along, r[2] - up[2] * along};
      const float fLen = Length(forward);
      if (!(fLen > 1e-12f)) continue;
      for (float& c : forward) c /= fLen;
      const float side[3] = {up[1] * forward[2] - up[2] * forward[1], up[2] * forward[0] - up[0] * forward[2],
                             up[0] * forward[1] - up[1] * forward[0]};
      std::copy(up, up + 3, p->headUp);
      std::copy(forward, forward + 3, p->headForward);
      std::copy(side, side + 3, p->headSide);
      if (!(G > 1e-24f)) continue;
      p->height = gLen > 1e-12f ? span / gLen * 0.92f : 0;
      // Moves from the sprite's anchor along g to the middle of its picture: a step of g * k
      // changes clip y by k * G, exactly the distance wanted.
      const float k = ((start + end) / 2 - s->mClip[1]) / G;
      p->x = s->mX + g[0] * k, p->y = s->mY + g[1] * k, p->z = s->mZ + g[2] * k;
    } else {
      if (!(gLen > 1e-12f)) {
        p->height = 0;
        continue;
      }
      // Dividing by gLen turns the clip span into world units: a span of 2 with gLen 4 is 0.5,
      // then 0.6 after the factor.
      p->height = span / gLen * 1.2f;
      if (!(p->height > 0)) continue;
      p->x = s->mX, p->y = s->mY, p->z = s->mZ;
    }
    // Reached only when all checks passed. A character skipped above keeps an older stamp, so
    // IsModel says no for it.
    p->placed = gFrame;
    for (CTextureEntry* entry : p->model->textures)
      if (entry && gei_TCache) gei_TCache->Prepare(entry, s->mClip[2]);
  }
}

// With beside set the answer is no although DrawAt still draws the model, shifted along x by its
// height.
bool IsModel(const SSpriteGameData* instance) {
  const Person* p = PersonOf(instance);
  return p && p->placed == gFrame && !Env().beside;
}

int PickOnly(SSpriteGameData* instance) {
  SSpriteDrawParameters parameters{};
  return instance->CalcRegular(&parameters);
}

int Draw(SSpriteGameData** instances, int count) { return DrawAt(instances, count, Now()); }

// Works in two stages: pose, transform and light the placed characters, then send their triangles
// one batch key at a time. Returns 0 only when executing a primitive fails; having nothing to draw
// counts as success.
int DrawAt(SSpriteGameData** instances, int count, double now) {
  if (!gModPs2Characters) return 1;
  gPosed.clear();
  gVertices.clear();
  const float mirror = Env().mirror ? -1.0f : 1.0f;
  for (int i = 0; i < count; ++i) {
    SSpriteGameData* s = instances[i];
    Person* p = s ? PersonOf(s) : nullptr;
    if (!p || !p->model || p->placed != gFrame) continue;
    const Model& m = *p->model;
    const Ps2Pack& pack = m.pack;
    const bool head = p->kind == 2;
    Pose pose;
    if (head) {
      pose.clip = m.restClip;
    } else {
      pose = ChoosePose(m, *p, now);
    }
    const float scale = p->height / (head ? m.head.height : m.height);
    const float h = p->heading, ch = std::cos(h), sh = std::sin(h);
    const uint32_t n = pack.vertexCount;
    gWorld.resize(3ull * n);
    gNormals.assign(3ull * n, 0.0f);
    const size_t frameValues = 3ull * n;
    // Frames lie one after another, three values per vertex. With 100 vertices and offset 600,
    // frame 2 starts at 1200.
    const size_t baseA = pose.clip->offset + size_t(pose.a) * frameValues, baseB = pose.clip->offset + size_t(pose.b) * frameValues;
    for (uint32_t j = 0; j < n; ++j) {
      float q[3];
      for (int c = 0; c < 3; ++c) {
        const float a = pack.frameData[baseA + 3 * j + c] * pack.scale, b = pack.frameData[baseB + 3 * j + c] * pack.scale;
        q[c] = a + (b - a) * pose.fraction;
      }
      float* w = &gWorld[3ull * j];
      if (head) {
        const float x = -(q[0] - m.head.centreX) * mirror, y = -(q[1] - m.head.centreY), z = q[2] - m.head.centreZ;
        for (int c = 0; c < 3; ++c) w[c] = scale * (x * p->headSide[c] + y * p->headForward[c] + z * p->headUp[c]);
        w[0] += p->x, w[1] += p->y, w[2] += p->z;
      } else {
        // Model z is up and becomes world y. At heading 0 the model's negative y axis points along
        // world x.
        const float x = -(q[0] - m.centreX) * mirror, y = -(q[1] - m.centreY), z = q[2] - m.baseZ;
        w[0] = (ch * y + sh * x) * scale + p->x;
        w[1] = z * scale + p->y;
        w[2] = (sh * y - ch * x) * scale + p->z;
      }
      if (Env().beside) w[0] += p->height;
    }
    ForDrawn(m, head, [&](uint32_t t) {
      if (!pose.showSign && m.sign[t]) return;
      const Ps2PackTriangle& tri = pack.triangles[t];
      const float* a = &gWorld[3ull * tri.v0];
      const float* b = &gWorld[3ull * tri.v1];
      const float* c = &gWorld[3ull * tri.v2];
      const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, f[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const float nn[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
      // The cross product is added without normalising, so larger triangles weigh more in a
      // vertex's normal. This is why gNormals starts from zero for each character.
      for (uint16_t v : {tri.v0, tri.v1, tri.v2})
        for (int k = 0; k < 3; ++k) gNormals[3ull * v + k] += nn[k];
    });
    const size_t first = gVertices.size();
    gVertices.resize(first + n);
    if (gei_MathUnit && gei_FinalMatrix)
      gei_MathUnit->Transform(gei_FinalMatrix, &gVertices[first], gWorld.data(), sizeof(SFVF_TLCTEX), 12, int(n), 0);
    const uint32_t colour = s->mColour & (gei_LightManager ? gei_LightManager->md_ColourMask : 0xFFFFFFFFu);
    for (uint32_t j = 0; j < n; ++j) {
      gVertices[first + j].diffuse = LightColour(colour, &gNormals[3ull * j], mirror, m.winding);
      gVertices[first + j].fog = 0;
    }
    gPosed.push_back({p, s, first, pose.showSign});
  }
  if (gPosed.empty()) return 1;

  static std::vector<Kind> kinds;
  kinds.clear();
  for (const Posed& posed : gPosed)
    for (const CTextureEntry* entry : posed.person->model->textures) kinds.push_back(KindOf(entry));
  std::sort(kinds.begin(), kinds.end());
  kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());

  CDrawPrimitive* dp = gei_DrawPrimitive;
  if (!dp || !gei_MathUnit) return 1;
  dp->mps_Current = nullptr;
  for (const Kind& kind : kinds) {
    SPrimitive* primitive = nullptr;
    for (const Posed& posed : gPosed) {
      const Model& m = *posed.person->model;
      bool failed = false, starved = false;
      // The callback cannot break out of ForDrawn, so the two flags turn the remaining calls into
      // no-ops and are examined after it.
      ForDrawn(m, posed.person->kind == 2, [&](uint32_t t) {
        if (failed || starved) return;
        if (!posed.showSign && m.sign[t]) return;
        const Ps2PackTriangle& tri = m.pack.triangles[t];
        const CTextureEntry* entry = tri.textureIndex < m.textures.size() ? m.textures[tri.textureIndex] : nullptr;
        if (!(KindOf(entry) == kind)) return;
        if (primitive && (primitive->md_NumVertices > 60000 || !dp->HasRoom(16, 32))) {
          if (!dp->ExecuteCurrentPrimitive(-1)) {
            failed = true;
            return;
          }
          primitive = nullptr;
        }
        // Requested only when a triangle needs it, so a key with nothing visible opens no
        // primitive.
        if (!primitive) {
          primitive = dp->GetNextPrimitive(2, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX, static_cast<int>(kind.mode), kind.handle);
          if (!primitive) {
            starved = true;
            return;
          }
        }
        SFVF_TLCTEX corners[3];
        const uint16_t index[3] = {tri.v0, tri.v1, tri.v2};
        // Texture coordinates belong to the triangle's corner, not the shared vertex, and are
        // mapped into the entry's part of its page: 0.5 with extent 0.5 and origin 0.25 becomes
        // 0.5.
        for (int k = 0; k < 3; ++k) {
          corners[k] = gVertices[posed.firstVertex + index[k]];
          corners[k].uv[0][0] = entry ? tri.uv[2 * k] * entry->mUVExtentU + entry->mUVOriginU : 0;
          corners[k].uv[0][1] = entry ? tri.uv[2 * k + 1] * entry->mUVExtentV + entry->mUVOriginV : 0;
        }
        // The number of vertices added is measured rather than taken as three. Fog is applied
        // before projection, and the depth sum needs the projected z.
        const int before = primitive->md_NumVertices;
        dp->AddPoly_TLCTEX(corners, 3, sizeof(SFVF_TLCTEX), nullptr, 0);
        const int added = primitive->md_NumVertices - before;
        if (added <= 0) return;
        dp->ApplyFog(dp->Vertex(before), added);
        gei_MathUnit->Project(dp->Vertex(before), dp->md_VertexSize, added, 0);
        for (int k = 0; k < added; ++k) primitive->mf_Depth += dp->Vertex(before + k)->z;
      });
      if (failed) return 0;
      // With no primitive to be had, the rest of this call's triangles are dropped, yet the result
      // is still success.
      if (starved) {
        kinds.clear();
        return 1;
      }
    }
    if (primitive && !dp->ExecuteCurrentPrimitive(-1)) return 0;
  }

  if (Env().debug && now - gLastListing > 1) {
    gLastListing = now;
    for (const Posed& posed : gPosed) {
      const Person& p = *posed.person;
      const bool head = p.kind == 2;
      // A head has no heading of its own, so one is worked out from its forward axis, with 0 along
      // world x as for bodies.
      const double heading = head ? std::atan2(p.headForward[2], p.headForward[0]) : p.heading;
      const float w = posed.instance->mClip[3];
      std::fprintf(stderr,
                   "ps2: draw %s%s action %d%s frame %d/%d view %d heading %.0f height %.2f at (%.1f, %.1f, %.1f) "
                   "screen (%.3f, %.3f)\n",
                   p.model->name.c_str(), head ? " (head)" : "", p.action, posed.showSign ? " sign" : "", p.frame,
                   p.frameCount, p.view, heading * 180 / kPi, p.height, p.x, p.y, p.z, posed.instance->mClip[0] / w,
                   posed.instance->mClip[1] / w);
    }
  }
  return 1;
}

}  // namespace kvl::ps2
