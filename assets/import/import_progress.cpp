#include "assets/import/import_progress.h"

namespace kvl::assets {

void ProgressQueue::Push(const ImportProgress& record) {
  std::lock_guard lock(mutex_);
  latest_ = record;
  if (record.kind == ProgressKind::Reading && records_.size() >= kReadingLimit) return;
  records_.push_back(record);
}

bool ProgressQueue::Pop(ImportProgress& record) {
  std::lock_guard lock(mutex_);
  if (records_.empty()) return false;
  record = std::move(records_.front());
  records_.pop_front();
  return true;
}

std::vector<ImportProgress> ProgressQueue::Drain() {
  std::lock_guard lock(mutex_);
  std::vector<ImportProgress> out(std::make_move_iterator(records_.begin()), std::make_move_iterator(records_.end()));
  records_.clear();
  return out;
}

ImportProgress ProgressQueue::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

void ProgressQueue::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  latest_ = ImportProgress{};
}

std::string ImportReport::Summary() const {
  std::string line;
  if (stoppedByError) {
    line = "Stopped by an error. ";
  } else if (cancelled) {
    line = "Stopped. ";
  }

  const std::vector<std::string>* discLines[] = {&ps1Lines, &bkwLines, &addOnLines, &ps2Lines};
  const std::vector<std::string>* firstDisc = nullptr;
  for (const auto* lines : discLines) {
    if (!lines->empty()) {
      firstDisc = lines;
      break;
    }
  }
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
