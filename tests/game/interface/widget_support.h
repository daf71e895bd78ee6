// Shared helpers for the widget tests: deliver everything queued without clearing the trace, and
// pack pointer positions.
#pragma once

#include "tests/game/interface/ui_harness.h"

namespace uitest {

inline void Pump() {
  for (int i = 0; i < 16 && gUIMessageQueue->GetNumQd() > 0; ++i) UI_DispatchMessages(4096);
}
// Posts one message to the window and delivers it with whatever it causes.
inline void Deliver(InterfaceWindow* w, int32_t message, int32_t first, int32_t second) {
  UI_PostMessage(w, message, first, second);
  Pump();
}
inline int32_t At(int16_t x, int16_t y) { return UI_PackPosition(x, y); }
// The messages of these codes that the window received.
inline std::vector<TracedMessage> To(InterfaceWindow* w, std::initializer_list<int32_t> codes) {
  std::vector<TracedMessage> out;
  for (const TracedMessage& m : Only(Trace(), codes)) {
    if (m.window == w) out.push_back(m);
  }
  return out;
}

}  // namespace uitest
