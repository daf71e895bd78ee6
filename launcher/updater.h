// The update check: the newest release and the online-server pointer file.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "launcher/net.h"

namespace kvl::ui::update {

struct Installation {
  std::string installedBy;  // the folder the install script installed into; empty when not by it
  std::string version;
  std::string programFolder;
};

struct Questions {
  std::function<net::Release(const net::Limits&)> latestRelease;
  std::function<net::OnlinePointer(const net::Limits&)> onlinePointer;
};

struct Answer {
  bool answered = false;
  std::string newer;   // empty when up to date
  std::string reason;  // when there is no answer
};

Installation DescribeCurrent(const std::string& version, const std::string& programFolder);
Answer Check(const Installation& current, const Questions& questions, const net::Limits& limits);

}  // namespace kvl::ui::update
