/*
 * The constructor drops all its arguments, so the backend, log and hooks go unused.
 */
#include "launcher/ui/updater_standin.h"

namespace kvl::ui {

Updater::Updater(ImportBackend&, update::Installation, void (*)(const char*), UpdaterHooks) {}

void Updater::StartupCheck(int64_t) {}

bool Updater::TakeQuit() { return false; }

}  // namespace kvl::ui
