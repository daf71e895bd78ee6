// The one encoder of layout scripts: a panel's table of windows turned into the 16-bit words the
// builder reads. Panels build their scripts with it, and the content kit writes its scripts with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "game/interface/InterfaceDrawObject.h"

// Builds a layout script by appending 16-bit words to one growing vector, which the caller reads
// from the public member. Each instruction is an opcode word followed by its operands, and all of
// them go through Word, Long and Box, so the encoding of numbers and rectangles is settled in one
// place. The methods return the builder, which lets a panel's table read as one chain. Words stand
// strictly in call order with no check on it, so the caller keeps the sequence that the script's
// reader expects.
class UIScriptWords {
 public:
  struct Rect {
    int16_t x1, y1, x2, y2;
  };

  UIScriptWords& Create(int16_t kind, uint32_t attributes, int32_t id, Rect r) {
    Word(0).Word(kind).Long(static_cast<int32_t>(attributes)).Long(id);
    return Box(r);
  }
  UIScriptWords& Frame(const char* name) { return Word(1).Long(static_cast<int32_t>(Hash(name))); }
  UIScriptWords& Client(const char* name) { return Word(2).Long(static_cast<int32_t>(Hash(name))); }
  UIScriptWords& FrameHash(uint32_t hash) { return Word(1).Long(static_cast<int32_t>(hash)); }
  UIScriptWords& ClientRect(Rect r) { return Word(3).Box(r); }
  // Opcode 4 takes a second word that picks the form: 0 for HitKeep, 1 rectangle, 2 circle, 3
  // ellipse, 4 polygon. The number of operands after it depends on that word.
  UIScriptWords& HitRect(Rect r) { return Word(4).Word(1).Box(r); }
  UIScriptWords& HitCircle(int16_t x, int16_t y, int16_t radius) { return Word(4).Word(2).Word(x).Word(y).Word(radius); }
  UIScriptWords& HitEllipse(int16_t x, int16_t y, int16_t rx, int16_t ry) {
    return Word(4).Word(3).Word(x).Word(y).Word(rx).Word(ry);
  }
  UIScriptWords& HitPoly(std::initializer_list<std::pair<int16_t, int16_t>> points) {
    // The count goes before the pairs: three points give 4, 4, 3 and then six coordinates.
    Word(4).Word(4).Word(static_cast<int16_t>(points.size()));
    for (auto [x, y] : points) Word(x).Word(y);
    return *this;
  }
  UIScriptWords& HitKeep() { return Word(4).Word(0); }
  UIScriptWords& End() { return Word(5); }
  UIScriptWords& ScrollUp(Rect r) { return Word(6).Box(r); }
  UIScriptWords& ScrollDown(Rect r) { return Word(7).Box(r); }
  UIScriptWords& Thumb(Rect r) { return Word(8).Box(r); }
  UIScriptWords& ListScrollBar(Rect r) { return Word(9).Box(r); }
  UIScriptWords& ListRect(Rect r) { return Word(10).Box(r); }
  UIScriptWords& Columns(std::initializer_list<std::pair<int16_t, int16_t>> columns) {
    Word(11).Word(static_cast<int16_t>(columns.size()));
    for (auto [l, r] : columns) Word(l).Word(r);
    return *this;
  }
  UIScriptWords& Header(int16_t column, Rect r) { return Word(12).Word(column).Box(r); }
  UIScriptWords& KnobAngles(int16_t minimum, int16_t maximum) { return Word(13).Word(minimum).Word(maximum); }
  UIScriptWords& PlusButton(Rect r) { return Word(14).Box(r); }
  UIScriptWords& MinusButton(Rect r) { return Word(15).Box(r); }
  UIScriptWords& Light(int16_t number, Rect r) { return Word(16).Word(number).Box(r); }
  UIScriptWords& Help(int32_t row) { return Word(17).Long(row); }
  UIScriptWords& Help2(int32_t row) { return Word(18).Long(row); }
  // The usual opening of a window: created, no help rows.
  UIScriptWords& Window(int16_t kind, uint32_t attributes, int32_t id, Rect r) {
    return Create(kind, attributes, id, r).Help(-1).Help2(-1);
  }

  UIScriptWords& Word(int16_t w) {
    words.push_back(w);
    return *this;
  }
  UIScriptWords& Long(int32_t v) {
    // Low half first, and split as unsigned so that the sign does not smear into the shift: 799010
    // becomes 12578 then 12, and -1 becomes two words of -1.
    words.push_back(static_cast<int16_t>(static_cast<uint32_t>(v) & 0xFFFF));
    words.push_back(static_cast<int16_t>(static_cast<uint32_t>(v) >> 16));
    return *this;
  }
  // Names are stored only as hashes, so changing the library's multiplier changes the words of
  // each named Frame and Client.
  static uint32_t Hash(const char* name) { return UI_HashName(name, DrawObjectLibrary::kMultiplier); }

  std::vector<int16_t> words;

 private:
  UIScriptWords& Box(Rect r) { return Word(r.x1).Word(r.y1).Word(r.x2).Word(r.y2); }
};
