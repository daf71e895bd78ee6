// The data folder's editions, languages and edited settings files, written to the log in a fixed form.
#pragma once

#include <string>

namespace kvl::ui {
class ImportBackend;
}

namespace kvl::launcher {

// True when the US, European and Saffron editions are all complete.
bool LogEditionsAndLanguages(const std::string& label, const ui::ImportBackend& backend);
void LogEditedFiles(const std::string& label, const ui::ImportBackend& backend);

}  // namespace kvl::launcher
