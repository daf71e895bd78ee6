// The update check: the newest release and the online-server pointer file.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace kvl::net {

struct Limits {
  int seconds = 10;                         // total time of one question
  const std::atomic<bool>* cancel = nullptr;  // optional
};

struct Release {
  bool answered = false;
  std::string version;  // the newest release's name
  std::string reason;   // why there is no answer
};

struct ServerPointer {
  bool found = false;
  std::string host;
  std::string reason;  // why nothing was found
};

Release LatestRelease(const Limits& limits);
ServerPointer OnlineServerPointer(const Limits& limits);

}  // namespace kvl::net

namespace kvl::ui::update {

struct Installation {
  std::string installedBy;  // the folder the install script installed into; empty when not by it
  std::string version;
  std::string programFolder;
};

struct Questions {
  std::function<net::Release(const net::Limits&)> latestRelease;
  std::function<net::ServerPointer(const net::Limits&)> onlinePointer;
};

struct Answer {
  bool answered = false;
  std::string newer;   // empty when up to date
  std::string reason;  // when there is no answer
};

Installation DescribeCurrent(const std::string& version, const std::string& programFolder);
Answer Check(const Installation& current, const Questions& questions, const net::Limits& limits);

}  // namespace kvl::ui::update

namespace kvl::online {
// The online server used when neither the command line, launcher.ini nor online.txt names one.
extern const char* const kBuiltInServer;
}  // namespace kvl::online
