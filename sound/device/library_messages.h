// The sound libraries' own messages go to the log file only, not to standard error, where they told
// the player nothing to do: ALSA's on a machine without a sound card, and PipeWire's client library's
// on one without its configuration or its server, each several lines while SDL looks for a device.
#pragma once

namespace kvl {

// Call before SDL's audio starts; once is enough, later calls do nothing. A library that the audio
// driver chosen does not use, or that is not there, is left alone.
void SendSoundLibraryMessagesToTheLog();

}  // namespace kvl
