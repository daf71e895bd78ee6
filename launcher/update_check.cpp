/*
 * Puts the release question, passes its outcome on, and names a version only when Newer places it
 * after the running one.
 */
#include "launcher/update_check.h"

namespace kvl::ui::update {

CheckAnswer Check(const Current& current, const Questions& questions, const net::Limits& limits) {
  const net::Release release = questions.latestRelease(limits);
  CheckAnswer answer;
  answer.ok = release.ok;
  answer.error = release.error;
  if (release.ok && Newer(release.version, current.version)) answer.newer = release.version;
  return answer;
}

}  // namespace kvl::ui::update
