// Stand-in for the sound core until it is built: the store only asks it to stop a channel.
#pragma once

class XnSoundPipeChannel;

class XnSoundCore {
 public:
  static void StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag);
};
