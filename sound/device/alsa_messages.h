// The ALSA library's own messages (a machine without a sound card gets several while SDL looks for a
// device) go to the log file only, not to standard error, where they told the player nothing to do.
#pragma once

namespace kvl {

// Call before SDL's audio starts; once is enough, later calls do nothing. Nothing happens when the
// audio driver chosen is not ALSA or the library is not there.
void SendAlsaMessagesToTheLog();

}  // namespace kvl
