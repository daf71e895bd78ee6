// Runs a test's function at every cancel point of the import and the conversions while it is in scope
// (assets/containers/cancel_point.h), on the working thread: the test cancels at the moment it
// watches for, which a loaded machine can let come and go before a watching thread looks.
#pragma once

#include <functional>
#include <utility>

#include "assets/containers/cancel_point.h"

namespace kvl::test {

class AtCancelPoints {
 public:
  explicit AtCancelPoints(std::function<void()> hook) { assets::SetCancelPointHook(std::move(hook)); }
  ~AtCancelPoints() { assets::SetCancelPointHook({}); }
  AtCancelPoints(const AtCancelPoints&) = delete;
  AtCancelPoints& operator=(const AtCancelPoints&) = delete;
};

}  // namespace kvl::test
