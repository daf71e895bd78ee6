// What an import tells the launcher while it runs (records through a queue) and afterwards (the report).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "assets/import/import_status.h"

namespace kvl::assets {

enum class ProgressKind : uint8_t {
  Note = 0,
  Reading = 1,
  Written = 2,
  AlreadyInPlace = 3,
  DifferentVersion = 4,
  Problem = 5,
  Converted = 6,
  Done = 7,
};

struct ImportProgress {
  ProgressKind kind = ProgressKind::Note;
  uint64_t index = 0;
  uint64_t count = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
  std::string text;
  std::string detail;
};

// Filled by the import thread, emptied by the launcher once a frame. Reading records carry only the
// position, which Latest keeps anyway, so they are the ones left out when a reader falls far behind.
// When no one drains it (a run without a window), every other kind is held to kKindLimit records: a new
// one then pushes out the oldest of its kind, so the newest lines, the last Done and Latest stay whole
// and records come out in the order they went in.
class ProgressQueue {
 public:
  static constexpr size_t kReadingLimit = 4096;
  static constexpr size_t kKindLimit = 4096;

  void Push(const ImportProgress& record);
  bool Pop(ImportProgress& record);
  std::vector<ImportProgress> Drain();
  ImportProgress Latest() const;
  void Clear();

 private:
  struct Held {
    uint64_t order = 0;
    ImportProgress record;
  };
  static constexpr size_t kKinds = static_cast<size_t>(ProgressKind::Done) + 1;
  mutable std::mutex mutex_;
  std::array<std::deque<Held>, kKinds> held_;  // one queue per kind, in the order pushed
  size_t size_ = 0;
  uint64_t next_ = 0;
  ImportProgress latest_;
};

struct ImportReport {
  bool cancelled = false;
  bool stoppedByError = false;
  bool firstRelease = false;
  uint64_t filesLookedAt = 0;
  uint64_t containersOpened = 0;
  uint64_t filesRead = 0;
  uint64_t bytesRead = 0;
  uint64_t filesMatched = 0;
  uint64_t written = 0;
  uint64_t alreadyInPlace = 0;
  std::vector<std::string> differentVersions;
  uint64_t ignoredFiles = 0;
  uint64_t ignoredBytes = 0;
  std::vector<std::string> errors;
  std::vector<std::string> ps1Lines;
  bool ps1Converted = false;
  std::vector<std::string> bkwLines;
  bool bkwConverted = false;
  std::vector<std::string> addOnLines;
  bool addOnAdded = false;
  bool addOnAlreadyAdded = false;
  std::vector<std::string> ps2Lines;
  bool ps2Converted = false;
  std::vector<std::string> translationLines;
  std::vector<std::string> translationNotes;
  std::vector<std::string> programs;
  std::vector<std::string> translated;
  std::vector<std::string> installers;
  std::string iconLine;
  // Icon sources whose icon was not taken because the work they asked for was more than their share
  // or than what the import had left: "name: reason" each, at most 16, the last perhaps the count of
  // the others ("N more icon sources").
  std::vector<std::string> iconsNotTaken;
  // By edition index; the lang slot stays default-made. Counts and states only: gaps stays empty.
  std::array<EditionStatus, 6> editions{};
  std::vector<LanguageStatus> languages;

  // The one-line outcome: the log line of a command-line import and the last progress record.
  std::string Summary() const;
};

}  // namespace kvl::assets
