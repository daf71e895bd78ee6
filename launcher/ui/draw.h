// The launcher's shape drawing: everything becomes coloured triangles on the window's renderer,
// with edges anti-aliased by a one-pixel fading strip instead of multisampling.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <vector>

namespace kvl::ui {

// Straight (not premultiplied) alpha, 255 opaque.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Window points.
struct Point {
  float x = 0, y = 0;
};

// Top-left corner and size in window points; y grows downward.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

SDL_FColor ToFColor(Rgba c);
// Channel-wise blend from `from` to `to`; t is clamped to 0..1.
Rgba Mix(Rgba from, Rgba to, float t);

class Canvas {
 public:
  explicit Canvas(SDL_Renderer* r) : renderer(r) {}
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Begin(float scale);
  void Clear(Rgba colour);
  void Submit();
  int Segments(float radius) const;
  int Vertex(Point p, Rgba colour);

  void FillTriangle(Point a, Point b, Point c, Rgba colour);
  void VerticalGradient(Rect r, Rgba top, Rgba bottom);
  // Queued until the next flush.
  void Segment(Point a, Point b, float width, Rgba colour);
  static void Contour(Rect r, float radius, int n, std::vector<Point>& out);
  void RoundShape(Rect r, float radius, float soft, Rgba top, Rgba bottom, float gradTop,
                  float gradHeight);
  void FillRound(Rect r, float radius, Rgba colour, float soft = 0);
  void Shadow(Rect r, float radius, float soft, Rgba colour);
  void FillCircle(float cx, float cy, float radius, Rgba colour);
  void FillRoundGradient(Rect r, float radius, Rgba top, Rgba bottom);
  void Outlined(Rect r, float radius, float borderWidth, Rgba fill, Rgba border);
  void OutlinedGradient(Rect r, float radius, float borderWidth, Rgba top, Rgba bottom,
                        Rgba border);
  void Polyline(const std::vector<Point>& points, float width, Rgba colour);
  void CheckMark(float cx, float cy, float size, float lineWidth, Rgba colour);
  void DashedRound(Rect r, float radius, float lineWidth, float dash, float gap, Rgba colour);

  SDL_Renderer* renderer;  // borrowed
  float scale = 1;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

 private:
  void Disc(Point p, float width, Rgba colour);
  void DrawDash(const std::vector<Point>& q, float lineWidth, Rgba colour);
};

}  // namespace kvl::ui
