// Whether a converted world's tunnel top has been readied over its cells (opened for the park);
// loading a park closes it again.
#pragma once

namespace kvl {
extern bool gBkwTunnelTopPrepared;
}  // namespace kvl
