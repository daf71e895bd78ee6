/*
 * Passes a channel's release request on and ignores a null channel.
 */
#include "sound/XnSoundCore_standin.h"

#include "sound/XnSoundChannel.h"

void XnSoundCore::StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag) {
  if (channel) channel->ReleasePipe(flag);
}
