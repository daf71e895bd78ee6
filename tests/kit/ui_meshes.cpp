#include "tests/kit/ui_meshes.h"

#include <string>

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
       {{230, 60, 200, 255},
        {100, 100, 100, 255},
        {250, 120, 220, 255},
        {130, 90, 250, 255},
        {160, 240, 40, 255},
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

const std::vector<UiModel>& ParkFrameModels() {
  // The names were searched for their hashes, as the main panel's were. A button has the open
  // button's six frames: up, disabled, under the pointer (up, down), held down, and down.
  static const std::vector<UiModel> models = [] {
    const auto button = [](const char* name, uint32_t hash, Rgba up, Rgba down) {
      const Rgba hover{static_cast<uint8_t>((up.r + down.r) / 2), static_cast<uint8_t>((up.g + down.g) / 2),
                       static_cast<uint8_t>((up.b + down.b) / 2), 255};
      return UiModel{name, hash, {up, {60, 60, 60, 255}, hover, hover, down, down}};
    };
    // None wears a hue the park's runs count: the visitors' and the handyman's, a closed ride's
    // magenta fence, the pylon marks or the build specks.
    std::vector<UiModel> list = {
        // The main panel's gauge, date, rails, rails end, tab and the aerial's bobble (the aerial
        // itself has none: its tags hang behind it, where a pole would hide them); the trend picture (frame 1 a
        // falling month), the keys and golden-ticket pictures (four frames each).
        {"gcfyc6fa", 0x69d3579fu, {{120, 60, 20, 255}}},
        {"c1xm24ba", 0x1ce56fd4u, {{230, 220, 160, 255}}},
        {"yh53ioba", 0xbc2f370cu, {{90, 90, 110, 255}}},
        {"4htdujaa", 0x3a48d2c9u, {{110, 110, 140, 255}}},
        {"fxtpwpha", 0x3abf8046u, {{150, 90, 170, 255}}},
        {"rslhg4na", 0x84c0ca61u, {{120, 220, 250, 255}}},
        {"j5utkufa", 0xa6a779d9u, {{60, 220, 60, 255}, {220, 60, 60, 255}}},
        {"6yfelaha", 0x1d50cb14u, {{200, 160, 60, 255}, {200, 160, 60, 255}, {200, 160, 60, 255}, {200, 160, 60, 255}}},
        {"2bqknqba", 0x69c1ef40u, {{250, 210, 0, 255}, {250, 210, 0, 255}, {250, 210, 0, 255}, {250, 210, 0, 255}}},
        // The main buttons the main panel's own models leave out: control, map, finance, research;
        // the slid-out panel's close button.
        button("ojesykja", 0x77e21d64u, {170, 170, 200, 255}, {230, 230, 250, 255}),
        button("qdgd35ba", 0x211d5b6fu, {40, 140, 40, 255}, {120, 250, 120, 255}),
        button("l74gdcca", 0xbaa91d51u, {150, 120, 20, 255}, {250, 220, 90, 255}),
        button("fnx1dlda", 0xeb604a30u, {70, 90, 110, 255}, {160, 180, 200, 255}),
        button("guvafaga", 0x845a5690u, {170, 20, 20, 255}, {255, 80, 80, 255}),
        // The cash panel's year-end, loans and staff costs buttons; the control panel's camcorder
        // and postcard buttons.
        button("7y1svwca", 0x3ac6e793u, {30, 120, 120, 255}, {100, 230, 230, 255}),
        button("3qpgo0ga", 0xee3a66feu, {60, 110, 90, 255}, {150, 220, 190, 255}),
        button("0gdvgiba", 0xec5faf42u, {120, 120, 30, 255}, {230, 230, 100, 255}),
        button("cc0mznaa", 0x9fad5ed7u, {30, 60, 150, 255}, {100, 140, 250, 255}),
        button("d3go2wda", 0x5336ee23u, {90, 120, 150, 255}, {170, 200, 230, 255}),
        // The bankrupt and congratulations messages.
        {"z1zhn7ga", 0xf3a7aff4u, {{200, 40, 40, 255}}},
        {"kxkz19da", 0x706de86bu, {{40, 200, 120, 255}}},
        // The message box's frame and the pause window's; the message boxes' okay and exit buttons.
        {"1wbiurda", 0xd8cca935u, {{60, 60, 90, 255}}},
        {"cxcsrnba", 0xa7a845bcu, {{200, 180, 60, 255}}},
        button("b_okay", UiNameHash("b_okay"), {30, 150, 30, 255}, {110, 250, 110, 255}),
        button("b_exit", UiNameHash("b_exit"), {170, 30, 30, 255}, {250, 110, 110, 255}),
        // The help strip's backing.
        {"f_helpbg", UiNameHash("f_helpbg"), {{20, 20, 60, 255}}},
        // The locators' kind buttons: handymen, mechanics, researchers, entertainers, guards and
        // visitors; the name strip's staff state icon (ten frames, one a state).
        button("bu8qf2aa", 0x1351d418u, {40, 100, 40, 255}, {110, 210, 110, 255}),
        button("cjcoioea", 0x35f859d5u, {100, 40, 40, 255}, {210, 110, 110, 255}),
        button("l71lyhba", 0x52aebd3cu, {40, 40, 100, 255}, {110, 110, 210, 255}),
        button("aoyvsxia", 0x7917aabeu, {100, 100, 40, 255}, {210, 210, 110, 255}),
        button("iw8gdvaa", 0x63685151u, {40, 100, 100, 255}, {110, 210, 210, 255}),
        button("u4hkxuea", 0x37692a39u, {100, 40, 100, 255}, {210, 110, 210, 255}),
        {"jfpm6uaa", 0xd660f204u, std::vector<Rgba>(10, Rgba{250, 250, 250, 255})},
        // The tag panel's card (left, text and right parts) and its buttons' pictures.
        {"ntxx8sea", 0xba6dbd15u, {{230, 200, 120, 255}}},
        {"rjiz7qba", 0xba6dbce6u, {{240, 225, 170, 255}}},
        {"uoxnvkaa", 0xba6db90bu, {{230, 200, 120, 255}}},
    };
    const struct {
      const char* name;
      Rgba up, down;
    } pictures[] = {{"mb_erase", {150, 30, 30, 255}, {250, 100, 100, 255}},
                    {"mb_locate", {30, 90, 150, 255}, {100, 170, 250, 255}},
                    {"mb_buy", {30, 130, 50, 255}, {100, 230, 120, 255}},
                    {"b_loan", {130, 100, 30, 255}, {230, 200, 100, 255}},
                    {"mb_resrch", {100, 30, 130, 255}, {200, 100, 230, 255}},
                    {"b_pkinfo", {30, 120, 120, 255}, {100, 220, 220, 255}},
                    {"b_staffcost", {120, 120, 30, 255}, {220, 220, 100, 255}},
                    {"mb_callmech", {140, 70, 20, 255}, {240, 160, 90, 255}},
                    {"b_entry", {70, 70, 140, 255}, {160, 160, 240, 255}},
                    {"mb_accept", {20, 140, 20, 255}, {90, 240, 90, 255}},
                    {"mb_decline", {140, 20, 20, 255}, {240, 90, 90, 255}}};
    for (const auto& p : pictures) list.push_back(button(p.name, UiNameHash(p.name), p.up, p.down));
    return list;
  }();
  return models;
}

uint32_t UiNameHash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p)
    h = (h ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)))) * 47u;
  return h;
}

const std::vector<UiModel>& LoginPanelModels() {
  // The names were searched for their hashes, as the main panel's were. The row's backdrop is dark,
  // so the names' orange and yellow read on it.
  static const std::vector<UiModel> models = {
      {"5pdaaenv", kLoginRowHash, {{30, 40, 90, 255}}},
      {"4p1rak3z",
       kLoginDeleteHash,
       {{200, 30, 30, 255}, {100, 100, 100, 255}, {240, 90, 90, 255}, {240, 90, 90, 255}, {255, 150, 150, 255},
        {255, 150, 150, 255}}},
      {"5k4qabdb", kLoginEasyMarkHash, {{60, 220, 90, 255}}},
      {"thovaaxs", kLoginDecorationHash, {{150, 60, 170, 255}}},
      {"lvn1acdz",
       kLoginModeButtonHash,
       {{170, 150, 110, 255}, {100, 100, 100, 255}, {200, 180, 140, 255}, {200, 180, 140, 255}, {240, 220, 120, 255},
        {240, 220, 120, 255}}},
  };
  return models;
}

Rgba UiModelColour(uint32_t hash, int frame) {
  for (const auto* models : {&MainPanelModels(), &StatusPanelModels(), &RideListModels(), &CoasterPanelModels(),
                             &OptionsPanelModels(), &ParkFrameModels(), &LoginPanelModels(), &ListAndBarModels()})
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

Mesh SliderUiModel(const std::string& name, float width, float height, float border) {
  Mesh mesh(name);
  const uint16_t texture = mesh.Texture({TextureName(name, 0)});
  mesh.Node("frame");
  const float xs[4] = {0, border, width - border, width};
  const float ys[4] = {0, -border, -(height - border), -height};
  // The bottom row first: its eight positions are the first ones, the ones a slider moves down as
  // it stretches to its window's height. Each quad turns as the flat models' do.
  for (int row = 2; row >= 0; --row)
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
  for (const auto* models : {&MainPanelModels(), &StatusPanelModels(), &RideListModels(), &CoasterPanelModels(),
                             &OptionsPanelModels()})
    for (const UiModel& m : *models) {
      data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
      for (size_t f = 0; f < m.frames.size(); ++f)
        data.Put("data:ui:textures:" + TextureName(m.name, static_cast<int>(f)), SolidTexture(m.frames[f]));
    }
  for (const char* frame : {"!frame", "!f_plain", "!cbut"}) {
    data.Model(std::string("data:ui:") + frame + ".md2", FrameUiModel(frame, 100, 100, 10));
    data.Put("data:ui:textures:" + TextureName(frame, 0), SolidTexture(kFrameGrey));
  }
  data.Model("data:ui:!slider.md2", SliderUiModel("!slider", 100, 100, 10));
  data.Put("data:ui:textures:" + TextureName("!slider", 0), SolidTexture(kScrollTrackColour));
  AddBarGradients(data);
}

void AddParkFrameMeshes(GameData& data) {
  for (const UiModel& m : ParkFrameModels()) {
    data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
    for (size_t f = 0; f < m.frames.size(); ++f)
      data.Put("data:ui:textures:" + TextureName(m.name, static_cast<int>(f)), SolidTexture(m.frames[f]));
  }
  // The dimming behind a modal window: black, half through.
  data.Model("data:ui:lolight.md2", FlatUiModel("lolight", 1));
  data.Put("data:ui:textures:" + TextureName("lolight", 0),
           Tga(16, 16, 32, false, std::vector<Rgba>(16 * 16, kLolightColour)));
  AddMessageTagModel(data);
  AddListAndBarPictures(data);
}

const std::vector<UiModel>& ListAndBarModels() {
  // The names were searched for their hashes, as the main panel's were. Buttons have the open
  // button's six frames.
  static const std::vector<UiModel> models = [] {
    const auto button = [](const char* name, uint32_t hash, Rgba up, Rgba down) {
      const Rgba hover{static_cast<uint8_t>((up.r + down.r) / 2), static_cast<uint8_t>((up.g + down.g) / 2),
                       static_cast<uint8_t>((up.b + down.b) / 2), 255};
      return UiModel{name, hash, {up, {60, 60, 60, 255}, hover, hover, down, down}};
    };
    return std::vector<UiModel>{
        {"hilight", UiNameHash("hilight"), {kHilightColour}},
        {"i_boxtick", UiNameHash("i_boxtick"), {kBoxTickFrames[0], kBoxTickFrames[1], kBoxTickFrames[2]}},
        {"ti_hungry", UiNameHash("ti_hungry"), std::vector<Rgba>(kThoughtIconFrames, kThoughtIconColour)},
        // The lists' scroll bars: the thumb, the increase and decrease arrows, the ride list's track
        // and the ride status panel's thumb.
        button("w5dygoca", kScrollThumbHash, kScrollThumbColour, {250, 250, 120, 255}),
        button("0ckvpyba", 0x1bf11a8au, kScrollArrowColour, {120, 250, 250, 255}),
        button("i0maewca", 0x17d4fb0fu, kScrollArrowColour, {120, 250, 250, 255}),
        {"qkp9ocda", 0x9cd2985eu, {kScrollTrackColour}},
        button("stvwupba", 0xbf5070b0u, kScrollThumbColour, {250, 250, 120, 255}),
        // The options panel's switches and sound on/off toggles: up on, down off.
        button("7slo5dda", kSwitchButtonHash, kSwitchOnColour, kSwitchOffColour),
    };
  }();
  return models;
}

Rgba BarTexel(const char* texture, bool filled) {
  const bool happy = std::string(texture) == "happygrad.wct";
  if (filled) return happy ? kHappyBarFilled : kStatBarFilled;
  return happy ? kHappyBarEmpty : kStatBarEmpty;
}

void AddBarGradients(GameData& data) {
  // The bars' gradients are asked for by their compressed names: one half of the picture the
  // filled look (the first half of the rows, top first), the other the empty one.
  constexpr int kSide = 16;
  for (const char* bar : {"happygrad.wct", "ridestatbar.wct"}) {
    std::vector<Rgba> pixels;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) pixels.push_back(BarTexel(bar, y < kSide / 2));
    data.Put(std::string("data:ui:textures:") + bar, Wct(kSide, kSide, pixels, WctOptions{}));
  }
  // The main panel's happiness meter, a vertical bar: its filled look in the left half of the
  // columns, the empty one in the right.
  std::vector<Rgba> meter;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) meter.push_back(x < kSide / 2 ? kMeterFilled : kMeterEmpty);
  data.Put("data:ui:textures:meter.wct", Wct(kSide, kSide, meter, WctOptions{}));
}

void AddListAndBarPictures(GameData& data) {
  for (const UiModel& m : ListAndBarModels()) {
    data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
    for (size_t f = 0; f < m.frames.size(); ++f)
      data.Put("data:ui:textures:" + TextureName(m.name, static_cast<int>(f)), SolidTexture(m.frames[f]));
  }
  constexpr int kSide = 16;
  // The dimming: black, half through, in a compressed picture whose blend byte asks for blending
  // (a TGA picture with few opaque pixels is only cut out, so a half-through one shows nothing).
  WctOptions dim;
  dim.alpha = true;
  dim.blend = 1;
  data.Put("data:ui:textures:lolight_0.WCT", Wct(kSide, kSide, std::vector<Rgba>(kSide * kSide, kLolightColour), dim));
}

void AddLoginPanelMeshes(GameData& data) {
  for (const UiModel& m : LoginPanelModels()) {
    data.Model(std::string("data:ui:") + m.name + ".md2", FlatUiModel(m.name, static_cast<int>(m.frames.size())));
    for (size_t f = 0; f < m.frames.size(); ++f)
      data.Put("data:ui:textures:" + TextureName(m.name, static_cast<int>(f)), SolidTexture(m.frames[f]));
  }
}

}  // namespace kvl::kit
