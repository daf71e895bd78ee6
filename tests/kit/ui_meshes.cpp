#include "tests/kit/ui_meshes.h"

#include "tests/kit/font.h"
#include "tests/kit/game_data.h"
#include "tests/kit/text_fonts.h"

namespace kvl::kit {

namespace {

constexpr Rgba kFrameGrey{128, 128, 128, 255};

std::vector<uint8_t> SolidTexture(const Rgba& colour) {
  return Tga(16, 16, 24, false, std::vector<Rgba>(16 * 16, colour));
}

std::string TextureName(const std::string& model, int frame) { return model + "_" + std::to_string(frame) + ".tga"; }

}  // namespace

const std::vector<UiModel>& MainPanelModels() {
  // The names were searched for their hashes; the kit's own test checks them with the program's hash.
  static const std::vector<UiModel> models = {
      {"bvftabth", kMainPanelBodyHash, {{40, 80, 200, 255}}},
      {"f3pqafoc", 0x2135e13du, {{200, 200, 40, 255}, {220, 120, 40, 255}}},
      {"tji6abe0", 0x164971f7u, {{40, 200, 200, 255}, {40, 120, 220, 255}}},
      {"0lpgafvn", kCashPictureHash, {{40, 200, 60, 255}, {200, 40, 40, 255}}},
  };
  return models;
}

const std::vector<UiModel>& StatusPanelModels() {
  static const std::vector<UiModel> models = {
      {"lfjfadfn",
       kOpenButtonHash,
       {{230, 60, 200, 255}, {100, 100, 100, 255}, {250, 120, 220, 255}, {130, 90, 250, 255}, {160, 240, 40, 255},
        {90, 40, 230, 255}}},
  };
  return models;
}

const std::vector<UiModel>& RideListModels() {
  static const std::vector<UiModel> models = [] {
    const char* const names[4] = {"48d4aaci", "hoxaabj5", "jdxoaayg", "3gxxacc1"};
    // Each kind in a hue of its own, darker up and lighter down.
    const Rgba up[4] = {{180, 40, 90, 255}, {30, 110, 160, 255}, {150, 120, 20, 255}, {90, 60, 160, 255}};
    const Rgba down[4] = {{255, 90, 150, 255}, {80, 190, 250, 255}, {240, 210, 60, 255}, {170, 130, 255, 255}};
    std::vector<UiModel> list;
    for (int k = 0; k < 4; ++k) {
      const Rgba hover{static_cast<uint8_t>((up[k].r + down[k].r) / 2), static_cast<uint8_t>((up[k].g + down[k].g) / 2),
                       static_cast<uint8_t>((up[k].b + down[k].b) / 2), 255};
      list.push_back({names[k], kRideKindButtonHash[k], {up[k], {100, 100, 100, 255}, hover, hover, down[k], down[k]}});
    }
    return list;
  }();
  return models;
}

const std::vector<UiModel>& CoasterPanelModels() {
  static const std::vector<UiModel> models = [] {
    // The names were searched for the looks' hashes, as the main panel's were; each button in a hue
    // of its own, darker up and lighter down, and a dark grey when it cannot be pressed.
    struct Look {
      const char* name;
      uint32_t hash;
      Rgba up, down;
    };
    static const Look looks[] = {
        {"wtlv05j4", kCoasterButtonLooks[0].hash, {150, 40, 40, 255}, {250, 110, 110, 255}},
        {"4atn04l0", kCoasterButtonLooks[1].hash, {40, 140, 40, 255}, {120, 250, 120, 255}},
        {"agpl0non", kCoasterButtonLooks[2].hash, {40, 60, 170, 255}, {120, 140, 255, 255}},
        {"wrhy0621", kCoasterButtonLooks[3].hash, {160, 140, 20, 255}, {250, 230, 90, 255}},
        {"c14d00lc", kCoasterButtonLooks[4].hash, {140, 40, 140, 255}, {250, 120, 250, 255}},
        {"avlm04p8", kCoasterButtonLooks[5].hash, {30, 140, 140, 255}, {110, 250, 250, 255}},
        {"074900js", kCoasterButtonLooks[6].hash, {170, 90, 20, 255}, {255, 170, 80, 255}},
        {"lsjr016u", kCoasterButtonLooks[7].hash, {90, 30, 160, 255}, {180, 120, 255, 255}},
        {"cb_loop", kSpecialPylonLooks[0], {20, 90, 60, 255}, {80, 220, 150, 255}},
        {"cb_trough", kSpecialPylonLooks[1], {110, 70, 40, 255}, {220, 160, 110, 255}},
    };
    std::vector<UiModel> list;
    for (const Look& l : looks) {
      const Rgba hover{static_cast<uint8_t>((l.up.r + l.down.r) / 2), static_cast<uint8_t>((l.up.g + l.down.g) / 2),
                       static_cast<uint8_t>((l.up.b + l.down.b) / 2), 255};
      list.push_back({l.name, l.hash, {l.up, {60, 60, 60, 255}, hover, hover, l.down, l.down}});
    }
    return list;
  }();
  return models;
}

const std::vector<UiModel>& OptionsPanelModels() {
  // The name was searched for its hash, as the main panel's were.
  static const std::vector<UiModel> models = {{"44rmab9t", kOptionsBackdropHash, {{210, 205, 190, 255}}}};
  return models;
}

Rgba UiModelColour(uint32_t hash, int frame) {
  for (const auto* models :
       {&MainPanelModels(), &StatusPanelModels(), &RideListModels(), &CoasterPanelModels(), &OptionsPanelModels()})
    for (const UiModel& m : *models)
      if (m.hash == hash && frame >= 0 && frame < static_cast<int>(m.frames.size())) return m.frames[frame];
  return Rgba{0, 0, 0, 0};
}

Mesh FlatUiModel(const std::string& name, int frames) {
  Mesh mesh(name);
  for (int f = 0; f < frames; ++f) {
    const uint16_t texture = mesh.Texture({TextureName(name, f)});
    const std::string node = "frame" + std::to_string(f);
    mesh.Node(node, f == 0 ? "" : "frame0");
    mesh.Quad(node, {0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}, texture);
  }
  return mesh;
}

Mesh FrameUiModel(const std::string& name, float width, float height, float border) {
  Mesh mesh(name);
  const uint16_t texture = mesh.Texture({TextureName(name, 0)});
  mesh.Node("frame");
  const float xs[4] = {0, border, width - border, width};
  const float ys[4] = {0, -border, -(height - border), -height};
  // Each quad turns the same way as the flat models' (bottom left, top left, top right, bottom
  // right): the engine leaves out faces turned away from the viewer.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      mesh.Quad("frame", {xs[column], ys[row + 1], 0}, {xs[column], ys[row], 0}, {xs[column + 1], ys[row], 0},
                {xs[column + 1], ys[row + 1], 0}, texture);
  return mesh;
}

void AddDigitFonts(GameData& data) {
  std::vector<Glyph> glyphs(255);
  for (uint16_t i = 0; i < glyphs.size(); ++i) {
    // Glyph i draws the byte i + 1 of the language's code page.
    Glyph& g = glyphs[i];
    const uint16_t c = i + 1;
    g.code = c;
    const bool shown = (c >= '0' && c <= '9') || c == '-' || c == ',' || c == '.';
    g.width = shown ? 6 : 1;
    g.height = shown ? 10 : 1;
    g.advance = shown ? 8 : 4;
    g.coverage.assign(static_cast<size_t>(g.width) * g.height, shown ? 15 : 0);
  }
  const std::string font = Font(16, glyphs);
  // The shell's font ids: four sets of thirteen.
  for (uint32_t id = 1021; id <= 1052; ++id) data.Language("English").Font(id, font);
}

void AddTextFonts(GameData& data) {
  const std::string font = TextFont();
  for (uint32_t id = 1021; id <= 1052; ++id) data.Language("English").Font(id, font);
  // The smallest text size's date font (font 3 of its set) sets its letters a pixel closer, as a
  // game's own smaller fonts are condensed: the park's date fits its panel at that size.
  data.Language("English").Font(1048, TextFont(kTextGlyphWidth));
}

void AddMessageTagModel(GameData& data) {
  constexpr int kFrames = 8;
  data.Model("data:ui:msgtag.md2", FlatUiModel("msgtag", kFrames));
  for (int f = 0; f < kFrames; ++f)
    data.Put("data:ui:textures:" + TextureName("msgtag", f), SolidTexture(kMessageTagColour));
}

void AddParkScreenMeshes(GameData& data) {
  data.Put("data:ui:here2000.txt", std::string("ui\r\n"));
  for (const auto* models :
       {&MainPanelModels(), &StatusPanelModels(), &RideListModels(), &CoasterPanelModels(), &OptionsPanelModels()})
    for (const UiModel& m : *models) {
      data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
      for (size_t f = 0; f < m.frames.size(); ++f)
        data.Put("data:ui:textures:" + TextureName(m.name, static_cast<int>(f)), SolidTexture(m.frames[f]));
    }
  for (const char* frame : {"!frame", "!f_plain", "!cbut", "!slider"}) {
    data.Model(std::string("data:ui:") + frame + ".md2", FrameUiModel(frame, 100, 100, 10));
    data.Put("data:ui:textures:" + TextureName(frame, 0), SolidTexture(kFrameGrey));
  }
}

}  // namespace kvl::kit
