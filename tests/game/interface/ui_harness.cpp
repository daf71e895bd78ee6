/*
 * Starts and stops the interface around each test and records the messages its windows receive.
 * SetUp starts it on the test clock and hooks the root window, Make hooks each further window, and
 * their handler appends to one shared trace that the filter functions copy from. Call Settle after
 * building windows, so that the trace holds only what the test itself causes.
 */
#include "tests/game/interface/ui_harness.h"

namespace uitest {

std::vector<TracedMessage>& Trace() {
  static std::vector<TracedMessage> trace;
  return trace;
}

// Recorded before the default handling runs, so messages that handling sends directly come later
// in the trace.
int32_t RecordingHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  Trace().push_back({window, message, first, second});
  return window->CallDefaultWindowHandler(message, first, second);
}

std::vector<TracedMessage> TraceOf(int32_t message) {
  std::vector<TracedMessage> out;
  for (const TracedMessage& m : Trace()) {
    if (m.message == message) out.push_back(m);
  }
  return out;
}

std::vector<TracedMessage> Only(const std::vector<TracedMessage>& from, std::initializer_list<int32_t> codes) {
  std::vector<TracedMessage> out;
  // Keeps the order of the input, not of the codes; a code listed twice yields its messages twice.
  for (const TracedMessage& m : from) {
    for (int32_t code : codes) {
      if (m.message == code) out.push_back(m);
    }
  }
  return out;
}

std::vector<TracedMessage> TraceOnly(std::initializer_list<int32_t> codes) { return Only(Trace(), codes); }

std::vector<int32_t> CodesFor(InterfaceWindow* window) {
  std::vector<int32_t> out;
  for (const TracedMessage& m : Trace()) {
    if (m.window == window) out.push_back(m.message);
  }
  return out;
}

void RecordingDrawObject::Change(uint32_t mask, DOChange* change) {
  InterfaceDrawObject::Change(mask, change);
  Seen s{mask, change ? *change : DOChange{}, {}, {}};
  // The text and position are copied by value because the caller's structures, often locals, may
  // be gone when the test looks at them.
  if (change && change->text) s.text = *change->text;
  if (change && change->position) s.position = *change->position;
  seen.push_back(s);
}

void Harness::SetUp() {
  clock.now = 100000;  // far from 0, where every first press would look like a double click
  UI_SetClockTickFunction(&clock);
  gUIActive = 1;
  // These globals outlive a test, so leftover pointer and button state is reset before the system
  // starts.
  gUIPointerX = gUIPointerY = 0;
  gUIPointerOut = 0;
  for (UIButtonRecord& r : gUIButtons) r = {};
  UI_InitSystem(128, 2048, 0);
  gUIRootWindow->SetCallbackFunction(RecordingHandler);
  UI_DispatchMessages(4096);
  Trace().clear();
}

void Harness::TearDown() {
  UI_SetPeekCallBack(nullptr);
  UI_CloseSystem();
  // The clock is a member of the fixture, so the interface must let go of it before the fixture is
  // destroyed.
  UI_SetClockTickFunction(nullptr);
  Trace().clear();
}

InterfaceWindow* Harness::Make(InterfaceWindow* parent, int32_t id, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                               uint32_t attributes) {
  InterfaceWindow* w = (parent ? parent : root())->CreateObject(1, attributes, id, x1, y1, x2, y2);
  // Installed only after creation, so messages handled inside CreateObject are not traced.
  w->SetCallbackFunction(RecordingHandler);
  return w;
}

// Dispatching can queue further messages, hence the loop until the queue is empty.
void Harness::Settle() {
  while (gUIMessageQueue->GetNumQd() > 0) UI_DispatchMessages(4096);
  UI_DispatchDrawMessages(4096);
  Trace().clear();
}

}  // namespace uitest
