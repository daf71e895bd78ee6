// The update check: is a published release newer than the running launcher?
#pragma once

#include <functional>
#include <string>

#include "launcher/net.h"
#include "launcher/update_install.h"
#include "launcher/update_version.h"

namespace kvl::ui::update {

// The launcher's two questions to the network, replaceable so that the check runs without one.
struct Questions {
  std::function<net::Release(const net::Limits&)> latestRelease = net::LatestRelease;
  std::function<net::OnlinePointer(const net::Limits&)> onlinePointer = net::OnlineServerPointer;
};

struct CheckAnswer {
  bool ok = false;      // the release question was answered, even when nothing is published
  std::string newer;    // the newest release when it is newer than the running launcher
  std::string error;    // why there is no answer
};

// Blocks for as long as the release question takes; asks nothing but `latestRelease`.
CheckAnswer Check(const Current& current, const Questions& questions, const net::Limits& limits);

}  // namespace kvl::ui::update
