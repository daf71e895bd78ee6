// A software renderer drawing into a memory surface, with the launcher's canvas, text and widgets.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "launcher/ui/draw.h"
#include "launcher/ui/text.h"
#include "launcher/ui/widgets.h"

namespace kvl::ui::testing {

// Owns everything a drawing test needs, from the surface up to the widgets. The constructor leaves
// the canvas begun at scale 1 on opaque black, so a test can draw at once and then read pixels
// back. Text and widgets are built on first use through Txt and U, so a test that only draws
// shapes loads neither.
struct Headless {
  explicit Headless(int w = 400, int h = 300) {
    surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(surface);
    canvas = std::make_unique<Canvas>(renderer);
    canvas->Begin(1);
    canvas->Clear({0, 0, 0, 255});
  }
  // Teardown runs opposite to construction: the widgets point at the text and canvas, the canvas
  // was built on the renderer, and the renderer draws into the surface.
  ~Headless() {
    ui.reset();
    text.reset();
    canvas.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  Text& Txt() {
    if (!text) text = std::make_unique<Text>(*canvas);
    return *text;
  }
  Ui& U() {
    if (!ui) {
      ui = std::make_unique<Ui>();
      ui->canvas = canvas.get();
      ui->text = &Txt();
    }
    return *ui;
  }
  Rgba Pixel(int x, int y) {
    // SDL batches its drawing, so the surface is current only after this. Shapes still queued in
    // the canvas itself are not sent by it.
    SDL_FlushRenderer(renderer);
    Rgba c;
    SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  // Pixels that differ from the black background inside a rectangle.
  int Lit(int x0, int y0, int x1, int y1) {
    SDL_FlushRenderer(renderer);
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        Rgba c;
        SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
        // Alpha is ignored, since the background is opaque.
        if (c.r || c.g || c.b) ++n;
      }
    }
    return n;
  }
  void Wipe() {
    SDL_SetRenderClipRect(renderer, nullptr);
    canvas->Clear({0, 0, 0, 255});
  }
  // One frame of the widget set with the given input.
  template <typename Draw>
  void Frame(const Input& in, Draw&& draw, float dt = 1.0f / 60) {
    // U() must come first: it creates the widget set that the next two lines use through ui.
    U().Begin(dt, in);
    draw(*ui);
    ui->End();
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::unique_ptr<Canvas> canvas;
  std::unique_ptr<Text> text;
  std::unique_ptr<Ui> ui;
};

// Compares red, green and blue only; alpha may differ freely.
inline bool Near(Rgba a, Rgba b, int tolerance = 2) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance;
}

inline Input At(float x, float y, bool down = false, bool pressed = false, bool released = false) {
  Input in;
  in.x = x;
  in.y = y;
  in.down = down;
  in.pressed = pressed;
  in.released = released;
  return in;
}

}  // namespace kvl::ui::testing
