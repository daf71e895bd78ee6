// Until the saved-games layer brings the real recorder: the cell-editing tools' actions are kept in a
// list and played back through ProcessAction, which is what a layout save's replay does.
#pragma once

#include <cstdint>
#include <vector>

struct RecordedToolAction {
  int32_t code;
  int32_t a;
  int32_t b;
  int32_t c;
};

class CActionRecorder {
 public:
  // Nothing is kept while a replay runs.
  static void RecordAction(int32_t code, int32_t a = 0, int32_t b = 0, int32_t c = 0);
  static bool IsReplaying();
  // Plays one action; 0 when it was skipped as unusable (logged).
  static int ProcessAction(const RecordedToolAction& action);
  // Plays a whole list with the replay flag raised.
  static void Replay(const std::vector<RecordedToolAction>& actions);
  static std::vector<RecordedToolAction>& Actions();
  static void Clear() { Actions().clear(); }
};
