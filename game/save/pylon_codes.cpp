// Older recordings stored three argument-less coaster editor actions (place normal, place special,
// backtrack) as a lone zero byte, which reads as a set-mode record with an impossible mode. The
// neighbouring records tell which action each byte was.
#include <cstring>
#include <vector>

#include "game/save/action_recorder.h"

namespace {

constexpr int kUndecided = -1;

// One recorded action. mode is filled in only for a set-mode record, old marks a lone zero byte,
// and afterStart and afterClick note which rule decided a byte, for later decisions to look back
// on.
struct Entry {
  uint32_t offset = 0;
  int code = kUndecided;
  uint32_t mode = 0;
  bool old = false;
  bool afterStart = false;
  bool afterClick = false;
};

bool IsClick(int code) { return code == ACTION_LMB_UP || code == ACTION_LMB_UP_MODIFIED; }
bool IsStart(int code) { return code == ACTION_SET_RIDE_TRACK || code == ACTION_COASTER_DELETEMULTI; }
bool IsPlacement(int code) { return code == ACTION_COASTER_PLACENORMAL || code == ACTION_COASTER_PLACESPECIAL; }

class Repair {
 public:
  explicit Repair(std::vector<Entry>& e) : e_(e) {}

  // Goes forwards once, so the entry before i has its code by the time it is read. A byte right
  // after a start is a place normal; otherwise two undecided bytes in a row are backtrack then
  // place normal, and a single one depends on what came before it.
  void Decide() {
    const size_t n = e_.size();
    for (size_t i = 0; i < n; ++i) {
      if (e_[i].code != kUndecided) continue;
      const bool nextUndecided = i + 1 < n && e_[i + 1].code == kUndecided;
      if (i == 0) {
        e_[0].code = ACTION_COASTER_BACKTRACK;
        if (nextUndecided) e_[1].code = ACTION_COASTER_PLACENORMAL;
        continue;
      }
      const int prev = e_[i - 1].code;
      if (IsStart(prev)) {
        e_[i].code = ACTION_COASTER_PLACENORMAL;
        e_[i].afterStart = true;
      } else if (nextUndecided) {
        e_[i].code = ACTION_COASTER_BACKTRACK;
        e_[i + 1].code = ACTION_COASTER_PLACENORMAL;
        WalkBackFromPair(i);
      } else if (prev == ACTION_COASTER_BACKTRACK) {
        e_[i].code = ACTION_COASTER_PLACENORMAL;
      } else if (ClickBefore(i)) {
        ClickAnalysis(i);
      } else {
        e_[i].code = ACTION_COASTER_BACKTRACK;
      }
    }
  }

 private:
  // The entry before k is a click, or a set-edit with a click before it.
  bool ClickBefore(size_t k) const {
    if (k == 0) return false;
    if (IsClick(e_[k - 1].code)) return true;
    return e_[k - 1].code == ACTION_COASTER_SETEDIT && k >= 2 && IsClick(e_[k - 2].code);
  }
  bool StartBefore(size_t k) const { return k > 0 && IsStart(e_[k - 1].code); }

  // Turns earlier bytes decided as place normal after a start into place special. It goes on past
  // one click but ends at the second, or at the first placement after a start beyond that click.
  void WalkBackFromPair(size_t i) {
    bool clickPassed = false;
    for (size_t k = i; k-- > 0;) {
      Entry& entry = e_[k];
      if (IsClick(entry.code)) {
        if (clickPassed) return;
        clickPassed = true;
      } else if (entry.afterStart) {
        entry.code = ACTION_COASTER_PLACESPECIAL;
        if (clickPassed) return;
      } else if (IsPlacement(entry.code)) {
        if (k == 0) return;
        if (StartBefore(k)) {
          if (clickPassed) return;
        } else {
          return;
        }
      } else if (entry.code == ACTION_COASTER_BACKTRACK) {
        return;
      } else if (entry.code == ACTION_SET_MODE && entry.mode != 21) {
        return;
      }
    }
  }

  enum class Outcome { kGoOn, kDecision, kConvertAll, kBacktrack };

  // Looks back from a single byte that follows a click. In start, byte, click, start, byte, click,
  // byte (entries 0 to 6), two clicks are passed and stop is 1, so entries 1 and 4 become place
  // special and 6 place normal. In start, byte, click, byte only one click is met, so the last
  // byte is a backtrack.
  void ClickAnalysis(size_t j) {
    int clicks = 0;
    long stop = -1;
    std::vector<size_t> list;
    Outcome outcome = Outcome::kDecision;
    for (size_t k = j; k-- > 0;) {
      const Entry& entry = e_[k];
      Outcome step = Outcome::kGoOn;
      if (IsClick(entry.code)) {
        if (stop >= 0) {
          step = Outcome::kDecision;
        } else if (++clicks == 3) {
          step = Outcome::kBacktrack;
        }
      } else if (entry.afterStart || (IsPlacement(entry.code) && StartBefore(k))) {
        list.push_back(k);
        if (clicks == 2 && stop < 0) stop = static_cast<long>(k);
      } else if (IsPlacement(entry.code) || (entry.code == ACTION_SET_MODE && entry.mode != 21)) {
        step = Outcome::kDecision;
      } else if (entry.code == ACTION_COASTER_BACKTRACK) {
        step = BacktrackCheck(k, clicks);
      }
      if (step != Outcome::kGoOn) {
        outcome = step;
        break;
      }
    }
    switch (outcome) {
      case Outcome::kBacktrack:
        e_[j].code = ACTION_COASTER_BACKTRACK;
        return;
      case Outcome::kConvertAll:
        Convert(j, list, -1);
        return;
      default:
        if (clicks == 2 && stop >= 0)
          Convert(j, list, stop);
        else
          e_[j].code = ACTION_COASTER_BACKTRACK;
        return;
    }
  }

  // Looks further back from the backtrack at k, each click cancelling one backtrack. A placement
  // that followed a click, met while depth is 1, settles it: convert the whole list if one click
  // was passed before k, otherwise backtrack.
  Outcome BacktrackCheck(size_t k, int clicks) {
    if (k == 0) return Outcome::kDecision;
    int depth = 1;
    const Outcome placed = clicks == 1 ? Outcome::kConvertAll : Outcome::kBacktrack;
    for (size_t m = k; m-- > 0;) {
      const Entry& entry = e_[m];
      if (IsClick(entry.code)) {
        if (--depth == 0) return Outcome::kDecision;
      } else if (entry.code == ACTION_COASTER_BACKTRACK) {
        ++depth;
      } else if (entry.code == ACTION_COASTER_DELETEMULTI) {
        return Outcome::kDecision;
      } else if (depth == 1) {
        if (entry.afterClick) return placed;
        if (entry.code == ACTION_COASTER_PLACENORMAL) {
          if (ClickBefore(m)) return placed;
          if (m == 0) return Outcome::kDecision;
        }
      }
    }
    return Outcome::kDecision;
  }

  // The list runs from the latest entry to the earliest, so conversion ends with stop itself; -1
  // matches no entry and takes in the whole list. Placements that were recorded as such keep their
  // code.
  void Convert(size_t j, const std::vector<size_t>& list, long stop) {
    for (size_t k : list) {
      if (e_[k].afterStart) e_[k].code = ACTION_COASTER_PLACESPECIAL;
      if (static_cast<long>(k) == stop) break;
    }
    e_[j].code = ACTION_COASTER_PLACENORMAL;
    e_[j].afterClick = true;
  }

  std::vector<Entry>& e_;
};

}  // namespace

uint32_t PortRepairOldPylonCodes(uint8_t* bytes, uint32_t length, const uint32_t* layouts) {
  if (length == 0 || !bytes || !layouts) return 0;
  std::vector<Entry> entries;
  uint64_t at = 0;
  while (at < length) {
    const uint8_t code = bytes[at];
    // Indexed by the raw byte, so layouts needs 256 entries.
    const uint32_t layout = layouts[code];
    uint64_t next;
    switch (layout) {
      case 0: case 1: next = at + 3; break;
      case 2: case 6: next = at + 5; break;
      case 3: next = at + 4; break;
      case 4: case 7: next = at + 7; break;
      case 5: next = at + 11; break;
      case 8: next = at + 1; break;
      case 9:
        // A count byte past the end makes next larger than length, which ends the scan below. With
        // a count of 3 the record takes 2 + 6 = 8 bytes.
        if (at + 1 >= length) { next = length + 1ull; break; }
        next = at + 2 + 2ull * bytes[at + 1];
        break;
      case 10:
        if (at + 3 >= length) { next = length + 1ull; break; }
        next = at + 4 + 2ull * bytes[at + 3];
        break;
      case 11: next = at + 129; break;
      default: next = at + 1; break;
    }
    // A record cut off at the end stops the scan; the entries before it are still repaired.
    if (next > length) break;
    Entry entry;
    entry.offset = static_cast<uint32_t>(at);
    if (code == ACTION_SET_MODE) {
      entry.mode = static_cast<uint32_t>(bytes[at + 1] | bytes[at + 2] << 8);
      // The mode is read low byte first. Bytes 0, 5, 1 would give 5 + 256 = 261, too large for a
      // mode, so the zero stands alone and the scan resumes at the 5.
      if (entry.mode > 255) {
        entry.old = true;
        next = at + 1;
      } else {
        entry.code = code;
      }
    } else {
      entry.code = code;
    }
    entries.push_back(entry);
    at = next;
  }
  Repair(entries).Decide();
  uint32_t rewritten = 0;
  // One byte replaces one byte, so the other records keep their places and their contents.
  for (const Entry& entry : entries)
    if (entry.old && entry.code != kUndecided) {
      bytes[entry.offset] = static_cast<uint8_t>(entry.code);
      ++rewritten;
    }
  return rewritten;
}
