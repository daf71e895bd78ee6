// The system's words for a failure, for messages that name their cause (permission, no space,
// read-only) rather than only what failed.
#pragma once

#include <cstring>
#include <string>

namespace kvl {

// `code` is errno saved right after the call that failed, before anything else could change it.
inline std::string ErrnoText(int code) { return code != 0 ? std::strerror(code) : "the system gave no reason"; }

}  // namespace kvl
