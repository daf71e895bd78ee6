// A game that records the typing, mouse and frame calls the input code makes, one line each.
#pragma once

#include <string>
#include <vector>

#include "base/config.h"
#include "platform/gamework.h"

namespace kvl::test {

class InputRecorder : public KellsUtilities::UGamework {
 public:
  InputRecorder() : UGamework(0) {}
  bool Process() override {
    calls.push_back("process");
    return processAnswer;
  }
  void HandleCommand(int command, uint32_t) override { calls.push_back("command " + std::to_string(command)); }
  void HandleTyping(char c, char mac, uint32_t mods, bool down) override {
    calls.push_back(std::string(down ? "down " : "up ") + std::to_string(static_cast<int>(static_cast<unsigned char>(c))) +
                    " " + std::to_string(static_cast<int>(static_cast<unsigned char>(mac))) + " " + Hex(mods) + Pass());
  }
  void HandleMouseMoved(const KellsUtilities::UEvent& e) override { calls.push_back(At("moved", e)); }
  void HandleMouseDown(const KellsUtilities::UEvent& e, KellsUtilities::MouseButton b) override {
    calls.push_back(At("press", e) + " b" + std::to_string(b));
  }
  void HandleMouseUp(const KellsUtilities::UEvent& e, KellsUtilities::MouseButton b) override {
    calls.push_back(At("release", e) + " b" + std::to_string(b));
  }
  void HandleMouseWheel(const KellsUtilities::UEvent&, int notches) override {
    calls.push_back("wheel " + std::to_string(notches) + Pass());
  }

  // Runs passes 1 to n: every run starts again at pass 1.
  void RunPasses(int n) {
    kvl::config().frames = n;
    mRunning = true;
    Run();
  }

  std::vector<std::string> calls;
  bool processAnswer = true;
  int passBase = 0;  // when set, calls in a run carry their pass relative to it
  bool withPass = false;

 private:
  static std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%04x", v);
    return text;
  }
  std::string Pass() const { return withPass ? " @" + std::to_string(kvl::CurrentPass() - passBase) : ""; }
  std::string At(const char* what, const KellsUtilities::UEvent& e) const {
    return std::string(what) + " " + std::to_string(e.mPosition.h) + "," + std::to_string(e.mPosition.v) + " " +
           Hex(e.mModifiers) + Pass();
  }
};

}  // namespace kvl::test
