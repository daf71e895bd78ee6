// Stand-in until the updater is built: it never checks and never asks the launcher to quit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "launcher/updater.h"

namespace kvl::ui {

class ImportBackend;

struct UpdaterHooks {
  std::function<net::Release(const net::Limits&)> latestRelease = net::LatestRelease;
  std::function<net::OnlinePointer(const net::Limits&)> onlinePointer = net::OnlineServerPointer;
};

class Updater {
 public:
  Updater(ImportBackend& backend, update::Installation current, void (*log)(const char*),
          UpdaterHooks hooks);
  void StartupCheck(int64_t now);
  bool TakeQuit();
};

}  // namespace kvl::ui
