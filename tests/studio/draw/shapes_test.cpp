// Shapes, sprites and text through both drawing fronts at every depth: which pixels light, what
// bytes they get, how often each is written, and that nothing lands outside the clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"
#include "tests/kit/sprite_rows.h"

namespace {

using wml::draw::CColour;
using Point = std::pair<int, int>;

constexpr int kWidth = 48, kHeight = 32, kGuard = 64;
const XnPixFormat kClass8{0xE0, 0x1C, 0x03, 0, 8, 0};  // 3-3-2, not palettised

// A render area with guard bytes on both sides, all zero to start with.
class Canvas {
 public:
  // The buffer is exactly width * height * bytes plus a guard at each end, with the pixels
  // starting 64 bytes in, so a write just before the first or just after the last pixel lands in a
  // guard.
  Canvas(const XnPixFormat& format, int width = kWidth, int height = kHeight)
      : bytes_(format.BytesPerPixel()),
        width_(width),
        height_(height),
        memory_(static_cast<size_t>(width * height * bytes_ + 2 * kGuard), 0) {
    area_ =
        XnRenderArea({static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, format, memory_.data() + kGuard, 0);
  }
  XnRenderArea* Area() { return &area_; }
  int Bytes() const { return bytes_; }
  const uint8_t* At(int x, int y) const { return area_.PixelAt(x, y); }
  std::vector<uint8_t> BytesAt(int x, int y) const { return {At(x, y), At(x, y) + bytes_}; }
  // A pixel counts as lit once one of its bytes is non-zero. Drawing black over the zeroed canvas
  // would go unseen, so the shape tests need a colour such as white.
  bool Lit(int x, int y) const {
    return std::any_of(At(x, y), At(x, y) + bytes_, [](uint8_t b) { return b != 0; });
  }
  std::set<Point> LitPixels() const {
    std::set<Point> lit;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (Lit(x, y)) lit.insert({x, y});
    return lit;
  }
  bool GuardsIntact() const {
    const auto clean = [](const uint8_t* p) { return std::all_of(p, p + kGuard, [](uint8_t b) { return b == 0; }); };
    return clean(memory_.data()) && clean(memory_.data() + memory_.size() - kGuard);
  }

 private:
  // Members are initialised in this order, and memory_ takes its size from bytes_, so bytes_ has
  // to stay declared first.
  int bytes_, width_, height_;
  std::vector<uint8_t> memory_;
  XnRenderArea area_;
};

// One front at one depth: the same shape calls, drawn in white.
class Front {
 public:
  virtual ~Front() = default;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
  virtual void HorizontalLine(int x, int y, int n) = 0;
  virtual void Outline(const XnRect& r) = 0;
  virtual void Filled(const XnRect& r) = 0;
  virtual void Triangle(int x1, int y1, int x2, int y2, int x3, int y3) = 0;
  virtual void CircleOutline(int x, int y, uint32_t r) = 0;
  virtual void CircleFilled(int x, int y, uint32_t r) = 0;
  virtual void Sprite(int x, int y, const XnSprite& s) = 0;
  virtual void Text(int x, int y, const char* text) = 0;
  virtual void Clip(const XnRect& r) = 0;
  virtual void Flags(uint32_t flags) = 0;
  virtual bool IsEngine() const = 0;
  // Built by the base constructor, so a derived constructor can already hand its area to the
  // drawing code.
  Canvas canvas;
  std::string name;

 protected:
  Front(const XnPixFormat& format, std::string n) : canvas(format), name(std::move(n)) {}
};

// The fields are alpha, red, green, blue and the 8-bit index, as the bytes in ColourBytesPerDepth
// show. All are 0xFF, so the colour is non-zero at each depth.
const XnColour kWhite{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Draws through the engine's global state: current area, clip and flags. Only one such front may
// be in use at a time, since constructing another makes its canvas current. The ghost table, fade
// row and global palette are not reset here; tests that set them clear them.
class EngineFront : public Front {
 public:
  explicit EngineFront(const XnPixFormat& format, const char* n) : Front(format, n) {
    QdDraw_SetCurrent(canvas.Area());
    _qdCurrentDrawFlags = 0;
  }
  ~EngineFront() override {
    // Runs before the base class destroys the canvas, so the engine does not keep a current area
    // whose memory is gone.
    _qdCurrentDrawFlags = 0;
    QdDraw_SetCurrent(static_cast<XnRenderArea*>(nullptr));
  }
  void Line(int x1, int y1, int x2, int y2) override { QdDraw_Line(x1, y1, x2, y2, kWhite); }
  void HorizontalLine(int x, int y, int n) override { QdDraw_HorizontalLine(x, y, n, kWhite); }
  void Outline(const XnRect& r) override { QdDraw_RectangleOutline(r, kWhite); }
  void Filled(const XnRect& r) override { QdDraw_RectangleFilled(r, kWhite); }
  void Triangle(int x1, int y1, int x2, int y2, int x3, int y3) override {
    QdDraw_Triangle(x1, y1, x2, y2, x3, y3, kWhite);
  }
  void CircleOutline(int x, int y, uint32_t r) override { QdDraw_CircleOutline(x, y, r, kWhite); }
  void CircleFilled(int x, int y, uint32_t r) override { QdDraw_CircleFilled(x, y, r, kWhite); }
  void Sprite(int x, int y, const XnSprite& s) override { QdDraw_OneColourSprite(x, y, &s, kWhite); }
  void Text(int x, int y, const char* text) override { QdDraw_PropText(x, y, text, kWhite); }
  void Clip(const XnRect& r) override { QdDraw_SetClipRect(&r); }
  void Flags(uint32_t flags) override { _qdCurrentDrawFlags = flags; }
  bool IsEngine() const override { return true; }
};

// Draws through the render class that draw_ holds, passing the area, clip and flags with each
// call. The flags live in the object, so they do not carry over from one instance to another.
class ClassFront : public Front {
 public:
  explicit ClassFront(const XnPixFormat& format, const char* n) : Front(format, n) { draw_.SetCurrent(canvas.Area()); }
  void Line(int x1, int y1, int x2, int y2) override {
    C()->Line(A(), draw_.GetClipRect(), flags_, x1, y1, x2, y2, W());
  }
  void HorizontalLine(int x, int y, int n) override {
    C()->HorizontalLine(A(), draw_.GetClipRect(), flags_, x, y, n, W());
  }
  void Outline(const XnRect& r) override { C()->RectangleOutline(A(), draw_.GetClipRect(), flags_, r, W()); }
  void Filled(const XnRect& r) override { C()->RectangleFilled(A(), draw_.GetClipRect(), flags_, r, W()); }
  void Triangle(int x1, int y1, int x2, int y2, int x3, int y3) override {
    C()->Triangle(A(), draw_.GetClipRect(), flags_, x1, y1, x2, y2, x3, y3, W());
  }
  void CircleOutline(int x, int y, uint32_t r) override {
    C()->CircleOutline(A(), draw_.GetClipRect(), flags_, x, y, r, W());
  }
  void CircleFilled(int x, int y, uint32_t r) override {
    C()->CircleFilled(A(), draw_.GetClipRect(), flags_, x, y, r, W());
  }
  void Sprite(int x, int y, const XnSprite& s) override {
    C()->OneColourSprite(A(), draw_.GetClipRect(), flags_, x, y, s, W());
  }
  void Text(int x, int y, const char* text) override {
    C()->PropText(A(), draw_.GetClipRect(), flags_, x, y, text, W());
  }
  void Clip(const XnRect& r) override { draw_.SetClipRect(r); }
  void Flags(uint32_t flags) override { flags_ = flags; }
  bool IsEngine() const override { return false; }

 private:
  const wml::draw::CRenderClass* C() const { return draw_.m_renderClass; }
  XnRenderArea* A() { return &draw_.m_viewPort; }
  static CColour W() { return CColour(0xFFFFFFFF); }
  wml::draw::CDraw draw_;
  uint32_t flags_ = 0;
};

// Every depth of both families, one at a time.
void ForEachFront(const std::function<void(Front&)>& test) {
  const struct {
    bool engine;
    const XnPixFormat* format;
    const char* name;
  } targets[] = {
      {true, &XnPixFormat8, "engine 8"},
      {true, &gColourFormatRGB565, "engine 16"},
      {true, &gColourFormatBGR888, "engine 24"},
      {true, &gColourFormatRGBA8888, "engine 32"},
      {false, &kClass8, "class 8"},
      {false, &gColourFormatRGB565, "class 16"},
      {false, &gColourFormatRGB888, "class 24"},
      {false, &gColourFormatARGB8888, "class 32"},
  };
  // Each target gets a new front, so the test starts with a blank canvas and zero flags. The front
  // is destroyed before the next is built, which matters for the engine's global current area.
  for (const auto& t : targets) {
    if (t.engine) {
      EngineFront front(*t.format, t.name);
      test(front);
    } else {
      ClassFront front(*t.format, t.name);
      test(front);
    }
  }
}

// Columns x0 to x1 of row y, both included, unlike the exclusive right edge of XnRect.
std::set<Point> Span(int y, int x0, int x1) {
  std::set<Point> s;
  for (int x = x0; x <= x1; ++x) s.insert({x, y});
  return s;
}
std::set<Point> Column(int x, int y0, int y1) {
  std::set<Point> s;
  for (int y = y0; y <= y1; ++y) s.insert({x, y});
  return s;
}
std::set<Point> Join(std::initializer_list<std::set<Point>> parts) {
  std::set<Point> s;
  for (const auto& p : parts) s.insert(p.begin(), p.end());
  return s;
}
// Lit pixels per row, top to bottom.
std::vector<int> RowWidths(const std::set<Point>& lit) {
  // The map is ordered by y, which gives the top-to-bottom order. Rows with no lit pixel leave no
  // entry, and the counts say nothing about gaps within a row.
  std::map<int, int> perRow;
  for (const auto& p : lit) ++perRow[p.second];
  std::vector<int> widths;
  for (const auto& [row, n] : perRow) widths.push_back(n);
  return widths;
}

enum Family { kBoth, kEngines, kClasses };

TEST(Shapes, SameLitPixelsAtEveryDepthOfBothFronts) {
  // The line moves 4 rows over 10 columns and each y is rounded: at x = 4 it is 3.8, so 4; at x =
  // 5 it is 4.2, so 4; at x = 6 it is 4.6, so 5.
  std::set<Point> line11{{2, 3}, {3, 3}, {4, 4}, {5, 4}, {6, 5}, {7, 5}, {8, 5}, {9, 6}, {10, 6}, {11, 7}, {12, 7}};
  const struct {
    const char* what;
    Family family;
    std::function<void(Front&)> draw;
    std::function<bool(const std::set<Point>&)> check;
  } cases[] = {
      {"vertical line leaves out its larger end", kBoth, [](Front& f) { f.Line(2, 2, 2, 9); },
       [](const auto& lit) { return lit == Column(2, 2, 8); }},
      {"reversed vertical line", kBoth, [](Front& f) { f.Line(2, 9, 2, 2); },
       [](const auto& lit) { return lit == Column(2, 2, 8); }},
      {"equal end points draw nothing", kBoth, [](Front& f) { f.Line(5, 5, 5, 5); },
       [](const auto& lit) { return lit.empty(); }},
      {"sloped line with both ends", kBoth, [](Front& f) { f.Line(2, 3, 12, 7); },
       [&](const auto& lit) { return lit == line11; }},
      {"a tie steps: from (10, 3)", kBoth, [](Front& f) { f.Line(10, 3, 2, 5); },
       [](const auto& lit) {
         // From (10, 3) the exact y at x = 4 is 4.5, and the line has already stepped to 5. Drawn
         // from the other end, in the next case, the same tie gives 4, so the order of the end
         // points matters.
         return lit.count({4, 5}) == 1 && lit.count({4, 4}) == 0 && lit.size() == 9;
       }},
      {"a tie steps: from (2, 5)", kBoth, [](Front& f) { f.Line(2, 5, 10, 3); },
       [](const auto& lit) {
         return lit.count({4, 4}) == 1 && lit.count({4, 5}) == 0 && lit.size() == 9;
       }},
      {"clipped line", kBoth,
       [](Front& f) {
         f.Clip({0, 0, 40, 30});
         f.Line(-20, 5, 60, 25);
       },
       [](const auto& lit) {
         // The slope is 20 rows in 80 columns, so the line enters at x = 0 with y = 5 + 20 / 4 =
         // 10 and leaves at x = 39 with 19.75, rounded to 20. Clipping must keep the path of the
         // unclipped line rather than start a new one at the edge.
         return lit.size() == 40 && lit.count({0, 10}) == 1 && lit.count({39, 20}) == 1 &&
                std::all_of(lit.begin(), lit.end(), [](const Point& p) { return p.first < 40; });
       }},
      {"negative run", kBoth, [](Front& f) { f.HorizontalLine(8, 2, -5); },
       [](const auto& lit) { return lit == Span(2, 3, 7); }},
      {"empty run", kBoth, [](Front& f) { f.HorizontalLine(3, 2, 0); }, [](const auto& lit) { return lit.empty(); }},
      {"engine outline", kEngines,
       [](Front& f) {
         f.Outline({2, 2, 6, 5});
       },
       [](const auto& lit) {
         // Right and bottom are exclusive: the rectangle covers columns 2 to 5 and rows 2 to 4, so
         // row 3 adds only the two sides.
         return lit == Join({Span(2, 2, 5), Span(4, 2, 5), {{2, 3}, {5, 3}}});
       }},
      {"class outline", kClasses,
       [](Front& f) {
         f.Outline({0, 0, 4, 3});
       },
       [](const auto& lit) {
         return lit == Join({Span(0, 0, 3), Span(2, 0, 3), {{0, 1}, {3, 1}}});
       }},
      {"class outline reversed is normalised", kClasses,
       [](Front& f) {
         // Both pairs of edges are swapped here, yet the classes must light the same pixels as for
         // {0, 0, 4, 3}.
         f.Outline({4, 3, 0, 0});
       },
       [](const auto& lit) {
         return lit == Join({Span(0, 0, 3), Span(2, 0, 3), {{0, 1}, {3, 1}}});
       }},
      {"engines: reversed filled rectangle draws nothing", kEngines,
       [](Front& f) {
         // Left 10 lies beyond right 4. The engines treat this as empty, while the classes, in the
         // next case, swap the edges and fill columns 4 to 9.
         f.Filled({10, 3, 4, 8});
       },
       [](const auto& lit) { return lit.empty(); }},
      {"classes: reversed filled rectangle is normalised", kClasses,
       [](Front& f) {
         f.Filled({10, 3, 4, 8});
       },
       [](const auto& lit) {
         std::set<Point> box;
         for (int y = 3; y < 8; ++y) box.merge(Span(y, 4, 9));
         return lit == box;
       }},
      {"flat-topped triangle", kBoth, [](Front& f) { f.Triangle(2, 2, 12, 2, 7, 12); },
       [](const auto& lit) {
         // Picks out row 2 and wants columns 2 to 11: the right corner at 12 is left out, and so
         // is the whole bottom row 12.
         return Span(2, 2, 11) == [&] {
           std::set<Point> row;
           for (const auto& p : lit)
             if (p.second == 2) row.insert(p);
           return row;
         }() && std::none_of(lit.begin(), lit.end(), [](const Point& p) { return p.second >= 12; });
       }},
      {"triangle of two parts", kBoth, [](Front& f) { f.Triangle(5, 2, 15, 12, 2, 10); },
       [](const auto& lit) {
         // Left edges are rounded down and right edges are exclusive. Row 3 runs from 4.625 to 6,
         // so columns 4 and 5; row 11, below the corner at (2, 10), runs from 8.5 to 14, so 8 to
         // 13. The top and bottom corners, at rows 2 and 12, light nothing.
         return lit == Join({Span(3, 4, 5), Span(4, 4, 6), Span(5, 3, 7), Span(6, 3, 8), Span(7, 3, 9), Span(8, 2, 10),
                             Span(9, 2, 11), Span(10, 2, 12), Span(11, 8, 13)});
       }},
      {"triangle on one row", kBoth, [](Front& f) { f.Triangle(2, 5, 9, 5, 20, 5); },
       [](const auto& lit) { return lit.empty(); }},
      {"disc of radius 2", kBoth, [](Front& f) { f.CircleFilled(10, 10, 2); },
       [](const auto& lit) {
         return RowWidths(lit) == std::vector<int>{3, 5, 5, 5, 3};
       }},
      {"disc of radius 3", kBoth, [](Front& f) { f.CircleFilled(10, 10, 3); },
       [](const auto& lit) { return RowWidths(lit) == std::vector<int>{3, 5, 7, 7, 7, 5, 3}; }},
      {"outline of radius 3", kBoth, [](Front& f) { f.CircleOutline(10, 10, 3); },
       [](const auto& lit) {
         return lit.size() == 16 && lit.count({12, 12}) == 1 && lit.count({10, 7}) == 1;
       }},
      {"circle of radius 1", kBoth, [](Front& f) { f.CircleOutline(10, 10, 1); },
       [](const auto& lit) {
         // At this size the outline has no hole: the centre is lit along with its four neighbours.
         return lit == std::set<Point>{{9, 10}, {10, 9}, {10, 10}, {11, 10}, {10, 11}};
       }},
  };
  for (const auto& c : cases) {
    ForEachFront([&](Front& f) {
      if ((c.family == kEngines && !f.IsEngine()) || (c.family == kClasses && f.IsEngine())) return;
      c.draw(f);
      const auto lit = f.canvas.LitPixels();
      EXPECT_TRUE(c.check(lit)) << c.what << " at " << f.name << ": " << lit.size() << " pixels";
      EXPECT_TRUE(f.canvas.GuardsIntact()) << c.what << " at " << f.name;
    });
  }
}

TEST(Shapes, ColourBytesPerDepth) {
  const struct {
    const XnPixFormat* format;
    // At 16 bits the channels 0x22, 0x33 and 0x44 shrink to 4, 12 and 8, packed as 0x2000 + 0x180
    // + 8 = 0x2188. At 8 bits only the index field 0x07 counts.
    std::vector<uint8_t> bytes;
  } engines[] = {
      {&XnPixFormat8, {0x07}},
      {&gColourFormatRGB565, {0x88, 0x21}},  // 0x2188, least significant byte first
      {&gColourFormatBGR888, {0x44, 0x33, 0x22}},
      {&gColourFormatRGBA8888, {0x22, 0x33, 0x44, 0x11}},
  };
  for (const auto& e : engines) {
    EngineFront f(*e.format, "engine");
    QdDraw_HorizontalLine(1, 1, 20, XnColour{0x11, 0x22, 0x33, 0x44, 0x07});
    for (int x : {1, 17, 20}) EXPECT_EQ(f.canvas.BytesAt(x, 1), e.bytes) << e.format->bitsPerPixel << " x " << x;
    EXPECT_FALSE(f.canvas.Lit(21, 1));
  }

  // The classes store the packed value most significant byte first at 24 and 32 bits.
  const struct {
    const XnPixFormat* format;
    std::vector<uint8_t> bytes;
  } classes[] = {
      {&gColourFormatRGB565, {0x34, 0x12}},
      {&gColourFormatARGB8888, {0x11, 0x22, 0x33, 0x44}},
  };
  for (const auto& c : classes) {
    // Red 0x10, green 0x44 and blue 0xA0 shrink to 2, 17 and 20, which pack as 0x1000 + 0x220 +
    // 0x14 = 0x1234 and are stored low byte first.
    ClassFront f(*c.format, "class");
    // 565 keeps the top bits of each channel: these pack to 0x1234.
    const CColour colour = c.format->bitsPerPixel == 16 ? CColour(0xFF, 0x10, 0x44, 0xA0) : CColour(0x11223344);
    f.Clip({0, 0, kWidth, kHeight});
    const wml::draw::CRenderClass& rc = c.format->bitsPerPixel == 16
                                            ? static_cast<const wml::draw::CRenderClass&>(wml::draw::gDrawContext16)
                                            : wml::draw::gDrawContext32;
    rc.Pixel(f.canvas.Area(), {0, 0, kWidth, kHeight}, 0, 0, 0, colour);
    EXPECT_EQ(f.canvas.BytesAt(0, 0), c.bytes) << c.format->bitsPerPixel;
  }
}

// 8-bit engine writes through a table whose entry [a][b] is b + 1, so each write adds one.
class CountingGhost : public testing::Test {
 protected:
  void SetUp() override {
    // The drawn colour selects the row but does not change the result, so a pixel on a zeroed
    // canvas ends up holding the number of times it was written.
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) table_[a * 256 + b] = static_cast<uint8_t>(b + 1);
    _qdCurrentGhostTable = table_.data();
  }
  // Cleared because the global would otherwise point into a vector that is gone with the fixture.
  void TearDown() override { _qdCurrentGhostTable = nullptr; }
  std::vector<uint8_t> table_ = std::vector<uint8_t>(65536);
};

TEST_F(CountingGhost, WriteCounts) {
  const struct {
    const char* what;
    uint32_t flags;
    std::function<void()> draw;
    int twice;  // pixels written twice; every other lit pixel once
    // A value of -1 turns this check off, as for the triangle, where the pixels written once are
    // not compared.
    int once;
  } cases[] = {
      {"outline radius 2", 0x08, [] { QdDraw_CircleOutline(10, 10, 2, kWhite); }, 4, 8},
      {"outline radius 3", 0x08, [] { QdDraw_CircleOutline(10, 10, 3, kWhite); }, 8, 8},
      {"disc radius 3", 0x08, [] { QdDraw_CircleFilled(10, 10, 3, kWhite); }, 0, 37},
      {"triangle edges", 0x0C, [] { QdDraw_Triangle(2, 2, 12, 5, 5, 14, kWhite); }, 3, -1},
      {"fade flag with ghost: mode 1", 0x28, [] { QdDraw_HorizontalLine(0, 0, 4, kWhite); }, 0, 4},
  };
  for (const auto& c : cases) {
    EngineFront f(XnPixFormat8, "engine 8");
    _qdCurrentDrawFlags = c.flags;
    c.draw();
    int once = 0, twice = 0, more = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int n = *f.canvas.At(x, y);
        once += n == 1;
        twice += n == 2;
        more += n > 2;
      }
    EXPECT_EQ(twice, c.twice) << c.what;
    if (c.once >= 0) {
      EXPECT_EQ(once, c.once) << c.what;
    }
    // With a ghost table a repeated write blends again and would show, so no pixel may be written
    // a third time.
    EXPECT_EQ(more, 0) << c.what;
  }
}

TEST_F(CountingGhost, FadeModeAtHigherDepthsWritesThePlainColour) {
  uint8_t fade[256];
  for (int i = 0; i < 256; ++i) fade[i] = static_cast<uint8_t>(255 - i);
  _qdpCurrentFadeRow = fade;
  for (uint32_t flags : {0x28u, 0x20u}) {
    EngineFront f(gColourFormatRGBA8888, "engine 32");
    // The path for flag 0x20 alone: index 0x07 goes through the fade row to 255 - 7 = 0xF8, and
    // that palette entry supplies 1, 2, 3 with alpha forced to 0xFF. With 0x28 the colour's own
    // channels are written instead.
    _qdGlobalPalette[0xF8] = {1, 2, 3, 0};
    _qdCurrentDrawFlags = flags;
    QdDraw_Pixel(0, 0, XnColour{0x11, 0x22, 0x33, 0x44, 0x07});
    const std::vector<uint8_t> expected =
        flags == 0x28 ? std::vector<uint8_t>{0x22, 0x33, 0x44, 0x11} : std::vector<uint8_t>{1, 2, 3, 0xFF};
    EXPECT_EQ(f.canvas.BytesAt(0, 0), expected) << flags;
    // Clearing the clip window never fades.
    QdDraw_ClearClipRect(XnColour{0x11, 0x22, 0x33, 0x44, 0x07});
    EXPECT_EQ(f.canvas.BytesAt(5, 5), (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x11}));
  }
  // The fade row is a local array and the palette is global, so both are reset before the test
  // ends.
  _qdpCurrentFadeRow = nullptr;
  std::memset(_qdGlobalPalette, 0, sizeof _qdGlobalPalette);
}

TEST(ClassBlends, SpanRule) {
  // 32 bits, destination 0x80 0x00 0x40 0x20 with alpha bits 0x80; colour channels toward 0xFF.
  const struct {
    const char* what;
    uint32_t flags;
    uint32_t colour;
    // Each channel moves by (target - old) * amount / 256, with the result rounded down; the alpha
    // bits stay. Amount 0xFF takes 0x40 to 64 + 191 * 255 / 256 = 254.25, so 0xFE. Amount 0x80
    // takes 0x00 toward 0xFF to 127.5, so 0x7F, and 0x40 toward 0 to 0x20. Flag 0x10 uses the
    // complement of alpha, so alpha 255 moves nothing.
    std::vector<uint8_t> expected;
  } cases[] = {
      {"amount 255 moves 255/256 of the way", 0x08, 0xFFFFFFFF, {0x80, 0xFE, 0xFE, 0xFE}},
      {"0x08 with alpha 0 keeps the pixel", 0x08, 0x00FFFFFF, {0x80, 0x00, 0x40, 0x20}},
      {"0x10 with alpha 255 keeps the pixel", 0x10, 0xFFFFFFFF, {0x80, 0x00, 0x40, 0x20}},
      {"halfway, rounding down, toward a darker colour too", 0x08, 0x80FF0000, {0x80, 0x7F, 0x20, 0x10}},
  };
  for (const auto& c : cases) {
    Canvas canvas(gColourFormatARGB8888);
    const uint8_t start[4] = {0x80, 0x00, 0x40, 0x20};
    std::memcpy(const_cast<uint8_t*>(canvas.At(3, 3)), start, 4);
    wml::draw::gDrawContext32.Pixel(canvas.Area(), {0, 0, kWidth, kHeight}, c.flags, 3, 3, CColour(c.colour));
    EXPECT_EQ(canvas.BytesAt(3, 3), c.expected) << c.what;
  }

  // A blended outline and a blended triangle edge mix every pixel once: one uniform colour.
  for (int shape = 0; shape < 2; ++shape) {
    Canvas canvas(kClass8);
    const XnRect clip{0, 0, kWidth, kHeight};
    if (shape == 0)
      wml::draw::gDrawContext8.CircleOutline(canvas.Area(), clip, 0x08, 20, 15, 5, CColour(0x80FFFFFF));
    else
      wml::draw::gDrawContext8.Triangle(canvas.Area(), clip, 0x0C, 2, 2, 12, 5, 5, 14, CColour(0x80FFFFFF));
    // The canvas starts at zero, so a pixel blended once holds one value and a pixel blended twice
    // would be nearer white. A second value in the set means that an overlap was blended again.
    std::set<uint8_t> values;
    for (const auto& [x, y] : canvas.LitPixels()) values.insert(*canvas.At(x, y));
    EXPECT_EQ(values.size(), 1u) << shape;
  }
}

// Blended spans take wide steps where they can; they must agree with blending pixel by pixel.
TEST(ClassBlends, SpansAgreeWithSinglePixels) {
  const struct {
    const XnPixFormat* format;
    const wml::draw::CRenderClass* renderClass;
  } cases[] = {
      {&kClass8, &wml::draw::gDrawContext8},
      {&gColourFormatRGB565, &wml::draw::gDrawContext16},
      {&gColourFormatARGB1555, &wml::draw::gDrawContext16},
      {&gColourFormatARGB4444, &wml::draw::gDrawContext16},
      {&gColourFormatBGR888, &wml::draw::gDrawContext24},
  };
  // A fixed seed makes the pixel noise the same on each run, so a failure can be repeated. Each
  // value comes from bits 16 to 23, because the low bits of such a generator repeat after short
  // periods.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (const auto& c : cases) {
    for (const auto& [flags, colour] : {std::pair<uint32_t, uint32_t>{0x08, 0x80FF4010},
                                        {0x10, 0x30102030},
                                        {0x08, 0xFF00FF00},
                                        {0x18, 0x01FFFFFF}}) {
      Canvas wide(*c.format), single(*c.format);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWidth; ++x)
          for (int b = 0; b < wide.Bytes(); ++b) {
            const uint8_t v = next();
            const_cast<uint8_t*>(wide.At(x, y))[b] = v;
            const_cast<uint8_t*>(single.At(x, y))[b] = v;
          }
      const XnRect clip{0, 0, kWidth, kHeight};
      // Covers columns 1 to 45 of row 0, and the rectangle columns 3 to 43 of row 1. The loops
      // below must visit exactly the same pixels.
      c.renderClass->HorizontalLine(wide.Area(), clip, flags, 1, 0, 45, CColour(colour));
      c.renderClass->RectangleFilled(wide.Area(), clip, flags, {3, 1, 44, 2}, CColour(colour));
      for (int x = 1; x < 46; ++x) c.renderClass->Pixel(single.Area(), clip, flags, x, 0, CColour(colour));
      for (int x = 3; x < 44; ++x) c.renderClass->Pixel(single.Area(), clip, flags, x, 1, CColour(colour));
      // Compares the full width, so the columns beside the spans must also have kept their noise.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < kWidth; ++x)
          ASSERT_EQ(wide.BytesAt(x, y), single.BytesAt(x, y))
              << c.format->bitsPerPixel << " bits, flags " << flags << ", (" << x << ", " << y << ")";
    }
  }
}

TEST(Sprites, PlacementMirroringAndFlipping) {
  kvl::kit::SpriteRows rows;
  // Row 0: 02 05 06 FE 01 07 00; rows 1 to 5 empty.
  rows.Run({5, 6}).Skip(2).Run({7}).End();
  for (int i = 0; i < 5; ++i) rows.End();
  const XnSprite sprite{rows.Bytes().data(), 9, 6};
  const struct {
    uint32_t flags;
    // The sprite is 9 wide, though only columns 0, 1 and 4 are opaque. Mirrored at x = 3, column c
    // lands at 3 + 8 - c, giving 11, 10 and 7; the middle column 4 does not move. Flipped, row 0
    // lands at 4 + 5 = 9.
    std::set<Point> lit;
  } cases[] = {
      {0, {{3, 4}, {4, 4}, {7, 4}}},
      {0x01, {{11, 4}, {10, 4}, {7, 4}}},
      {0x02, {{3, 9}, {4, 9}, {7, 9}}},
      {0x18, {{3, 4}, {4, 4}, {7, 4}}},  // sprites never blend in the classes, nor above 8 bits
  };
  for (const auto& c : cases) {
    ForEachFront([&](Front& f) {
      f.Flags(c.flags);
      f.Sprite(3, 4, sprite);
      EXPECT_EQ(f.canvas.LitPixels(), c.lit) << f.name << " flags " << c.flags;
    });
  }
  // A clip that cuts the sprite keeps the same pixels where both show.
  ForEachFront([&](Front& f) {
    f.Clip({0, 0, 5, kHeight});
    f.Sprite(3, 4, sprite);
    EXPECT_EQ(f.canvas.LitPixels(), (std::set<Point>{{3, 4}, {4, 4}})) << f.name;
    // A zero width draws nothing. The canvas still holds the earlier sprite, so the count stays at
    // 2.
    const XnSprite empty{rows.Bytes().data(), 0, 6};
    f.Clip({0, 0, kWidth, kHeight});
    f.Sprite(20, 20, empty);
    EXPECT_EQ(f.canvas.LitPixels().size(), 2u) << f.name;
  });
}

TEST(Sprites, PaletteValuesPerDepth) {
  kvl::kit::SpriteRows rows;
  rows.Run({9}).End();
  const XnSprite sprite{rows.Bytes().data(), 1, 1};
  // At 16 bits 92, 163 and 9 shrink to 11, 40 and 1, which pack as 0x5D01. The fourth byte, 0x77,
  // is not copied: at 32 bits alpha is 0xFF.
  _qdGlobalPalette[9] = {92, 163, 9, 0x77};
  const struct {
    const XnPixFormat* format;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {&gColourFormatRGB565, {0x01, 0x5D}},
      {&gColourFormatBGR888, {0x09, 0xA3, 0x5C}},
      {&gColourFormatRGBA8888, {0x5C, 0xA3, 0x09, 0xFF}},
  };
  for (const auto& c : cases) {
    EngineFront f(*c.format, "engine");
    _qdCurrentDrawFlags = 0x18;  // no effect above 8 bits
    QdDraw_Sprite(0, 0, &sprite);
    EXPECT_EQ(f.canvas.BytesAt(0, 0), c.bytes) << c.format->bitsPerPixel;
  }
  std::memset(_qdGlobalPalette, 0, sizeof _qdGlobalPalette);

  // The classes write the packed palette value as it is.
  uint32_t palette[256] = {};
  palette[9] = 0x11223344;
  Canvas canvas(gColourFormatARGB8888);
  wml::draw::gDrawContext32.Sprite(canvas.Area(), {0, 0, kWidth, kHeight}, 0x18, palette, 0, 0, sprite);
  EXPECT_EQ(canvas.BytesAt(0, 0), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));

  // 8-bit identity sprite bytes, plain and through the ghost table.
  std::vector<uint8_t> ghost(65536);
  // The row is the sprite's index 9 and the column the background 0x21; the entry below has them
  // the other way round. All other entries are zero, so a wrong lookup is noticed.
  ghost[0x0921] = 0xA1;
  ghost[0x2109] = 0xB2;
  _qdCurrentGhostTable = ghost.data();
  const std::pair<uint32_t, int> modes[] = {{0u, 0x09}, {0x08u, 0xA1}, {0x10u, 0xB2}};
  for (const auto& [flags, expected] : modes) {
    EngineFront f(XnPixFormat8, "engine 8");
    *const_cast<uint8_t*>(f.canvas.At(0, 0)) = 0x21;
    _qdCurrentDrawFlags = flags;
    QdDraw_Sprite(0, 0, &sprite);
    EXPECT_EQ(*f.canvas.At(0, 0), expected) << flags;
  }
  _qdCurrentGhostTable = nullptr;
}

// Long runs at every depth, mirrored, flipped and cut by the clip on every side: each pixel lands
// where the sprite's own pixel grid says, with its palette entry's bytes, and nothing else is written.
TEST(Sprites, RunsLandPixelByPixelAtEveryDepth) {
  constexpr int kW = 40, kH = 12;
  // The reference picture: a palette index per pixel, or -1 where the sprite is transparent. The
  // encoded rows are made from it, so both describe the same picture.
  std::vector<std::vector<int>> grid(kH, std::vector<int>(kW, -1));
  uint32_t seed = 7;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  kvl::kit::SpriteRows rows;
  for (auto& row : grid) {
    for (int c = 0; c < kW;) {
      // Stretches of 0 to 20 pixels, either opaque or transparent. Neighbouring stretches can be
      // of the same kind, which gives longer runs.
      const int run = static_cast<int>(next() % 21), opaque = static_cast<int>(next() % 2);
      for (int i = 0; i < run && c < kW; ++i, ++c) row[c] = opaque ? static_cast<int>(next() % 256) : -1;
    }
    rows.Pixels(row);
  }
  const XnSprite sprite{rows.Bytes().data(), kW, kH};
  // Green is at least 255 - 127 = 128, so above 8 bits an opaque pixel never equals the zero
  // background and a missing one is found.
  for (int i = 0; i < 256; ++i)
    _qdGlobalPalette[i] = {static_cast<uint8_t>(i | 1), static_cast<uint8_t>(255 - i / 2),
                           static_cast<uint8_t>(i * 7 | 0x10), static_cast<uint8_t>(i)};
  const XnPixFormat* formats[] = {&XnPixFormat8, &gColourFormatRGB565, &gColourFormatBGR888,
                                  &gColourFormatRGBA8888};
  // The first clip is the whole canvas, the second a window inside it. Among the places, (4, 10)
  // fits the canvas, (-13, -5) is cut at the left and top, (20, 25) at the right and bottom, and
  // (-3, 2) at the left.
  const XnRect clips[] = {{0, 0, kWidth, kHeight}, {5, 3, 30, 9}};
  const Point places[] = {{4, 10}, {-13, -5}, {20, 25}, {-3, 2}};
  for (const XnPixFormat* format : formats) {
    // Each entry's bytes, from a one-pixel sprite.
    std::vector<std::vector<uint8_t>> entry(256);
    // Takes each entry's bytes from the engine itself, so this test checks placement only; the
    // conversion is checked in PaletteValuesPerDepth.
    for (int i = 0; i < 256; ++i) {
      EngineFront one(*format, "engine");
      kvl::kit::SpriteRows pixel;
      pixel.Run({static_cast<uint8_t>(i)}).End();
      const XnSprite dot{pixel.Bytes().data(), 1, 1};
      QdDraw_Sprite(0, 0, &dot);
      entry[i] = one.canvas.BytesAt(0, 0);
    }
    for (uint32_t flags = 0; flags < 4; ++flags)
      for (const XnRect& clip : clips)
        for (const auto& [x, y] : places) {
          EngineFront f(*format, "engine");
          f.Clip(clip);
          _qdCurrentDrawFlags = flags;
          QdDraw_Sprite(x, y, &sprite);
          Canvas expected(*format);
          for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c) {
              if (grid[r][c] < 0) continue;
              // The same rule as in PlacementMirroringAndFlipping: mirrored at x = -13, column 0
              // lands at -13 + 39 = 26.
              const int px = flags & 1 ? x + kW - 1 - c : x + c, py = flags & 2 ? y + kH - 1 - r : y + r;
              if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) continue;
              std::memcpy(const_cast<uint8_t*>(expected.At(px, py)), entry[grid[r][c]].data(), entry[grid[r][c]].size());
            }
          for (int py = 0; py < kHeight; ++py)
            for (int px = 0; px < kWidth; ++px)
              ASSERT_EQ(f.canvas.BytesAt(px, py), expected.BytesAt(px, py))
                  << format->bitsPerPixel << " bits, flags " << flags << ", sprite at (" << x << ", " << y
                  << "), clip left " << clip.left << ", pixel (" << px << ", " << py << ")";
          ASSERT_TRUE(f.canvas.GuardsIntact());
        }
  }
  std::memset(_qdGlobalPalette, 0, sizeof _qdGlobalPalette);
}

TEST(Sprites, OneColourGhostModes) {
  kvl::kit::SpriteRows rows;
  rows.Run({1}).End();
  const XnSprite sprite{rows.Bytes().data(), 1, 1};
  std::vector<uint8_t> ghost(65536);
  ghost[0x5A21] = 0xC1;
  ghost[0x215A] = 0xC2;
  _qdCurrentGhostTable = ghost.data();
  uint8_t fade[256];
  std::memset(fade, 0x33, sizeof fade);
  _qdpCurrentFadeRow = fade;
  // The colour's index 0x5A meets background 0x21: 0x08 reads entry 0x5A21, 0x10 reads 0x215A.
  // Flag 0x20 must write 0x5A unchanged; going through the fade row would have given 0x33.
  const std::pair<uint32_t, int> modes[] = {{0x08u, 0xC1}, {0x10u, 0xC2}, {0x20u, 0x5A}};
  for (const auto& [flags, expected] : modes) {
    EngineFront f(XnPixFormat8, "engine 8");
    *const_cast<uint8_t*>(f.canvas.At(0, 0)) = 0x21;
    _qdCurrentDrawFlags = flags;
    QdDraw_OneColourSprite(0, 0, &sprite, XnColour{0, 0, 0, 0, 0x5A});
    EXPECT_EQ(*f.canvas.At(0, 0), expected) << flags;
  }
  _qdCurrentGhostTable = nullptr;
  _qdpCurrentFadeRow = nullptr;
}

TEST(Text, CursorAndClipping) {
  const struct {
    const char* what;
    const char* text;
    int x, y;
    XnRect clip;
    std::function<bool(const std::set<Point>&)> check;
  } cases[] = {
      // A's top row is 30: columns 1 and 2; B's is 70: columns 0 to 2, five to the right.
      {"AB advances 5",
       "AB",
       2,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) {
         // A starts at 2 and lights 3; B starts at 2 + 5 = 7 and lights 7 and 8. Column 6 is the
         // gap between them.
         return lit.count({3, 2}) && lit.count({7, 2}) && lit.count({8, 2}) && !lit.count({6, 2});
       }},
      {"tab from 3 goes to 32",
       "A\tB",
       0,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) {
         return lit.count({32, 2}) && !lit.count({6, 2});
       }},
      {"line feed goes down 8 and back",
       "A\nB",
       2,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) {
         return lit.count({2, 10}) && lit.count({3, 2});
       }},
      {"line feed stops when the next line would end below",
       "A\nB",
       2,
       2,
       {0, 0, kWidth, 15},
       [](const auto& lit) {
         // The second line would start at y = 10 and run to 18, below the clip's bottom at 15, so
         // B is dropped whole instead of being cut.
         return lit.count({3, 2}) && std::none_of(lit.begin(), lit.end(), [](const Point& p) { return p.second >= 8; });
       }},
      {"text too low draws nothing", "A", 2, 27, {0, 0, kWidth, kHeight}, [](const auto& lit) { return lit.empty(); }},
      {"first cell crossing the right edge: nothing",
       "AB",
       43,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) { return lit.empty(); }},
      {"a cell crossing the left edge is left out but advances",
       "AB",
       -3,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) {
         // The 13 pixels are B's alone, starting at -3 + 5 = 2: a cell that is partly outside is
         // dropped whole.
         return lit.count({2, 2}) && !lit.count({0, 3}) && lit.size() == 13;
       }},
      {"byte E9 draws nothing and advances 4",
       "\xE9"
       "B",
       2,
       2,
       {0, 0, kWidth, kHeight},
       [](const auto& lit) {
         // B starts at 2 + 4 = 6. The literal above is split in two because B is also a hex digit
         // and would otherwise become part of the escape.
         return lit.count({6, 2}) && !lit.count({2, 2}) && lit.size() == 13;
       }},
  };
  for (const auto& c : cases) {
    ForEachFront([&](Front& f) {
      f.Clip(c.clip);
      f.Text(c.x, c.y, c.text);
      EXPECT_TRUE(c.check(f.canvas.LitPixels())) << c.what << " at " << f.name;
      EXPECT_TRUE(f.canvas.GuardsIntact()) << c.what;
    });
  }
  // Null text draws nothing.
  ForEachFront([](Front& f) {
    f.Text(2, 2, nullptr);
    EXPECT_TRUE(f.canvas.LitPixels().empty()) << f.name;
  });
}

TEST(Text, Utf16Units) {
  const struct {
    std::u16string text;
    int lit;      // pixels
    int advance;  // where a following B starts
  } cases[] = {
      {u"\u20AC", 0, 4},
      {u"\u0088", 0, 4},  // past the font's last glyph
      {u"\u00A8", 0, 4},
      {u"\u0080", 17, 6},  // the glyph of code 128: 7C 44 54 44 7C
  };
  for (const auto& c : cases) {
    for (const XnPixFormat* format : {&XnPixFormat8, &gColourFormatARGB8888}) {
      EngineFront f(*format, "engine");
      // The added B shows how far the cursor moved and contributes 13 lit pixels of its own. The
      // five bytes of the glyph for code 128 have 5 + 2 + 3 + 2 + 5 = 17 bits set.
      const std::u16string text = c.text + u"B";
      QdDraw_UnicodePropText(2, 2, text.c_str(), kWhite);
      const auto lit = f.canvas.LitPixels();
      EXPECT_EQ(static_cast<int>(lit.size()), c.lit + 13) << static_cast<int>(c.text[0]);
      EXPECT_TRUE(lit.count({2 + c.advance, 2})) << static_cast<int>(c.text[0]);  // B's top-left
    }
  }
}

// Huge coordinates, radii and empty clips: nothing outside the clip, nothing past the guards, no
// arithmetic overflow.
TEST(Extremes, NothingOutsideTheClip) {
  // The distance from -kBig to kBig is 2^31, one more than a signed 32-bit integer holds, so plain
  // subtraction of the end points would overflow.
  constexpr int32_t kBig = 1 << 30;
  kvl::kit::SpriteRows rows;
  rows.Run({1, 2, 3}).End();
  const XnSprite sprite{rows.Bytes().data(), 3, 1};
  const std::function<void(Front&)> draws[] = {
      [](Front& f) { f.Line(-kBig, -kBig, kBig, kBig); },
      [](Front& f) { f.Line(INT32_MIN, 5, INT32_MAX, 6); },
      [](Front& f) { f.Line(-kBig, kBig, 20, 10); },
      [](Front& f) { f.HorizontalLine(INT32_MAX, 5, INT32_MAX); },
      [](Front& f) { f.HorizontalLine(INT32_MIN, 5, INT32_MIN); },
      [](Front& f) {
        f.Outline({-kBig, -kBig, kBig, kBig});
      },
      [](Front& f) {
        f.Filled({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
      },
      [](Front& f) { f.Triangle(-kBig, -kBig, kBig, 0, 0, kBig); },
      [](Front& f) { f.Triangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN + 1, 10, INT32_MAX); },
      [](Front& f) { f.CircleOutline(10, 10, 1u << 31); },
      [](Front& f) { f.CircleFilled(10, 10, 1u << 31); },
      [](Front& f) { f.CircleFilled(kBig, -kBig, 0xFFFFFFFF); },
      [](Front& f) { f.CircleOutline(-kBig, kBig, 5); },
      [&sprite](Front& f) { f.Sprite(INT32_MAX - 1, INT32_MAX, sprite); },
      [](Front& f) { f.Text(INT32_MIN, 2, "AB\tC\nD"); },
      [](Front& f) { f.Text(2, INT32_MAX - 3, "AB"); },
  };
  ForEachFront([&](Front& f) {
    f.Clip({10, 4, 30, 20});
    // All draws share one canvas without clearing, since the check only asks where lit pixels lie,
    // not which shape made them.
    for (const auto& draw : draws) draw(f);
    for (const auto& [x, y] : f.canvas.LitPixels())
      EXPECT_TRUE(x >= 10 && x < 30 && y >= 4 && y < 20) << f.name << " wrote (" << x << ", " << y << ")";
    EXPECT_TRUE(f.canvas.GuardsIntact()) << f.name;
  });
  // A clip with no area lets nothing through.
  ForEachFront([&](Front& f) {
    // Left equals right, so the clip is empty although it is ten rows high. The extra shapes below
    // have ordinary coordinates and would be visible under a normal clip.
    f.Clip({10, 10, 10, 20});
    for (const auto& draw : draws) draw(f);
    f.Line(0, 0, 40, 30);
    f.CircleFilled(10, 10, 5);
    f.Filled({0, 0, 40, 30});
    EXPECT_TRUE(f.canvas.LitPixels().empty()) << f.name;
    EXPECT_TRUE(f.canvas.GuardsIntact()) << f.name;
  });
}

}  // namespace
