// The window libraries' own messages go to the log file only, not to standard error, where they told
// the player nothing to do: the Wayland client library says "XDG_RUNTIME_DIR is invalid or not set"
// whenever SDL tries Wayland in a session without a runtime folder, before SDL goes on to X11.
#pragma once

namespace kvl {

// Call before SDL's video starts; once is enough, later calls do nothing. Nothing happens when the
// video driver chosen is not Wayland or the library is not there.
void SendWindowLibraryMessagesToTheLog();

}  // namespace kvl
