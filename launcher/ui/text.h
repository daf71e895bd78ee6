// The launcher's text layer: four embedded faces, glyph atlases per face and pixel size, and
// measuring, wrapping, fitting and drawing of UTF-8 strings. Positions and sizes are window points.
#pragma once

#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/ui/draw.h"

namespace kvl::ui {

enum class Face : int32_t { FredokaBold = 0, FredokaSemiBold = 1, NunitoRegular = 2, NunitoBold = 3 };

struct Style {
  Face face = Face::NunitoRegular;
  float size = 13;  // em size in points
};

namespace style {
inline constexpr Style kSmall{Face::NunitoRegular, 13};
inline constexpr Style kSmallBold{Face::NunitoBold, 13};
inline constexpr Style kBodyBold{Face::NunitoBold, 15};
}  // namespace style

// Every atlas holds these code points: printable ASCII, Latin-1 and a few typographic extras.
inline constexpr int kSlotCount = 198;
inline constexpr int kQuestionSlot = 31;
inline constexpr std::array<uint32_t, 7> kExtras = {0x2013, 0x2018, 0x2019, 0x201C,
                                                    0x201D, 0x2022, 0x2026};
// The slot of a code point in the atlas, or -1 when it is not baked.
int BakedSlot(uint32_t cp);

struct FontFace {
  stbtt_fontinfo info{};
  const unsigned char* data = nullptr;  // not owned
  int32_t ascent = 0, descent = 0, lineGap = 0;  // font units, from hhea
  std::array<bool, kSlotCount> has{};
};

// UTF-8 of the code points in [begin, end).
std::string Encode(const std::vector<uint32_t>& cps, size_t begin, size_t end);
void AppendUtf8(std::string& out, uint32_t cp);

class Text {
 public:
  struct Atlas {
    Atlas() = default;
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;
    ~Atlas();

    const FontFace* face = nullptr;
    float density = 1;
    float scale = 0;  // pixels per font unit
    float ascent = 0;
    float lineHeight = 0;
    int32_t width = 0, height = 0;
    SDL_Texture* texture = nullptr;  // owned
    std::array<stbtt_packedchar, kSlotCount> chars{};
    std::array<int32_t, kSlotCount> glyphs{};
  };

  explicit Text(Canvas& canvas);
  // Faces from other bytes, in Face order; lets a test feed a broken font.
  Text(Canvas& canvas, const std::array<std::span<const unsigned char>, 4>& fonts);
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() = default;

  std::string FontVersion(Face face) const;
  std::vector<uint32_t> Decode(std::string_view s) const;
  Atlas* Get(Style style);
  float LineHeight(Style style);
  float Ascent(Style style);
  float Width(Style style, std::string_view s);
  std::vector<std::string> Wrap(Style style, std::string_view s, float width);
  std::string Fit(Style style, std::string_view s, float width, bool middle);
  float Draw(Style style, float x, float y, std::string_view s, Rgba colour);
  float DrawCentred(Style style, Rect r, std::string_view s, Rgba colour);
  float DrawOutlined(Style style, float x, float y, std::string_view s, Rgba colour, Rgba outline,
                     float thickness);
  float DrawWrapped(Style style, float x, float y, float width, std::string_view s, Rgba colour,
                    float spacing);

  Canvas& canvas;
  std::array<std::unique_ptr<FontFace>, 4> faces;
  std::map<std::pair<int, int>, std::unique_ptr<Atlas>> atlases;
  std::string error;  // the last failure; never cleared

 private:
  void Load(const std::array<std::span<const unsigned char>, 4>& fonts);
  int Slot(const Atlas& atlas, uint32_t cp) const;
  bool Bake(Atlas& atlas, int px);
};

// When set, hears every line of text the launcher draws: the window's tests read what the screens
// show through it.
extern void (*gTextDrawn)(std::string_view line);

}  // namespace kvl::ui
