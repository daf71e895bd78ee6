// The compiled-in sprite-script programs. The looping animations and holds are kept as rows of data
// and laid out word by word at start-up; the order of the rows fixes every program's start word.
#include <array>
#include <cstdint>

#include "game/sprites/sprite_script.h"

namespace {

struct LoopRow {
  int16_t start;   // start word (checked while laying out)
  int16_t action;
  int16_t frames[32];
  int16_t frameCount;
  int16_t gotoWord;
  int16_t pad = 0;  // then frame 0 this many times
};

// SETVAR 16 4608, SET_OBJ_ACT action, one PutSpriteIM per frame, GOTO.
constexpr LoopRow kLoopRows[] = {
    {1, 1, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, 16, 1},
    {40, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 40},
    {63, 2, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 63},
    {86, 0, {0}, 1, 86},
    {95, 14, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, 16, 86},
    {134, 12, {0, 1, 2, 3}, 4, 86},
    {149, 11, {0, 1, 2, 3}, 4, 86},
    {164, 4, {0, 1, 2, 3}, 4, 86},
    {179, 6, {0, 1, 2, 3}, 4, 86},
    {194, 4, {0, 1, 2, 3, 0, 0, 0, 0}, 8, 194},
    {217, 4, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 217, 24},
    {288, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16, 288, 8},
    {343, 6, {0, 1, 2, 3}, 4, 343},
    {358, 4, {0, 0, 1, 1, 2, 2, 3, 3}, 8, 358},
    {381, 4, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 381},
    {404, 3, {0}, 1, 404},
    {413, 5, {0, 1, 2, 3}, 4, 413, 6},
    {440, 7, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 463},
    {463, 8, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 463},
    {486, 9, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 86},
};

// Actions of the thought-bubble holds at 581 + 6k.
constexpr int16_t kHoldActions[23] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 21, 16, 17, 18, 19, 20, 0};

struct Writer {
  std::array<int32_t, kScriptCodeWords> words{};
  int n = 0;
  bool ok = true;
  void W(int32_t v) {
    if (n < kScriptCodeWords) words[n] = v; else ok = false;
    ++n;
  }
  void C(ScriptCommand c) { W(static_cast<int32_t>(ScriptDescriptor(c))); }
  void C1(ScriptCommand c, int32_t a) { C(c); W(a); }
  void C2(ScriptCommand c, int32_t a, int32_t b) { C(c); W(a); W(b); }
  void C3(ScriptCommand c, int32_t a, int32_t b, int32_t d) { C(c); W(a); W(b); W(d); }
  void Jump(ScriptCommand c, int word) { C1(c, static_cast<int32_t>(ScriptCodeAddress(word))); }
  void At(int word) { if (n != word) ok = false; }
};

std::array<int32_t, kScriptCodeWords> Build() {
  Writer w;
  w.W(999999);
  for (const LoopRow& row : kLoopRows) {
    w.At(row.start);
    w.C2(CMD_SETVAR, 16, 4608);
    w.C1(CMD_SET_OBJ_ACT, row.action);
    for (int i = 0; i < row.frameCount; ++i) w.C1(CMD_PutSpriteIM, row.frames[i]);
    for (int i = 0; i < row.pad; ++i) w.C1(CMD_PutSpriteIM, 0);
    w.Jump(CMD_GOTO, row.gotoWord);
  }
  for (int k = 0; k < 8; ++k) {
    w.At(509 + 9 * k);
    w.C1(CMD_SET_OBJ_ACT, k);
    w.C2(CMD_SETVAR, 16, 524288);
    w.C1(CMD_PutSpriteIM, 0);
    w.Jump(CMD_GOTO, 509 + 9 * k);
  }
  for (int k = 0; k < 23; ++k) {
    w.At(581 + 6 * k);
    w.C1(CMD_SET_OBJ_ACT, kHoldActions[k]);
    w.C1(CMD_PutSpriteIM, 0);
    w.Jump(CMD_GOTO, 581 + 6 * k);
  }
  w.At(719);
  w.C1(CMD_PutSpriteIM, 0);
  w.Jump(CMD_GOTO, 719);
  w.At(723);  // fade: frame 1 while the opacity falls by 20 a run
  w.C(CMD_REPEAT);
  w.C1(CMD_PutSpriteIM, 1);
  w.C2(CMD_SUB, 7, 20);
  w.C3(CMD_UNTIL, 7, 8, 0);
  w.C(CMD_END);
  w.At(734);
  w.C2(CMD_SETVAR, 7, 250);
  w.Jump(CMD_GOTO, 723);
  w.At(739);
  w.C1(CMD_PutSpriteVAR, 13);
  w.Jump(CMD_GOTO, 739);
  w.At(743);
  w.C1(CMD_SET_OBJ_ACT, 0);
  w.C2(CMD_SETVAR, 13, 0);
  w.C2(CMD_SETVAR, 16, 50331776);
  w.Jump(CMD_GOSUB, 739);
  w.C(CMD_END);
  w.At(754);  // shared custom loop: frames A to the last, then frame 0 for pause + 1 runs
  w.C2(CMD_COPYVAR, 13, 17);
  w.C(CMD_REPEAT);
  w.C1(CMD_PutSpriteVAR, 13);
  w.C2(CMD_ADD, 13, 1);
  w.C3(CMD_UNTIL, 13, 1, 14);
  w.C3(CMD_IF, 18, 7, 0);
  w.C2(CMD_SETVAR, 0, 0);
  w.C(CMD_REPEAT);
  w.C1(CMD_PutSpriteIM, 0);
  w.C2(CMD_ADD, 0, 1);
  w.C3(CMD_UNTIL, 0, 3, 18);
  w.C(CMD_ENDIF);
  w.Jump(CMD_GOTO, 754);
  w.At(787);  // custom type 0
  w.C2(CMD_SETVAR, 16, 4608);
  w.C2(CMD_SETVAR, 13, 0);
  w.C3(CMD_IF, 17, 7, 0);
  w.C(CMD_REPEAT);
  w.C1(CMD_PutSpriteVAR, 13);
  w.C2(CMD_ADD, 13, 1);
  w.C3(CMD_UNTIL, 13, 3, 17);
  w.C(CMD_ENDIF);
  w.Jump(CMD_GOTO, 754);
  w.At(810);
  w.C2(CMD_SETVAR, 13, 0);
  w.C(CMD_REPEAT);
  w.C1(CMD_PutSpriteVAR, 13);
  w.C2(CMD_ADD, 13, 1);
  w.C3(CMD_UNTIL, 13, 3, 14);
  w.Jump(CMD_GOTO, 810);
  w.At(825);  // custom type 1
  w.C2(CMD_SETVAR, 16, 4608);
  w.C2(CMD_SETVAR, 13, 0);
  w.Jump(CMD_GOTO, 810);
  for (int start : {833, 845}) {
    w.At(start);
    w.C1(CMD_PutSpriteIM, 2);
    w.Jump(CMD_GOTO, start);
    w.At(start + 4);  // custom types 2 and 3
    w.C2(CMD_SETVAR, 16, 4608);
    w.C2(CMD_SETVAR, 13, 0);
    w.Jump(CMD_GOTO, start);
  }
  w.At(857);  // staff previews of the interface
  w.C2(CMD_SETVAR, 16, 331776);
  w.C1(CMD_SET_OBJ_ACT, 1);
  w.C2(CMD_SETVAR, 15, 5);
  for (int f = 0; f < 8; ++f) w.C1(CMD_PutSpriteIM, f);
  w.Jump(CMD_GOTO, 857);
  w.At(kScriptCodeWords);
  if (!w.ok) w.words.fill(0);  // a layout fault shows as a table that runs nothing
  return w.words;
}

const std::array<int32_t, kScriptCodeWords> kCodeTable = Build();

}  // namespace

const int32_t* const kScriptCode = kCodeTable.data();
const uint32_t gScriptStartAddresses[4] = {ScriptCodeAddress(787), ScriptCodeAddress(825), ScriptCodeAddress(837),
                                           ScriptCodeAddress(849)};
