/*
 * Turns what the import backend knows about the data folder into log lines that all start with the
 * caller's label. The main report goes through the editions, then the languages, then the edited
 * settings files, and its answer depends on the editions alone. Nothing is stored between calls.
 */
#include "launcher/startup_report.h"

#include "base/log.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/import_backend.h"

namespace kvl::launcher {

using assets::Edition;

bool LogEditionsAndLanguages(const std::string& label, const ui::ImportBackend& backend) {
  bool complete = true;
  for (Edition edition : {Edition::Us, Edition::Eur, Edition::Saffron, Edition::UsPc, Edition::EurPc}) {
    const assets::EditionStatus status = backend.Counts(edition);
    std::string missing;
    for (int source = 0; source < 3; ++source) {
      const uint64_t count = status.missing_by_source[source];
      if (count == 0) continue;
      // The first gap opens the list and later ones add a comma: counts of 3, 0 and 1 give ";
      // still missing: 3 from ..., 1 from ...". With no gaps the text stays empty and the log line
      // ends after the file counts.
      missing += missing.empty() ? "; still missing: " : ", ";
      missing += std::to_string(count) + " from " + ui::DiscName(edition, source);
    }
    const ui::RequiredFiles required = ui::RequiredOf(status);
    Log("%s: %s: %s, %zu of %zu required files%s", label.c_str(), assets::EditionName(edition), status.StateWord(),
        static_cast<size_t>(required.present), static_cast<size_t>(required.total), missing.c_str());
    // The PC editions are logged but can't make the answer false; only a locked Us, Eur or Saffron
    // does.
    const bool counts = edition == Edition::Us || edition == Edition::Eur || edition == Edition::Saffron;
    if (counts && !status.unlocked) complete = false;
  }
  for (const assets::LanguageStatus& language : backend.Languages())
    Log("%s: language %s", label.c_str(), language.Line().c_str());
  LogEditedFiles(label, backend);
  return complete;
}

void LogEditedFiles(const std::string& label, const ui::ImportBackend& backend) {
  for (Edition edition : {Edition::Us, Edition::Eur}) {
    for (const assets::EditedFile& file : backend.EditedFiles(edition)) {
      const int line = static_cast<int>(file.unreadable_line);
      // A line number of 0 or less means that no unreadable line was found.
      const std::string reads = line <= 0 ? std::string("the game reads it to the end")
                                          : "line " + std::to_string(line) + " can't be read (the game stops there)";
      // The name within the edition's folder: the host path would repeat the data folder after the edition.
      Log("%s: edited %s/%s: %s; %s", label.c_str(), assets::EditionName(edition), file.name.c_str(), reads.c_str(),
          file.has_copy ? "the original is kept" : "no original kept yet (drop the disc again)");
    }
  }
}

}  // namespace kvl::launcher
