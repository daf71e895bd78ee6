// Stand-in until the updater is built: every question answers that it cannot be asked yet.
#include "launcher/updater.h"

namespace kvl::net {

Release LatestRelease(const Limits&) { return {false, "", "this build has no release check yet"}; }

ServerPointer OnlineServerPointer(const Limits&) { return {false, "", "this build does not read online.txt yet"}; }

}  // namespace kvl::net

namespace kvl::ui::update {

Installation DescribeCurrent(const std::string& version, const std::string& programFolder) {
  return {"", version, programFolder};
}

Answer Check(const Installation&, const Questions& questions, const net::Limits& limits) {
  const net::Release release = questions.latestRelease(limits);
  return {release.answered, release.version, release.reason};
}

}  // namespace kvl::ui::update

namespace kvl::online {
const char* const kBuiltInServer = "(none yet)";
}  // namespace kvl::online
