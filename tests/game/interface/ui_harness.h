// Test support for the interface: a started interface on a test clock, a message trace and a
// draw object that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"

namespace uitest {

// A clock the test moves by hand.
class TestClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 0;
};

struct TracedMessage {
  InterfaceWindow* window;
  int32_t message;
  int32_t first;
  int32_t second;
  bool operator==(const TracedMessage&) const = default;
};

// Every message a recording handler received, in order.
std::vector<TracedMessage>& Trace();
// A window handler that records, then falls back to the default handling.
int32_t RecordingHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// Only the messages with this code, from the trace.
std::vector<TracedMessage> TraceOf(int32_t message);
// Only the messages with one of these codes, from the trace or another list.
std::vector<TracedMessage> TraceOnly(std::initializer_list<int32_t> codes);
std::vector<TracedMessage> Only(const std::vector<TracedMessage>& from, std::initializer_list<int32_t> codes);
// The codes the window received, in order.
std::vector<int32_t> CodesFor(InterfaceWindow* window);

// Records every change; counts shows and deletions.
class RecordingDrawObject : public InterfaceDrawObject {
 public:
  struct Seen {
    uint32_t mask;
    DOChange change;
    DOTextChange text;
    CoolRect position;
  };
  explicit RecordingDrawObject(int* deletions = nullptr) : mDeletions(deletions) {}
  ~RecordingDrawObject() override {
    if (mDeletions) ++*mDeletions;
  }
  void Change(uint32_t mask, DOChange* change) override;
  void Show(int16_t shown) override {
    InterfaceDrawObject::Show(shown);
    shows.push_back(shown);
  }
  std::vector<Seen> seen;
  std::vector<int16_t> shows;
  int* mDeletions;
};

// The interface started as the game starts it, on the test clock, with an empty trace.
class Harness : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A plain window under the parent (the root when null), shown, with the recording handler.
  InterfaceWindow* Make(InterfaceWindow* parent, int32_t id, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                        uint32_t attributes = UIATTR_SHOWN);
  // Delivers everything queued and clears the trace of what came before.
  void Settle();
  InterfaceWindow* root() { return gUIRootWindow; }
  TestClock clock;
};

}  // namespace uitest
