// The park screen's interface models in "data:ui": flat coloured models for the main panel's
// windows (named so their library hashes are the ones the panel's layout script asks for), the
// four stretchable frames and sliders, their textures in "data:ui:textures" and the folder's
// quickload index. Test support only; never part of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/models.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

class GameData;

// One interface model the kit writes: the name it holds, its library hash and the colour of each
// frame (one node a frame).
struct UiModel {
  const char* name;
  uint32_t hash;
  std::vector<Rgba> frames;
};

// The main panel's body (window 29), two of its buttons (38, 40) and the cash picture (50, two
// frames: money and debt).
const std::vector<UiModel>& MainPanelModels();
inline constexpr uint32_t kMainPanelBodyHash = 0x1beb0695u;
inline constexpr uint32_t kCashPictureHash = 0xefab4fa2u;
// The attractions' status panels' open button, one colour a frame as the button picks them: up (the
// attraction open), disabled, under the pointer (open, closed), held down, and down (closed).
const std::vector<UiModel>& StatusPanelModels();
inline constexpr uint32_t kOpenButtonHash = 0x17d5d52bu;
inline constexpr int kOpenButtonOpenFrame = 0, kOpenButtonClosedFrame = 5;
// The ride list's four kind buttons (rides, shops, sideshows, features), in the open button's
// frames: up, disabled, under the pointer (up, down), held down, and down (the kind shown).
const std::vector<UiModel>& RideListModels();
inline constexpr uint32_t kRideKindButtonHash[4] = {0x3893543eu, 0x3a09e1c0u, 0x3a09e309u, 0x819678f6u};
inline constexpr int kKindButtonUpFrame = 0, kKindButtonDownFrame = 5;
// The coaster editor's tool buttons, in the open button's frames, each in a hue of its own: the
// eight whose looks the panel's layout script names by hash (bank, loft, move, rotate, swap down,
// swap up, normal pylon, multi-delete, by window id 25 to 31 and 33), and the special pylon's two
// looks the panel picks by name for a coaster with an upgrade ("cb_loop", "cb_trough").
const std::vector<UiModel>& CoasterPanelModels();
struct CoasterButtonLook {
  int32_t window;
  uint32_t hash;
};
inline constexpr CoasterButtonLook kCoasterButtonLooks[] = {{25, 0x2cf51c98u}, {26, 0x0db11681u}, {27, 0x0ec901b7u},
                                                            {28, 0xed39aad5u}, {29, 0x5242cd6du}, {30, 0xc9394d6cu},
                                                            {31, 0xf157fab9u}, {33, 0x23cfd597u}};
// The hashes of "cb_loop" and "cb_trough".
inline constexpr uint32_t kSpecialPylonLooks[2] = {0x0db163ccu, 0x4e5633abu};
inline constexpr int kCoasterButtonUpFrame = 0, kCoasterButtonDisabledFrame = 1, kCoasterButtonDownFrame = 5;
// The options panel's backdrop (its root window, over the whole screen), light so the panel's black
// words read on it as they do on the game's own picture.
const std::vector<UiModel>& OptionsPanelModels();
inline constexpr uint32_t kOptionsBackdropHash = 0xc8a6dfafu;
// The interface library's hash of a name (each byte folded in, then times 47): the pictures that
// panels ask for by name are found under it.
uint32_t UiNameHash(const char* name);
// The lobby's player login panel: each slot row's backdrop, its delete button (in the open button's
// frames), the easy-mode mark, the corner decoration, and the new-player box's two mode buttons (in
// the open button's frames: the chosen mode shows down).
const std::vector<UiModel>& LoginPanelModels();
inline constexpr uint32_t kLoginRowHash = 0xee32be94u, kLoginDeleteHash = 0x01600292u, kLoginEasyMarkHash = 0x79490fdeu,
                          kLoginDecorationHash = 0xec9ffd8au, kLoginModeButtonHash = 0x872bd4c1u;
// The colour of a model's frame (0 when it has no such frame, or no such model).
Rgba UiModelColour(uint32_t hash, int frame = 0);

// A flat model of `width` x `height` model units lying in z = 0 from (0, 0) up and right, one node a
// frame, each frame in its own single-colour texture "<name>_<frame>.tga".
Mesh FlatUiModel(const std::string& name, int frames);
// A slider model as FrameUiModel's, its bottom row's eight positions first: a slider stretches to
// its window's height by moving those down.
Mesh SliderUiModel(const std::string& name, float width, float height, float border);
// A frame model laid out from its top-left corner, y pointing up: a 3 x 3 grid of quads over 16
// positions, `border` wide at the edges, for the stretching frames and sliders.
Mesh FrameUiModel(const std::string& name, float width, float height, float border);

// The English fonts (every font of every set) with solid blocks for the digits and the signs money
// is written with ('-', ',', '.'), so numbers drawn in them show: each 6 x 10 pixels, advance 8.
void AddDigitFonts(GameData& data);
// The English fonts (every font of every set) with a glyph for every letter the English texts use
// (text_fonts.h), so panels show words; the smallest text size's date font is condensed.
void AddTextFonts(GameData& data);

// The message tag's model ("msgtag", eight frames, one a tag kind), every frame in one colour:
// for the runs that watch a pinned tag. Its pink is of no hue the park's other runs count (the
// build specks' and the pylon marks' magenta among them): kvl_kit_write's folder has the tag.
inline constexpr Rgba kMessageTagColour{255, 150, 200, 255};
void AddMessageTagModel(GameData& data);

// The rest of the park screen's frame, for the runs that read it: the main panel's gauge, date,
// rails, tab and bobble, its other four main buttons and the close button, the cash and
// control panels' buttons, the locators' kind buttons and staff state icon, the bankrupt and
// congratulations messages, the message box's frame and its okay and exit buttons, the pause
// window, the help strip's backing, the tag panel's card and its buttons' pictures, the message
// tag (AddMessageTagModel) and the "lolight" dimming (black, half through).
const std::vector<UiModel>& ParkFrameModels();
inline constexpr Rgba kLolightColour{0, 0, 0, 128};
void AddParkFrameMeshes(GameData& data);

// The lists' and bars' pictures, for the runs that read lists, tick boxes, scroll bars and status
// bars (AddParkFrameMeshes writes them): the selection marker and edit cursor "hilight", the tick box
// "i_boxtick" (frames: none, owned, newly researched), the thought icon "ti_hungry", the lists'
// scroll thumb and arrows, the ride list's track and the ride status panel's thumb, the options
// panel's switches (up on, down off); and the "lolight" dimming as a compressed picture that asks
// to be blended. The bars' pictures (AddBarGradients) are compressed pictures, one half filled,
// the other empty.
const std::vector<UiModel>& ListAndBarModels();
inline constexpr Rgba kHilightColour{0, 90, 255, 255};
inline constexpr Rgba kBoxTickFrames[3] = {{235, 235, 235, 255}, {0, 200, 0, 255}, {255, 140, 0, 255}};
// The thought icon has a frame for each thought (a visitor's thought t shows frame t - 1).
inline constexpr Rgba kThoughtIconColour{255, 60, 160, 255};
inline constexpr int kThoughtIconFrames = 32;
inline constexpr uint32_t kScrollThumbHash = 0x86cb3e31u;
inline constexpr Rgba kScrollThumbColour{230, 230, 0, 255}, kScrollArrowColour{0, 170, 170, 255},
    kScrollTrackColour{50, 50, 80, 255};
inline constexpr uint32_t kSwitchButtonHash = 0x0003aec1u;
inline constexpr Rgba kSwitchOnColour{0, 150, 220, 255}, kSwitchOffColour{220, 60, 0, 255};
inline constexpr Rgba kHappyBarFilled{60, 220, 60, 255}, kHappyBarEmpty{30, 70, 30, 255};
inline constexpr Rgba kStatBarFilled{250, 150, 0, 255}, kStatBarEmpty{80, 40, 20, 255};
inline constexpr Rgba kMeterFilled{250, 220, 40, 255}, kMeterEmpty{40, 40, 120, 255};
// The colour a bar's texture ("happygrad.wct" or "ridestatbar.wct") shows where filled or empty.
Rgba BarTexel(const char* texture, bool filled);
void AddListAndBarPictures(GameData& data);
// The bars' gradients "happygrad.wct" and "ridestatbar.wct" and the happiness meter "meter.wct"
// (AddParkScreenMeshes writes them, with the panels that show them).
void AddBarGradients(GameData& data);

// Every model above (the coaster and options panels' too), the frames "!frame", "!f_plain" and "!cbut"
// (grey), the slider "!slider" (in the scroll track's colour), their textures, the bars' gradients
// (AddBarGradients) and "data:ui:here2000.txt".
void AddParkScreenMeshes(GameData& data);
// The login panel's models (LoginPanelModels), beside the park screen's.
void AddLoginPanelMeshes(GameData& data);

}  // namespace kvl::kit
