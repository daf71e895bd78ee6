// The park screen's own layout scripts and window animations: the first-person frame with its leave
// button, and the bankrupt and congratulations messages.
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/ui_main.h"

namespace {
// A 32-bit script operand is two words, low word first.
constexpr int16_t Lo(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int16_t Hi(uint32_t v) { return static_cast<int16_t>(v >> 16); }
}  // namespace

const int16_t gFirstPersonWindowScript[] = {
    0, 1, Lo(3), Hi(3), Lo(9034578), Hi(9034578), 170, 170, 1878, 1366,           // the frame
    17, -1, -1, 18, -1, -1, 1, Lo(0xB10ABEDD), Hi(0xB10ABEDD),                   //
    0, 2, Lo(1), Hi(1), Lo(9034579), Hi(9034579), 1916, 1404, 2018, 1506,          // the leave button
    17, Lo(468), Hi(468), 18, -1, -1, 1, Lo(0x2D33BEC0), Hi(0x2D33BEC0), 5,       //
    5,                                                                              //
    5};
const int32_t gFirstPersonWindowScriptLength = sizeof gFirstPersonWindowScript / sizeof gFirstPersonWindowScript[0];

const int16_t gBankruptScript[] = {
    0,  1,  Lo(3), Hi(3), Lo(90), Hi(90), 174, 500, 1874, 1000,
    17, -1, -1,    18,    -1,     -1,     1,   Lo(0xF3A7AFF4), Hi(0xF3A7AFF4), 5,
    5};
const int32_t gBankruptScriptLength = sizeof gBankruptScript / sizeof gBankruptScript[0];

const int16_t gCongratsScript[] = {
    0,  1,  Lo(1), Hi(1), Lo(801), Hi(801), 102, 536, 1946, 940,
    17, -1, -1,    18,    -1,      -1,      1,   Lo(0x706DE86B), Hi(0x706DE86B), 5,
    5};
const int32_t gCongratsScriptLength = sizeof gCongratsScript / sizeof gCongratsScript[0];

// A box that swells and shrinks for ever.
const UI_RectDelta gBankruptAnim[] = {
    {-1, -1, 1, 1}, {0, -1, 0, 1}, {-1, -1, 1, 1}, {0, -1, 0, 1}, {-1, -1, 1, 1}, {0, -1, 0, 1},
    {-1, -1, 1, 1}, {0, -1, 0, 1}, {-1, -1, 1, 1}, {0, 1, 0, -1}, {0, 1, 0, -1},  {0, 1, 0, -1},
    {0, 1, 0, -1},  {0, 1, 0, -1}, {0, 1, 0, -1},  {0, 1, 0, -1}, {0, 1, 0, -1},  {0, 1, 0, -1},
    {1, 0, -1, 0},  {1, 0, -1, 0}, {1, 0, -1, 0},  {1, 0, -1, 0}, {1, 0, -1, 0},  {kAnimJump, 0, 0, 0},
};

// Narrows, rises, spins one full turn, comes down and widens; repeats.
const UI_RectDelta gCongratsAnim[] = {
    {16, 0, -16, 0},      {16, 0, -16, 0},      {16, 0, -16, 0},      {16, 0, -16, 0},
    {16, 0, -16, 0},      {16, 0, -16, 0},      {0, -4, 0, -4},       {0, -4, 0, -4},
    {0, -4, 0, -4},       {0, -4, 0, -4},       {kAnimRotate, 512, 0, 0},  {kAnimRotate, 1024, 0, 0},
    {kAnimRotate, 1536, 0, 0}, {kAnimRotate, 2048, 0, 0}, {kAnimRotate, 2560, 0, 0}, {kAnimRotate, 3072, 0, 0},
    {kAnimRotate, 3584, 0, 0}, {kAnimRotate, 4096, 0, 0}, {0, 4, 0, 4},  {0, 4, 0, 4},
    {0, 4, 0, 4},         {0, 4, 0, 4},         {-16, 0, 16, 0},      {-16, 0, 16, 0},
    {-16, 0, 16, 0},      {-16, 0, 16, 0},      {-16, 0, 16, 0},      {-16, 0, 16, 0},
    {kAnimJump, 0, 0, 0},
};

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kEndMessagesLayoutNote{"first person and end messages", [] {
  return std::vector<std::vector<int16_t>>{
      std::vector<int16_t>(gFirstPersonWindowScript, gFirstPersonWindowScript + gFirstPersonWindowScriptLength),
      std::vector<int16_t>(gBankruptScript, gBankruptScript + gBankruptScriptLength),
      std::vector<int16_t>(gCongratsScript, gCongratsScript + gCongratsScriptLength)};
}};
