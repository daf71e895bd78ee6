// The icon the launcher draws until the game's own icon is imported: every pixel is computed on its own
// from signed distances to a rounded tile, a sun, a cloud, a hill and two lines of stroked capitals, each
// edge smoothed over about one pixel. Drawn anew on every request.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "launcher/app_icon.h"

namespace kvl::launcher {

namespace {

// Glyph coordinates are in em, with the second one growing downwards from 0 at the box's top to 1
// at its foot.
struct Stroke {
  float a, b, c, d;  // a segment from (a, b) to (c, d); an arc: centre (a, b), radius c
  // An arc is only the right half of its circle: {0.34, 0.28, 0.28, 0, true} runs from (0.34, 0)
  // to (0.34, 0.56), where the two bars of P end.
  bool arc = false;
};

struct Glyph {
  char letter;
  float width;  // in em; the box is one em high
  std::vector<Stroke> strokes;
};

const std::vector<Glyph>& Font() {
  static const std::vector<Glyph> font = {
      {'A', 0.82f, {{0, 1, 0.41f, 0}, {0.41f, 0, 0.82f, 1}, {0.17f, 0.64f, 0.65f, 0.64f}}},
      {'K', 0.68f, {{0, 0, 0, 1}, {0.66f, 0, 0.04f, 0.6f}, {0.24f, 0.42f, 0.68f, 1}}},
      {'L', 0.5f, {{0, 0, 0, 1}, {0, 1, 0.5f, 1}}},
      {'P', 0.62f, {{0, 0, 0, 1}, {0, 0, 0.34f, 0}, {0, 0.56f, 0.34f, 0.56f}, {0.34f, 0.28f, 0.28f, 0, true}}},
      {'R',
       0.66f,
       {{0, 0, 0, 1},
        {0, 0, 0.34f, 0},
        {0, 0.56f, 0.34f, 0.56f},
        {0.34f, 0.28f, 0.28f, 0, true},
        {0.3f, 0.56f, 0.66f, 1}}},
      {'V', 0.82f, {{0, 0, 0.41f, 1}, {0.41f, 1, 0.82f, 0}}},
  };
  return font;
}

// The reference points into static storage, so SetLine may keep its address. An unknown character
// gets the blank, which draws nothing but still takes up room.
const Glyph& GlyphOf(char c) {
  static const Glyph blank{' ', 0.5f, {}};
  for (const Glyph& g : Font())
    if (g.letter == c) return g;
  return blank;
}

constexpr float kHalfStroke = 0.15f;
constexpr float kMargin = 0.3f;  // the strokes reach kHalfStroke past the box on each side
constexpr float kGap = 0.06f;

struct PlacedLetter {
  float width;
  std::vector<Stroke> strokes;
  float cx, cy;  // the box's centre in pixels from the picture's centre
  float scale;   // pixels per em
  float cosine, sine;
};

// Appends a line centred on x = 0. KVL takes 2.0 em of widths, 0.9 of margins and 0.12 of gaps:
// 3.02 em, about 100 pixels at scale 33.
void SetLine(const char* text, float baseline, float scale, float curve, float tilt,
             std::vector<PlacedLetter>& letters) {
  std::vector<const Glyph*> glyphs;
  for (const char* c = text; *c != 0; ++c) glyphs.push_back(&GlyphOf(*c));
  // With no glyphs, size() - 1 below would wrap around to a huge number.
  if (glyphs.empty()) return;
  float total = 0;
  for (const Glyph* g : glyphs) total += g->width + kMargin;
  total += kGap * static_cast<float>(glyphs.size() - 1);
  const float half = scale * total / 2;
  float x = -total / 2;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const float w = glyphs[i]->width;
    const float cx = (x + (w + kMargin) / 2) * scale;
    // r runs from -1 to 1 along the line, so outer letters sit lower and the line arches: the K of
    // KVL has r near -0.68 and drops 5 * 0.46 = 2.3 pixels.
    const float r = cx / half;
    const float cy = baseline + curve * r * r;
    const float degrees = i % 2 == 0 ? tilt : -tilt;
    const float radians = degrees * 3.1415927f / 180;
    letters.push_back({w, glyphs[i]->strokes, cx, cy, scale, std::cos(radians), std::sin(radians)});
    x = x + (w + kMargin) + kGap;
  }
}

// Given 0.5 - distance, this is 1 from half a pixel inside an edge, 0.5 on it and 0 from half a
// pixel outside.
float Weight(float k) { return k > 0 ? std::min(k, 1.0f) : 0.0f; }

struct Colour {
  int r, g, b;
};

int BlendChannel(int c, int t, float k) { return static_cast<int>(c + (t - c) * k + 0.5f) & 0xFF; }

void Blend(Colour& c, Colour t, float k) {
  c.r = BlendChannel(c.r, t.r, k);
  c.g = BlendChannel(c.g, t.g, k);
  c.b = BlendChannel(c.b, t.b, k);
}

float Distance(float x, float y, float px, float py) { return std::hypot(x - px, y - py); }

// Measures to the stroke's centre line, in em; the caller takes off kHalfStroke, which also rounds
// the ends. Left of an arc's centre the nearest point is one of its two ends.
float StrokeDistance(const Stroke& s, float u, float v) {
  if (s.arc) {
    if (u < s.a) return std::min(Distance(u, v, s.a, s.b - s.c), Distance(u, v, s.a, s.b + s.c));
    return std::fabs(Distance(u, v, s.a, s.b) - s.c);
  }
  const float dx = s.c - s.a, dy = s.d - s.b;
  const float length2 = dx * dx + dy * dy;
  if (length2 <= 0) return Distance(u, v, s.a, s.b);
  // Held to 0..1 so that a point beyond either end measures to that end, not to the endless line.
  const float t = std::clamp(((u - s.a) * dx + (v - s.b) * dy) / length2, 0.0f, 1.0f);
  return Distance(u, v, s.a + t * dx, s.b + t * dy);
}

constexpr Colour kInk{42, 30, 62};

}  // namespace

assets::IconImage StandInAppIcon() {
  constexpr int kEdge = 256;
  assets::IconImage image;
  image.width = image.height = kEdge;
  image.depth = 32;
  image.pixels.assign(kEdge * kEdge * 4, 0);

  std::vector<PlacedLetter> letters;
  SetLine("KVL", -26, 33, 5, 4, letters);
  SetLine("PARK", 30, 46, 6, 5, letters);

  for (int row = 0; row < kEdge; ++row) {
    for (int column = 0; column < kEdge; ++column) {
      const float x = static_cast<float>(column) + 0.5f - 128, y = static_cast<float>(row) + 0.5f - 128;
      // The tile: a square of half-size 116 with corners of radius 40.
      const float qx = std::fabs(x) - 76, qy = std::fabs(y) - 76;
      // Negative inside the tile: at x = 116, y = 0 this is 40 + 0 - 40 = 0, exactly on the edge.
      const float d = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - 40;
      const float a = Weight(0.5f - d);
      // Pixels outside the tile keep the zeros they were assigned, which is full transparency.
      if (a <= 0) continue;

      const float h = Weight((y + 116) / 232);
      Colour c{static_cast<int>(86 + 92 * h + 0.5f), static_cast<int>(178 + 48 * h + 0.5f),
               static_cast<int>(238 + 14 * h + 0.5f)};
      const float sun = Distance(x, y, 62, -72);
      Blend(c, {255, 148, 46}, Weight(0.5f - (sun - 24)));
      Blend(c, {255, 211, 66}, Weight(0.5f - (sun - 18)));
      const float cloud = std::min({Distance(x, y, -37, -69) - 12, Distance(x, y, -54, -77) - 16,
                                    Distance(x, y, -72, -70) - 13});
      Blend(c, {255, 255, 255}, 0.92f * Weight(0.5f - cloud));
      const float g = y - (70 + 7 * std::sin((x + 60) / 40));
      Blend(c, {88, 152, 22}, Weight(g + 0.5f));

      // b and shadow become the least distances, in pixels, to the letters and to their shadow; f
      // is the height within the letter whose stroke is nearest, 0 at the top.
      float b = 1e9f, shadow = 1e9f, f = 0;
      for (const PlacedLetter& letter : letters) {
        const float dx = x - letter.cx, dy = y - letter.cy;
        // Undoes the letter's place, turn and scale, which takes the pixel into the glyph's own
        // box.
        const float u = (dx * letter.cosine + dy * letter.sine) / letter.scale + letter.width / 2;
        const float v = (dy * letter.cosine - dx * letter.sine) / letter.scale + 0.5f;
        // Moving the pixel back by (3, 4) gives the shadow of a letter moved right and down by as
        // much.
        const float sdx = x - 3 - letter.cx, sdy = y - 4 - letter.cy;
        const float su = (sdx * letter.cosine + sdy * letter.sine) / letter.scale + letter.width / 2;
        const float sv = (sdy * letter.cosine - sdx * letter.sine) / letter.scale + 0.5f;
        for (const Stroke& stroke : letter.strokes) {
          // Back in pixels, so the outlines are equally thick on both lines although their scales
          // differ.
          const float edge = (StrokeDistance(stroke, u, v) - kHalfStroke) * letter.scale;
          if (edge < b) {
            b = edge;
            f = Weight(v);
          }
          shadow = std::min(shadow, (StrokeDistance(stroke, su, sv) - kHalfStroke) * letter.scale);
        }
      }

      Blend(c, {136, 206, 44}, Weight(g - 5.5f));
      // From here each layer is narrower than the last and covers its middle, so the order
      // matters: the shadow fades out at 11 pixels from the strokes, ink reaches 8, red 3.5, and
      // the fill stops at the edge.
      Blend(c, kInk, 0.35f * Weight((11 - shadow) / 6));
      Blend(c, kInk, Weight(8.5f - b));
      Blend(c, {234, 80, 76}, Weight(4 - b));
      Colour fill{};
      // Two ramps that meet at (255, 211, 66) when f is 0.5, so no seam shows halfway down a
      // letter.
      if (f >= 0.5f) {
        const float t = 2 * (f - 0.5f);
        fill = {255, static_cast<int>(211 - 63 * t + 0.5f), static_cast<int>(66 - 20 * t + 0.5f)};
      } else {
        const float t = 2 * f;
        fill = {255, static_cast<int>(236 - 25 * t + 0.5f), static_cast<int>(160 - 94 * t + 0.5f)};
      }
      Blend(c, fill, Weight(0.5f - b));
      // Drawn last so that the tile's 9-pixel rim lies over the whole picture.
      Blend(c, kInk, Weight(d + 9.5f));

      uint8_t* p = &image.pixels[(static_cast<size_t>(row) * kEdge + column) * 4];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
      // The edge's smoothing goes into alpha alone; the colours are not multiplied by it.
      p[3] = static_cast<uint8_t>(static_cast<int>(255 * a + 0.5f));
    }
  }
  return image;
}

}  // namespace kvl::launcher
