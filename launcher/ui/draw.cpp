/*
 * Turns shapes into coloured triangles and hands them to the SDL renderer in batches. Shape
 * methods add to the shared vertex and index lists, and Submit draws what is queued and empties
 * both. Most shapes pass through RoundShape, which builds two matching outlines with Contour and
 * fades between them; lines go through Segment, which only queues. Begin has to come before
 * drawing, since the fade width and the corner detail are worked out from its scale.
 */
#include "launcher/ui/draw.h"

#include <algorithm>
#include <cmath>

namespace kvl::ui {

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Keeps the colour channels and drops only the alpha. With straight alpha, fading to transparent
// black instead would darken the edges.
Rgba Transparent(Rgba c) {
  c.a = 0;
  return c;
}

// Reused by every RoundShape on the thread, so filled shapes allocate nothing once grown.
thread_local std::vector<Point> tInner;
thread_local std::vector<Point> tOuter;

}  // namespace

SDL_FColor ToFColor(Rgba c) {
  return SDL_FColor{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

// Each channel is rounded to the nearest value, not cut off: 0 to 255 at t = 0.5 gives 127.5,
// stored as 128. Alpha is blended the same way.
Rgba Mix(Rgba from, Rgba to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  auto one = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
  };
  return Rgba{one(from.r, to.r), one(from.g, to.g), one(from.b, to.b), one(from.a, to.a)};
}

// Coordinates stay in window points while SDL multiplies them by s, so one pixel is 1 / scale
// points wide. Blending must be on for the fading edges to show.
void Canvas::Begin(float s) {
  if (!(s > 0)) s = 1;  // also catches NaN
  scale = s;
  SDL_SetRenderScale(renderer, s, s);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
}

void Canvas::Clear(Rgba c) {
  SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
  SDL_RenderClear(renderer);
}

// Draws in the order queued, so later triangles cover earlier ones. Emptying the lists keeps their
// memory for the next batch, but makes every index that Vertex returned before it stale.
void Canvas::Submit() {
  if (!indices.empty()) {
    SDL_RenderGeometry(renderer, nullptr, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
  }
  vertices.clear();
  indices.clear();
}

// Straight pieces for a quarter circle, about one for each 2.5 pixels of radius. Radius 10 at
// scale 2 gives 20 / 2.5 = 8; tiny corners still get 2 and large ones stop at 24.
int Canvas::Segments(float radius) const {
  int n = static_cast<int>(std::ceil(radius * scale / 2.5f));
  return std::clamp(n, 2, 24);
}

// The returned index counts from the start of the current batch, so it holds only until the next
// Submit.
int Canvas::Vertex(Point p, Rgba colour) {
  vertices.push_back(SDL_Vertex{SDL_FPoint{p.x, p.y}, ToFColor(colour), SDL_FPoint{0, 0}});
  return static_cast<int>(vertices.size()) - 1;
}

// Has no fading strip, so its edges are not smoothed. The Submit also draws any segments still
// queued.
void Canvas::FillTriangle(Point a, Point b, Point c, Rgba colour) {
  int i = Vertex(a, colour);
  Vertex(b, colour);
  Vertex(c, colour);
  indices.insert(indices.end(), {i, i + 1, i + 2});
  Submit();
}

// Colours sit on the corners and the renderer blends between them. The two triangles share the
// diagonal from top left to bottom right.
void Canvas::VerticalGradient(Rect r, Rgba top, Rgba bottom) {
  int tl = Vertex({r.x, r.y}, top);
  int tr = Vertex({r.x + r.w, r.y}, top);
  int br = Vertex({r.x + r.w, r.y + r.h}, bottom);
  int bl = Vertex({r.x, r.y + r.h}, bottom);
  indices.insert(indices.end(), {tl, tr, br, tl, br, bl});
  Submit();
}

// Builds a strip of four lanes across the line: clear, solid, solid, clear. At scale 1 a width of
// 4 is solid to 1.5 points either side of the centre and fades out at 2.5. The ends are cut square
// without a fade; Polyline and DrawDash cover them with discs.
void Canvas::Segment(Point a, Point b, float width, Rgba colour) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  // A line of no length has no direction, and dividing by len would spoil the vertices.
  if (len < 0.0001f) return;
  float ux = dx / len, uy = dy / len;
  float nx = -uy, ny = ux;
  float half = width / 2;
  float feather = 0.5f / scale;
  // A line thinner than a pixel has no solid middle: both inner lanes meet on the centre line and
  // only the fade is left.
  float core = std::max(0.0f, half - feather);
  float edge = half + feather;
  Rgba clear = Transparent(colour);
  int k = Vertex({a.x + nx * edge, a.y + ny * edge}, clear);
  Vertex({a.x + nx * core, a.y + ny * core}, colour);
  Vertex({a.x - nx * core, a.y - ny * core}, colour);
  Vertex({a.x - nx * edge, a.y - ny * edge}, clear);
  Vertex({b.x + nx * edge, b.y + ny * edge}, clear);
  Vertex({b.x + nx * core, b.y + ny * core}, colour);
  Vertex({b.x - nx * core, b.y - ny * core}, colour);
  Vertex({b.x - nx * edge, b.y - ny * edge}, clear);
  // Vertices 0 to 3 lie across the line at a and 4 to 7 at b in the same order, so each pair of
  // neighbouring lanes makes two triangles.
  static constexpr int kTris[18] = {0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3};
  for (int t : kTris) indices.push_back(k + t);
}

// Fills out with 4 * (n + 1) points, clockwise on screen from the left end of the top-left corner.
// The first point is not repeated at the end, so callers close the loop themselves. The radius is
// cut to half the shorter side, which keeps the corners from overlapping.
void Canvas::Contour(Rect rc, float radius, int n, std::vector<Point>& out) {
  out.clear();
  float r = std::max(radius, 0.0f);
  r = std::min(r, std::min(rc.w, rc.h) / 2);
  const Point centres[4] = {{rc.x + r, rc.y + r},
                            {rc.x + rc.w - r, rc.y + r},
                            {rc.x + rc.w - r, rc.y + rc.h - r},
                            {rc.x + r, rc.y + rc.h - r}};
  if (n < 0) return;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j <= n; ++j) {
      // With n = 0 the corner is its one start point.
      float angle = kPi + k * kPi / 2 + (n > 0 ? j * (kPi / 2) / n : 0.0f);
      out.push_back({centres[k].x + r * std::cos(angle), centres[k].y + r * std::sin(angle)});
    }
  }
}

// Draws a solid inner shape and a strip around it that fades to clear, centred on the true edge.
// The strip is soft points wide, or one pixel when soft is 0: at scale 2, f is 0.25 and the strip
// 0.5 points. A gradHeight of 0 means the plain top colour.
void Canvas::RoundShape(Rect rc, float radius, float soft, Rgba top, Rgba bottom, float gradTop,
                        float gradHeight) {
  if (rc.w <= 0 || rc.h <= 0) return;
  float f = soft > 0 ? soft / 2 : (1 / scale) / 2;
  float half = std::min(rc.w, rc.h) / 2;
  // A shape narrower than the fade shrinks its inner outline to a line or a point instead of
  // turning it inside out.
  float t = std::min(half, f);
  float R = std::min(half, radius) + f;
  Rect inner{rc.x + t, rc.y + t, rc.w - 2 * t, rc.h - 2 * t};
  Rect outer{rc.x - f, rc.y - f, rc.w + 2 * f, rc.h + 2 * f};
  // Both outlines must use the same n, so that point i of one faces point i of the other when the
  // strip is joined.
  int n = Segments(R);
  Contour(inner, std::max(0.0f, radius - f), n, tInner);
  Contour(outer, R, n, tOuter);
  auto colourAt = [&](float y) {
    return gradHeight > 0 ? Mix(top, bottom, (y - gradTop) / gradHeight) : top;
  };
  int m = static_cast<int>(tInner.size());
  // Vertex order is the centre, then m inner points, then m outer points; the index sums below
  // depend on it.
  int c = Vertex({rc.x + rc.w / 2, rc.y + rc.h / 2}, colourAt(rc.y + rc.h / 2));
  for (const Point& p : tInner) Vertex(p, colourAt(p.y));
  for (const Point& p : tOuter) Vertex(p, Transparent(colourAt(p.y)));
  for (int i = 0; i < m; ++i) {
    // The last point joins back to the first, closing the loop.
    int j = (i + 1) % m;
    int ii = c + 1 + i, ij = c + 1 + j, oi = c + 1 + m + i, oj = c + 1 + m + j;
    // One slice of the fan from the centre, then two triangles for the fading strip beside it.
    indices.insert(indices.end(), {c, ii, ij, ii, oi, oj, ii, oj, ij});
  }
  Submit();
}

void Canvas::FillRound(Rect r, float radius, Rgba colour, float soft) {
  RoundShape(r, radius, soft, colour, colour, 0, 0);
}

// The fade is centred on the edge: soft 12 starts 6 points inside r and ends 6 points outside.
void Canvas::Shadow(Rect r, float radius, float soft, Rgba colour) {
  RoundShape(r, radius, soft, colour, colour, 0, 0);
}

void Canvas::FillCircle(float cx, float cy, float radius, Rgba colour) {
  RoundShape({cx - radius, cy - radius, 2 * radius, 2 * radius}, radius, 0, colour, colour, 0, 0);
}

void Canvas::FillRoundGradient(Rect r, float radius, Rgba top, Rgba bottom) {
  RoundShape(r, radius, 0, top, bottom, r.y, r.h);
}

// The border is a full shape with the fill laid over it, so a translucent fill lets the border
// colour through. If the border takes up the whole size, the fill is skipped.
void Canvas::Outlined(Rect r, float radius, float bw, Rgba fill, Rgba border) {
  RoundShape(r, radius, 0, border, border, 0, 0);
  RoundShape({r.x + bw, r.y + bw, r.w - 2 * bw, r.h - 2 * bw}, std::max(0.0f, radius - bw), 0,
             fill, fill, 0, 0);
}

void Canvas::OutlinedGradient(Rect r, float radius, float bw, Rgba top, Rgba bottom,
                              Rgba border) {
  RoundShape(r, radius, 0, border, border, 0, 0);
  // The gradient runs over the inset area alone, so the full top and bottom colours fall at the
  // inside of the border.
  RoundShape({r.x + bw, r.y + bw, r.w - 2 * bw, r.h - 2 * bw}, std::max(0.0f, radius - bw), 0,
             top, bottom, r.y + bw, r.h - 2 * bw);
}

void Canvas::Disc(Point p, float width, Rgba colour) {
  RoundShape({p.x - width / 2, p.y - width / 2, width, width}, width / 2, 0, colour, colour, 0, 0);
}

// Discs as wide as the line round off the ends and fill the joints. A single point therefore still
// draws as a dot.
void Canvas::Polyline(const std::vector<Point>& points, float width, Rgba colour) {
  for (size_t i = 1; i < points.size(); ++i) Segment(points[i - 1], points[i], width, colour);
  Submit();
  for (const Point& p : points) Disc(p, width, colour);
}

// Offsets are shares of s from the centre. For s = 100 the stroke runs from (-34, 2) down to (-10,
// 26) and up to (36, -26).
void Canvas::CheckMark(float cx, float cy, float s, float lineWidth, Rgba colour) {
  Polyline({{cx - 0.34f * s, cy + 0.02f * s},
            {cx - 0.10f * s, cy + 0.26f * s},
            {cx + 0.36f * s, cy - 0.26f * s}},
           lineWidth, colour);
}

// Needs at least one point, since it reads the front and back; DashedRound passes two or more.
// Only the ends get discs, not the bends.
void Canvas::DrawDash(const std::vector<Point>& q, float lineWidth, Rgba colour) {
  for (size_t k = 1; k < q.size(); ++k) Segment(q[k - 1], q[k], lineWidth, colour);
  Submit();
  Disc(q.front(), lineWidth, colour);
  Disc(q.back(), lineWidth, colour);
}

// Walks the closed outline, with s the length of the finished sides and e the distance along the
// current one. The pattern follows s + e, so a dash can bend round a corner. With dash 6 and gap
// 4, position 13 has phase 3 and 3 points of dash left.
void Canvas::DashedRound(Rect r, float radius, float lineWidth, float dash, float gap,
                         Rgba colour) {
  float period = dash + gap;
  // Without a dash, or without a period to step through, there is nothing to draw.
  if (!(dash > 0) || !(period > 0)) return;
  std::vector<Point> p;
  Contour(r, radius, 2 * Segments(radius), p);
  if (p.empty()) return;
  p.push_back(p.front());
  std::vector<Point> current;
  float s = 0;
  for (size_t i = 1; i < p.size(); ++i) {
    Point a = p[i - 1], b = p[i];
    float L = std::hypot(b.x - a.x, b.y - a.y);
    // Outline points can coincide, as at the corners when the radius is 0; such a side has no
    // length to divide by.
    if (!(L > 0)) continue;
    float e = 0;
    do {
      float phase = std::fmod(s + e, period);
      float run = phase < dash ? dash - phase : period - phase;
      float step = std::min(L - e, run);
      Point start{a.x + (b.x - a.x) * e / L, a.y + (b.y - a.y) * e / L};
      float before = e;
      e += step;
      if (!(e > before)) e = L;  // rounding left no progress: finish the side
      Point end{a.x + (b.x - a.x) * e / L, a.y + (b.y - a.y) * e / L};
      if (phase < dash) {
        if (current.empty()) current.push_back(start);
        current.push_back(end);
        // The dash ended within this side, so it is drawn now. Otherwise its points are kept and
        // it goes on along the next side.
        if (step >= run) {
          if (current.size() >= 2) DrawDash(current, lineWidth, colour);
          current.clear();
        }
      }
    } while (e < L);
    s += L;
  }
  // The outline may end in the middle of a dash; what was gathered is drawn as a shorter one.
  if (current.size() >= 2) DrawDash(current, lineWidth, colour);
}

}  // namespace kvl::ui
