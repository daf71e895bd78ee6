// The places where a long import or conversion looks at its cancel flag. A test holds such a place to
// cancel at the moment it means to (a ride staged, a pack begun, a large file half read) however
// slowly a loaded machine runs the work, rather than watching the disk for a moment it can miss.
// The program installs no hook.
#pragma once

#include <atomic>
#include <functional>

namespace kvl::assets {

// Whether the cancel flag (none: never) is set; the installed hook, if any, runs first, on the
// working thread, so that what it sets is seen at once.
bool CancelRequested(const std::atomic<bool>* cancel);

// Installs the hook that every cancel point runs; an empty one removes it. A hook is installed and
// removed while no work runs.
void SetCancelPointHook(std::function<void()> hook);

}  // namespace kvl::assets
