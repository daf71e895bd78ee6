/*
 * Passes import progress between threads and words the finished report as one line. Records wait
 * in one deque per kind, each stamped from a shared counter, and readers use the stamps to merge
 * the deques back into push order. One mutex guards the deques, their total size, the counter and
 * the latest record. The summary takes no lock and reads just its own report.
 */
#include "assets/import/import_progress.h"

#include <algorithm>
#include <iterator>

namespace kvl::assets {

void ProgressQueue::Push(const ImportProgress& record) {
  std::lock_guard lock(mutex_);
  latest_ = record;
  // The total over all kinds decides here, so 4096 waiting notes also shut out Reading records.
  // Latest still shows the dropped position, since it was stored first.
  if (record.kind == ProgressKind::Reading && size_ >= kReadingLimit) return;
  const size_t kind = static_cast<size_t>(record.kind);
  // A kind outside the enum, such as 200, shares the Note queue instead of indexing past the
  // array.
  std::deque<Held>& held = held_[kind < kKinds ? kind : 0];
  if (record.kind != ProgressKind::Reading && held.size() >= kKindLimit) {
    held.pop_front();
    --size_;
  }
  held.push_back({next_++, record});
  ++size_;
}

bool ProgressQueue::Pop(ImportProgress& record) {
  std::lock_guard lock(mutex_);
  std::deque<Held>* oldest = nullptr;
  for (std::deque<Held>& held : held_) {
    // Each deque is in stamp order, so comparing fronts is enough: fronts 7, 3 and 5 give 3.
    if (!held.empty() && (oldest == nullptr || held.front().order < oldest->front().order)) oldest = &held;
  }
  if (oldest == nullptr) return false;
  record = std::move(oldest->front().record);
  oldest->pop_front();
  --size_;
  return true;
}

std::vector<ImportProgress> ProgressQueue::Drain() {
  std::lock_guard lock(mutex_);
  std::vector<Held> all;
  all.reserve(size_);
  for (std::deque<Held>& held : held_) {
    std::move(held.begin(), held.end(), std::back_inserter(all));
    held.clear();
  }
  size_ = 0;
  // Stamps are unique until Clear and after it, so an unstable sort cannot swap records.
  std::sort(all.begin(), all.end(), [](const Held& a, const Held& b) { return a.order < b.order; });
  std::vector<ImportProgress> out;
  out.reserve(all.size());
  for (Held& held : all) out.push_back(std::move(held.record));
  return out;
}

ImportProgress ProgressQueue::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

void ProgressQueue::Clear() {
  std::lock_guard lock(mutex_);
  for (std::deque<Held>& held : held_) held.clear();
  // The counter runs on; only the relative order of stamps matters.
  size_ = 0;
  latest_ = ImportProgress{};
}

std::string ImportReport::Summary() const {
  std::string line;
  if (stoppedByError) {
    line = "Stopped by an error. ";
  } else if (cancelled) {
    line = "Stopped. ";
  }

  // The first non-empty list in this order supplies the line.
  const std::vector<std::string>* discLines[] = {&ps1Lines, &bkwLines, &addOnLines, &ps2Lines};
  const std::vector<std::string>* firstDisc = nullptr;
  for (const auto* lines : discLines) {
    if (!lines->empty()) {
      firstDisc = lines;
      break;
    }
  }
  // A run cut short reports its counts even at zero: "Stopped. 0 files written, 3 already in
  // place."
  if (stoppedByError || cancelled || written > 0) {
    line += std::to_string(written) + " files written, " + std::to_string(alreadyInPlace) + " already in place.";
  } else if (firstDisc != nullptr) {
    line += firstDisc->front();
  } else if (alreadyInPlace > 0) {
    line += "Nothing new: " + std::to_string(alreadyInPlace) + " files were already in place.";
  } else if (!installers.empty()) {
    line += "Nothing new: the game is inside an installer the launcher cannot open (" + installers.front() + ").";
  } else {
    line += "Nothing new: no file of the game was found.";
  }

  for (const std::string& translation : translationLines) line += " " + translation + ".";
  // Notes and unopened programs explain an empty result, so they are left out once anything was
  // installed or translated.
  if (written == 0 && alreadyInPlace == 0 && translationLines.empty()) {
    for (const std::string& note : translationNotes) line += " " + note + ".";
    for (const std::string& program : programs) line += " " + program + " is a program: not run, unpack it first.";
  }
  if (!differentVersions.empty()) {
    line += " " + std::to_string(differentVersions.size()) + " different versions (not used).";
  }
  if (ignoredFiles > 0) line += " " + std::to_string(ignoredFiles) + " other files ignored.";
  if (!errors.empty()) line += " " + std::to_string(errors.size()) + " errors.";
  return line;
}

}  // namespace kvl::assets
