// Stand-in until the updater is built: the current installation is not described further, and the
// check hands on the release question's answer as it comes.
#include "launcher/updater.h"

namespace kvl::ui::update {

Installation DescribeCurrent(const std::string& version, const std::string& programFolder) {
  return {"", version, programFolder};
}

Answer Check(const Installation&, const Questions& questions, const net::Limits& limits) {
  const net::Release release = questions.latestRelease(limits);
  return {release.ok, release.version, release.error};
}

}  // namespace kvl::ui::update
