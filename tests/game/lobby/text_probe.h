// A picture that keeps the last text and value a window told it, so tests read what a window shows.
#pragma once

#include <string>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceWindow.h"

namespace online_test {

class TextProbe : public InterfaceDrawObject {
 public:
  void Change(uint32_t mask, DOChange* change) override {
    if ((mask & 0x100) && change && change->text) text = change->text->text ? change->text->text : u"";
    if ((mask & 0x80) && change) value = change->value;
    InterfaceDrawObject::Change(mask, change);
  }
  std::u16string text = u"<none>";
  int32_t value = -1;
};

// Puts a probe in place of the window's client picture; null when there is no window.
inline TextProbe* Probe(InterfaceWindow* window) {
  if (!window) return nullptr;
  auto* probe = new TextProbe;
  window->SetClientDrawObject(probe);
  return probe;
}

}  // namespace online_test
