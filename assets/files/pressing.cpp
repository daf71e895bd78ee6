/*
 * Tells a first release by its files: MatchPressingFingerprint turns one file's path and content
 * into a row number, and IdentifyPressing judges the row numbers collected from many files.
 */
#include "assets/files/manifest.h"

#include <algorithm>

namespace kvl::assets {
namespace {

// Only A to Z fold; every other byte must be equal.
bool SameLetterBlind(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
    // Both strings end here together; a shorter one has already differed at its terminator.
    if (x == 0) return true;
  }
}

}  // namespace

int MatchPressingFingerprint(const char* path, uint64_t size, const Sha256Digest& digest) {
  if (!path) return -1;
  const PressingFingerprint* rows = PressingFingerprints();
  for (size_t i = 0; i < PressingFingerprintCount(); ++i) {
    if (rows[i].size == size && rows[i].digest == digest && SameLetterBlind(rows[i].path, path)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

uint64_t IdentifyPressing(Edition edition, const std::vector<int>& matchedRows) {
  if ((edition != Edition::Us && edition != Edition::UsPc) || matchedRows.empty()) return 0;
  const PressingFingerprint* rows = PressingFingerprints();
  size_t distinct = 0;
  for (size_t i = 0; i < matchedRows.size(); ++i) {
    const int row = matchedRows[i];
    if (row < 0 || static_cast<size_t>(row) >= PressingFingerprintCount() || rows[row].pressing != 1) continue;
    // Counts a row only at its first appearance: rows 4, 4, 7 make two distinct and give 0, while
    // 4, 4, 7, 9 make three and give 1.
    if (std::find(matchedRows.begin(), matchedRows.begin() + i, row) == matchedRows.begin() + i) ++distinct;
  }
  return distinct > 2 ? 1 : 0;
}

}  // namespace kvl::assets
