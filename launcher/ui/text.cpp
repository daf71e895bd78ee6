/*
 * Turns UTF-8 strings into textured quads and measures them by the same arithmetic. The
 * constructors load the faces, and Get then finds or bakes one atlas per face and pixel size.
 * Width, Wrap and Draw pass a string through Decode and Slot and add kerning and advances in
 * pixels, dividing by the atlas density to return to points. Slot numbers tie the code together:
 * they index the packed glyphs, the glyph indices and each face's coverage table, so their order
 * must agree everywhere. A face or atlas that failed yields null from Get, and each caller has a
 * fallback for that.
 */
#include "launcher/ui/text.h"

#include <algorithm>
#include <cmath>

#include "launcher/ui/font_data.h"

namespace kvl::ui {

namespace {

constexpr const char* kFaceNames[4] = {"Fredoka Bold", "Fredoka SemiBold", "Nunito Regular",
                                       "Nunito Bold"};
constexpr int kMaxAtlasSide = 4096;

// Inverse of BakedSlot. Slots 0 to 94 are 0x20 to 0x7E, 95 to 190 are 0xA0 to 0xFF, and the rest
// index kExtras; slot 95 gives 95 + 65 = 160, which is 0xA0.
uint32_t SlotCodePoint(int slot) {
  if (slot < 95) return static_cast<uint32_t>(slot) + 32;
  if (slot < 191) return static_cast<uint32_t>(slot) + 65;
  return kExtras[static_cast<size_t>(slot - 191)];
}

// Pixels between two slots' glyphs; nothing before the first code point.
float Kern(const Text::Atlas& a, int prev, int slot) {
  if (prev < 0) return 0;
  // The kerning comes in font units, so it is scaled to the atlas's pixels before being added to
  // the pixel advances.
  return static_cast<float>(stbtt_GetGlyphKernAdvance(&a.face->info,
                                                      a.glyphs[static_cast<size_t>(prev)],
                                                      a.glyphs[static_cast<size_t>(slot)])) *
         a.scale;
}

}  // namespace

// The offsets close the gap between the two ranges: 'A' (65) goes to 33 and 0xE9 (233) to 168.
// Control codes and 0x7F to 0x9F have no slot. '?' (63) lands on 31, which kQuestionSlot must keep
// matching.
int BakedSlot(uint32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return static_cast<int>(cp) - 32;
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int>(cp) - 65;
  for (size_t i = 0; i < kExtras.size(); ++i) {
    if (kExtras[i] == cp) return 191 + static_cast<int>(i);
  }
  return -1;
}

// Each continuation byte carries six bits, high bits first: 0x2026 becomes E2 80 A6.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp <= 0xFFFF) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// An end past the vector is clamped, and an empty or reversed range gives an empty string.
std::string Encode(const std::vector<uint32_t>& cps, size_t begin, size_t end) {
  std::string out;
  for (size_t i = begin; i < end && i < cps.size(); ++i) AppendUtf8(out, cps[i]);
  return out;
}

Text::Atlas::~Atlas() {
  // The texture is null when baking failed. Destroying an SDL renderer also frees its textures, so
  // atlases have to go before the renderer does.
  if (texture) SDL_DestroyTexture(texture);
}

Text::Text(Canvas& c) : canvas(c) {
  using namespace fontdata;
  Load({std::span<const unsigned char>(kFredokaBold, kFredokaBoldSize),
        std::span<const unsigned char>(kFredokaSemiBold, kFredokaSemiBoldSize),
        std::span<const unsigned char>(kNunitoRegular, kNunitoRegularSize),
        std::span<const unsigned char>(kNunitoBold, kNunitoBoldSize)});
}

Text::Text(Canvas& c, const std::array<std::span<const unsigned char>, 4>& fonts) : canvas(c) {
  Load(fonts);
}

// A face that cannot be read stays null while the others still load; error then names the last one
// that failed.
void Text::Load(const std::array<std::span<const unsigned char>, 4>& fonts) {
  for (int i = 0; i < 4; ++i) {
    auto face = std::make_unique<FontFace>();
    const std::span<const unsigned char> bytes = fonts[static_cast<size_t>(i)];
    // Only the pointer is kept, and stb_truetype reads from it at every later bake and kerning
    // lookup, so the bytes must outlive this object.
    face->data = bytes.data();
    // stb_truetype trusts the table directory; refuse bytes too short to hold one.
    int offset = bytes.size() >= 12 ? stbtt_GetFontOffsetForIndex(bytes.data(), 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&face->info, bytes.data(), offset)) {
      error = std::string("cannot read the font ") + kFaceNames[i];
      continue;
    }
    stbtt_GetFontVMetrics(&face->info, &face->ascent, &face->descent, &face->lineGap);
    for (int s = 0; s < kSlotCount; ++s) {
      // Glyph 0 is the font's missing-glyph shape, so it counts as not having the character, and
      // Slot then falls back to '?'.
      face->has[static_cast<size_t>(s)] =
          stbtt_FindGlyphIndex(&face->info, static_cast<int>(SlotCodePoint(s))) != 0;
    }
    faces[static_cast<size_t>(i)] = std::move(face);
  }
}

// Malformed input never fails: each bad piece becomes U+FFFD, which has no slot and so shows as
// '?'. The output never has more code points than the input has bytes, so the reserve is enough.
std::vector<uint32_t> Text::Decode(std::string_view s) const {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  size_t i = 0;
  auto cont = [&](size_t k) { return (p[k] & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The length test must come first, as it keeps the later reads of p inside the string. Only
    // the lead byte is skipped: E2 80 at the end of a string gives two U+FFFD, one for the lead
    // and one for the stray continuation byte.
    if (n - i < len || !cont(i + 1)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The good continuation byte is consumed with its lead, and reading resumes at the byte that
    // broke the sequence, so an ordinary letter there is kept.
    if (len >= 3 && !cont(i + 2)) {
      out.push_back(0xFFFD);
      i += 2;
      continue;
    }
    if (len == 4 && !cont(i + 3)) {
      out.push_back(0xFFFD);
      i += 3;
      continue;
    }
    // For E2 80 A6 cp starts as 2, becomes 0x80, then 0x2026.
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

int Text::Slot(const Atlas& atlas, uint32_t cp) const {
  int slot = BakedSlot(cp);
  if (slot < 0 || !atlas.face->has[static_cast<size_t>(slot)]) return kQuestionSlot;
  return slot;
}

// The key uses whole pixels, so nearby sizes can share an atlas: 13 points at scale 1.5 is 19.5,
// rounded to 20. Null means the face did not load or its bake failed.
Text::Atlas* Text::Get(Style st) {
  auto fi = static_cast<int>(st.face);
  if (fi < 0 || fi > 3 || !faces[static_cast<size_t>(fi)]) return nullptr;
  int px = static_cast<int>(std::lroundf(st.size * canvas.scale));
  px = std::max(px, 4);
  auto key = std::make_pair(fi, px);
  auto it = atlases.find(key);
  // An entry without a texture is a bake that failed earlier.
  if (it != atlases.end()) return it->second->texture ? it->second.get() : nullptr;
  // Stored before baking, so a failed key is remembered and never tried again.
  auto& atlas = atlases[key];
  atlas = std::make_unique<Atlas>();
  const FontFace& face = *faces[static_cast<size_t>(fi)];
  atlas->face = &face;
  atlas->density = canvas.scale;
  atlas->scale = stbtt_ScaleForMappingEmToPixels(&face.info, static_cast<float>(px));
  atlas->ascent = face.ascent * atlas->scale;
  // The descent is negative in font units, so subtracting it adds the part below the baseline.
  atlas->lineHeight = (face.ascent - face.descent + face.lineGap) * atlas->scale;
  return Bake(*atlas, px) ? atlas.get() : nullptr;
}

// Tries growing atlas sizes until all three ranges fit, then uploads the result. The texture is
// set only at the very end, so every failure leaves it null, which is how Get recognises a failed
// entry.
bool Text::Bake(Atlas& atlas, int px) {
  const FontFace& face = *atlas.face;
  int w = 256, h = 256;
  std::vector<unsigned char> coverage;
  for (;;) {
    coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    stbtt_pack_context pc;
    bool packed = false;
    // The padding of 1 keeps a free pixel between glyphs in the atlas.
    if (stbtt_PackBegin(&pc, coverage.data(), w, h, w, 1, nullptr)) {
      int extras[kExtras.size()];
      for (size_t i = 0; i < kExtras.size(); ++i) extras[i] = static_cast<int>(kExtras[i]);
      stbtt_pack_range ranges[3] = {};
      // The macro makes the size negative, which tells stb_truetype to map the em square to px. A
      // plain size would map ascent to descent instead and disagree with the scale Get computed
      // for kerning and line metrics.
      float em = STBTT_POINT_SIZE(static_cast<float>(px));
      ranges[0].font_size = em;
      ranges[0].first_unicode_codepoint_in_range = 0x20;
      ranges[0].num_chars = 95;
      // The three ranges write into one array at offsets 0, 95 and 191, the same split
      // SlotCodePoint and BakedSlot use; change one and all must follow.
      ranges[0].chardata_for_range = &atlas.chars[0];
      ranges[1].font_size = em;
      ranges[1].first_unicode_codepoint_in_range = 0xA0;
      ranges[1].num_chars = 96;
      ranges[1].chardata_for_range = &atlas.chars[95];
      ranges[2].font_size = em;
      ranges[2].array_of_unicode_codepoints = extras;
      ranges[2].num_chars = static_cast<int>(kExtras.size());
      ranges[2].chardata_for_range = &atlas.chars[191];
      // Zero means at least one glyph found no room, so the whole pack is repeated in a larger
      // bitmap.
      packed = stbtt_PackFontRanges(&pc, face.data, 0, ranges, 3) != 0;
      stbtt_PackEnd(&pc);
    }
    if (packed) break;
    // Width and height double in turn: 256 x 256, 512 x 256, 512 x 512 and so on. The last try is
    // 4096 x 4096, after which w becomes 8192 and the loop gives up.
    if (w == h) {
      w *= 2;
    } else {
      h *= 2;
    }
    if (w > kMaxAtlasSide) {
      error = "a glyph atlas does not fit 4096 x 4096";
      return false;
    }
  }
  // Kept so that Kern need not search the font's character map for every pair.
  for (int s = 0; s < kSlotCount; ++s) {
    atlas.glyphs[static_cast<size_t>(s)] =
        stbtt_FindGlyphIndex(&face.info, static_cast<int>(SlotCodePoint(s)));
  }
  // White pixels with the coverage as alpha let the vertex colour tint the glyphs, so one atlas
  // serves every colour.
  std::vector<uint8_t> pixels(coverage.size() * 4);
  for (size_t i = 0; i < coverage.size(); ++i) {
    pixels[i * 4 + 0] = 255;
    pixels[i * 4 + 1] = 255;
    pixels[i * 4 + 2] = 255;
    pixels[i * 4 + 3] = coverage[i];
  }
  atlas.width = w;
  atlas.height = h;
  SDL_Texture* tex = SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_STATIC, w, h);
  if (!tex) {
    error = std::string("cannot make a glyph texture: ") + SDL_GetError();
    return false;
  }
  SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  // Draw puts quads on whole pixels at the glyphs' own size, so nearest sampling copies them
  // unblurred.
  SDL_SetTextureScaleMode(tex, SDL_SCALEMODE_NEAREST);
  atlas.texture = tex;
  return true;
}

float Text::LineHeight(Style st) {
  Atlas* a = Get(st);
  // Without an atlas an estimate from the point size keeps lines apart in the layout.
  return a ? a->lineHeight / a->density : 1.3f * st.size;
}

float Text::Ascent(Style st) {
  Atlas* a = Get(st);
  return a ? a->ascent / a->density : st.size;
}

// Sums unrounded pixels exactly as Draw moves its pen, so a measured width equals the width Draw
// returns.
float Text::Width(Style st, std::string_view s) {
  Atlas* a = Get(st);
  if (!a) return 0;
  float sum = 0;
  int prev = -1;
  for (uint32_t cp : Decode(s)) {
    int slot = Slot(*a, cp);
    sum += Kern(*a, prev, slot);
    sum += a->chars[static_cast<size_t>(slot)].xadvance;
    prev = slot;
  }
  return sum / a->density;
}

// Breaks greedily at spaces and at each newline, and cuts a word that is too wide by itself. Empty
// text gives one empty line, and a final newline gives an empty last line.
std::vector<std::string> Text::Wrap(Style st, std::string_view s, float w) {
  std::vector<std::string> lines;
  auto cut = [&](std::string& line) {
    // Cutting stops at an empty line, so even a negative width ends.
    while (!line.empty() && Width(st, line) > w) {
      std::vector<uint32_t> cps = Decode(line);
      // The longest prefix that fits, never less than one code point. Every prefix's width comes
      // from one pass, summed as Width sums it: measuring each prefix anew cost the cube of a word's
      // length, seconds a frame for a pasted path of a few thousand characters.
      size_t k = 1;
      if (Atlas* a = Get(st)) {
        float sum = 0;
        int prev = -1;
        for (size_t i = 0; i < cps.size(); ++i) {
          const int slot = Slot(*a, cps[i]);
          sum += Kern(*a, prev, slot);
          sum += a->chars[static_cast<size_t>(slot)].xadvance;
          prev = slot;
          if (sum / a->density <= w) k = i + 1;
        }
      }
      lines.push_back(Encode(cps, 0, k));
      // The remainder stays in line, so the next word can still join it.
      line = Encode(cps, k, cps.size());
    }
  };
  size_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    std::string_view para = s.substr(start, nl == std::string_view::npos ? s.npos : nl - start);
    std::string line;
    size_t pos = 0;
    for (;;) {
      size_t sp = para.find(' ', pos);
      std::string_view word = para.substr(pos, sp == std::string_view::npos ? para.npos : sp - pos);
      // An empty line takes the word without a space, which drops leading spaces.
      if (line.empty()) {
        line = std::string(word);
      } else {
        std::string candidate = line + " " + std::string(word);
        if (Width(st, candidate) <= w) {
          line = std::move(candidate);
        } else {
          lines.push_back(line);
          line = std::string(word);
        }
      }
      cut(line);
      // A single trailing space ends the paragraph here instead of adding an empty word.
      if (sp == std::string_view::npos || sp + 1 == para.size()) break;
      pos = sp + 1;
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Shortens with "..." at the end, or in the middle so that both ends stay readable. The kept parts
// are measured by advances alone, without kerning.
std::string Text::Fit(Style st, std::string_view s, float w, bool middle) {
  Atlas* atlas = Get(st);
  if (!atlas || Width(st, s) <= w) return std::string(s);
  std::vector<uint32_t> cps = Decode(s);
  size_t n = cps.size();
  std::vector<float> a(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = atlas->chars[static_cast<size_t>(Slot(*atlas, cps[i]))].xadvance / atlas->density;
  }
  float room = w - Width(st, "...");
  // The dots are returned even where they are wider than w themselves.
  if (room <= 0) return "...";
  if (!middle) {
    float sum = 0;
    size_t k = 0;
    while (k < n && sum + a[k] <= room) sum += a[k++];
    return Encode(cps, 0, k) + "...";
  }
  float b = 0;
  // The tail takes up to half the room, then the head takes what is left. With room 100 and
  // advances of 10, five code points stay at each end.
  size_t i = n;
  while (i > 0 && b + a[i - 1] <= room * 0.5f) b += a[--i];
  size_t j = 0;
  while (j < i && b + a[j] <= room) b += a[j++];
  // The head stops at a code point too wide for the rest; narrower ones at the tail may still fit.
  if (j < i) {
    while (i > j && b + a[i - 1] <= room) b += a[--i];
  }
  return Encode(cps, 0, j) + "..." + Encode(cps, i, n);
}

void (*gTextDrawn)(std::string_view line) = nullptr;

float Text::Draw(Style st, float x, float y, std::string_view s, Rgba colour) {
  // Called before the atlas lookup, so the listener hears the line even when its font failed.
  if (gTextDrawn != nullptr) gTextDrawn(s);
  Atlas* a = Get(st);
  if (!a) return 0;
  float d = a->density;
  // The start and the baseline snap to whole pixels: x = 10.3 at density 2 is 20.6, drawn from 21.
  // The pen itself then stays fractional, so rounding errors do not add up along the line.
  float pen0 = std::roundf(x * d);
  float pen = pen0;
  float baseline = std::roundf(a->ascent + y * d);
  SDL_FColor fc = ToFColor(colour);
  std::vector<SDL_Vertex> vs;
  std::vector<int> is;
  int prev = -1;
  float tw = static_cast<float>(a->width), th = static_cast<float>(a->height);
  for (uint32_t cp : Decode(s)) {
    int slot = Slot(*a, cp);
    pen += Kern(*a, prev, slot);
    prev = slot;
    const stbtt_packedchar& c = a->chars[static_cast<size_t>(slot)];
    float x0 = std::floor(pen + c.xoff + 0.5f);
    float y0 = std::floor(baseline + c.yoff + 0.5f);
    float x1 = x0 + (c.xoff2 - c.xoff);
    float y1 = y0 + (c.yoff2 - c.yoff);
    pen += c.xadvance;
    // Glyphs without area, such as the space, only move the pen.
    if (!(x1 > x0 && y1 > y0)) continue;
    int k = static_cast<int>(vs.size());
    // Positions go back to points, while texture coordinates are fractions of the atlas size.
    vs.push_back({{x0 / d, y0 / d}, fc, {c.x0 / tw, c.y0 / th}});
    vs.push_back({{x1 / d, y0 / d}, fc, {c.x1 / tw, c.y0 / th}});
    vs.push_back({{x1 / d, y1 / d}, fc, {c.x1 / tw, c.y1 / th}});
    vs.push_back({{x0 / d, y1 / d}, fc, {c.x0 / tw, c.y1 / th}});
    // Two triangles share the diagonal from k to k + 2, so a glyph costs four vertices and six
    // indices, and the whole string goes out in one call.
    is.insert(is.end(), {k, k + 1, k + 2, k, k + 2, k + 3});
  }
  if (!is.empty()) {
    SDL_RenderGeometry(canvas.renderer, a->texture, vs.data(), static_cast<int>(vs.size()),
                       is.data(), static_cast<int>(is.size()));
  }
  return (pen - pen0) / d;
}

float Text::DrawCentred(Style st, Rect r, std::string_view s, Rgba colour) {
  float x = r.x + r.w * 0.5f - 0.5f * Width(st, s);
  float y = r.y + r.h * 0.5f - LineHeight(st) * 0.5f;
  return Draw(st, x, y, s, colour);
}

// Draws twelve copies 30 degrees apart on a circle of radius t, then the fill, which must come
// last to cover them. gTextDrawn therefore hears the line thirteen times.
float Text::DrawOutlined(Style st, float x, float y, std::string_view s, Rgba colour,
                         Rgba outline, float t) {
  for (int k = 0; k < 12; ++k) {
    float theta = k * 6.2831855f / 12;
    Draw(st, x + std::cos(theta) * t, y + std::sin(theta) * t, s, outline);
  }
  return Draw(st, x, y, s, colour);
}

float Text::DrawWrapped(Style st, float x, float y, float width, std::string_view s, Rgba colour,
                        float spacing) {
  float step = LineHeight(st) + spacing;
  std::vector<std::string> lines = Wrap(st, s, width);
  for (const std::string& line : lines) {
    Draw(st, x, y, line, colour);
    y += step;
  }
  // The height includes the spacing after the last line: three lines with a step of 20 return 60.
  return static_cast<float>(lines.size()) * step;
}

std::string Text::FontVersion(Face f) const {
  auto fi = static_cast<size_t>(f);
  if (fi > 3 || !faces[fi]) return {};
  const stbtt_fontinfo* info = &faces[fi]->info;
  std::string v;
  int len = 0;
  // Name 5 is the version string. The Windows entry is UTF-16 big-endian with len in bytes, so it
  // is read in pairs and only printable ASCII is kept; the Macintosh entry is the fallback, one
  // byte per character.
  if (const char* ms = stbtt_GetFontNameString(info, &len, 3, 1, 0x409, 5)) {
    for (int i = 0; i + 1 < len; i += 2) {
      auto hi = static_cast<unsigned char>(ms[i]);
      auto lo = static_cast<unsigned char>(ms[i + 1]);
      if (hi == 0 && lo >= 32 && lo <= 126) v += static_cast<char>(lo);
    }
  } else if (const char* mac = stbtt_GetFontNameString(info, &len, 1, 0, 0, 5)) {
    v.assign(mac, static_cast<size_t>(len));
  }
  // Reduces "Version 4.001; more" to "4.001".
  if (v.rfind("Version ", 0) == 0) v.erase(0, 8);
  size_t end = v.find_first_of("; ");
  if (end != std::string::npos) v.resize(end);
  return v;
}

}  // namespace kvl::ui
