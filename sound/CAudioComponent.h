// The chain of audio components below the audio system: plain components hand every access on to
// the next one; the sound core at the end owns the channel store and the output module and runs
// the command objects that start, stop, pause and re-parameterise channels.
#pragma once

#include <cstdint>

#include "sound/XnMemoryCopy.h"
#include "sound/XnSoundSystemInfo.h"
#include "studio/FileSystem.h"

// Commands take an access object and the access interface takes commands, so one of the two has to
// be declared ahead.
class CAudioComponentAccess;
class XnSoundPipeChannel;
class XnSoundSampleInfo;
class XnSoundSampleStore;
class XnSoundSystemModule;

namespace SystemCommand {

// A command carries its arguments and gets the store and module from the access passed to Execute,
// so it can be handed to any component of the chain.
class Command {
 public:
  virtual ~Command() = default;
  virtual int32_t Execute(CAudioComponentAccess& component) = 0;
};

// Keeps the handle rather than a channel pointer; the lookup happens in Execute, so a channel that
// has gone in the meantime is noticed then.
class HandleCommand : public Command {
 public:
  explicit HandleCommand(uint32_t handle) : mHandle(handle) {}
  uint32_t mHandle;
};

// Only declares the class; each name listed below needs its own Execute in the source file.
#define XN_SYSTEM_COMMAND(Name)                          \
  class Name : public Command {                          \
   public:                                               \
    int32_t Execute(CAudioComponentAccess& c) override;  \
  };
// The same for commands on one channel, with the handle passed to the base.
#define XN_HANDLE_COMMAND(Name)                          \
  class Name : public HandleCommand {                    \
   public:                                               \
    explicit Name(uint32_t handle) : HandleCommand(handle) {} \
    int32_t Execute(CAudioComponentAccess& c) override;  \
  };

XN_SYSTEM_COMMAND(PauseAll)
XN_SYSTEM_COMMAND(RestartAll)
XN_SYSTEM_COMMAND(Process)
XN_SYSTEM_COMMAND(StopAll)
XN_SYSTEM_COMMAND(UpdateAllVolumes)
XN_HANDLE_COMMAND(Pause)
XN_HANDLE_COMMAND(Restart)
XN_HANDLE_COMMAND(Stop)
XN_HANDLE_COMMAND(StopLoop)
#undef XN_SYSTEM_COMMAND
#undef XN_HANDLE_COMMAND

// Refuses a start reached from inside another start.
class Start : public HandleCommand {
 public:
  explicit Start(uint32_t handle) : HandleCommand(handle) {}
  int32_t Execute(CAudioComponentAccess& c) override;
  // Set while a start is being executed. Being static, it is shared by all cores.
  static bool sRunning;
};

// The mask is handed to the store unchanged; the store picks the channels.
class StopAllVolumeControl : public Command {
 public:
  explicit StopAllVolumeControl(uint32_t mask) : mMask(mask) {}
  int32_t Execute(CAudioComponentAccess& c) override;
  uint32_t mMask;
};

// Holds a reference, so the info must outlive the command.
class SetSystemInfo : public Command {
 public:
  explicit SetSystemInfo(XnSoundSystemInfo& info) : mInfo(info) {}
  int32_t Execute(CAudioComponentAccess& c) override;
  XnSoundSystemInfo& mInfo;
};

// Execute writes into the caller's info: it clears the priority bit and may replace the volume. A
// caller that wants to use the same info again should keep a copy.
class SetSampleInfo : public HandleCommand {
 public:
  SetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) : HandleCommand(handle), mInfo(info) {}
  int32_t Execute(CAudioComponentAccess& c) override;
  XnSoundSampleInfo& mInfo;
};

}  // namespace SystemCommand

// What commands may rely on. Either getter can give null, for instance before the core's Init, so
// each command checks for that itself.
class CAudioComponentAccess {
 public:
  virtual ~CAudioComponentAccess() = default;
  virtual int32_t GetSystemInfo(XnSoundSystemInfo& info) = 0;
  virtual int32_t GetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) = 0;
  virtual uint32_t NewSample(uint32_t key, XnSoundSampleInfo& info) = 0;
  virtual uint32_t NewControl(uint32_t key, XnSoundSampleInfo& info) = 0;
  virtual int32_t SystemCommand(::SystemCommand::Command& command) = 0;
  virtual XnSoundSystemModule* GetSystemModule() = 0;
  virtual XnSoundSampleStore* GetSampleStore() = 0;
};

// Ownership runs forwards: each component holds a reference on its next, so releasing the head can
// release the followers in turn.
class CAudioComponent : public CAudioComponentAccess, public XnRefRelease {
 public:
  CAudioComponent() = default;
  ~CAudioComponent() override;
  int32_t GetSystemInfo(XnSoundSystemInfo& info) override;
  int32_t GetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) override;
  uint32_t NewSample(uint32_t key, XnSoundSampleInfo& info) override;
  uint32_t NewControl(uint32_t key, XnSoundSampleInfo& info) override;
  int32_t SystemCommand(::SystemCommand::Command& command) override;
  XnSoundSystemModule* GetSystemModule() override;
  XnSoundSampleStore* GetSampleStore() override;
  virtual int32_t Init(XnSoundSystemInfo& info);

  // Puts the component right behind this one; the former next follows it.
  int32_t Chain(CAudioComponent* component);
  // Joins the neighbours to each other and gives up a reference on this component; do not use it
  // afterwards without holding another one.
  void UnchainAndRelease();
  CAudioComponent* GetComponent(uint32_t id);
  CAudioComponent* Next() const { return mNext; }
  CAudioComponent* Previous() const { return mPrevious; }

 protected:
  CAudioComponent* mNext = nullptr;  // holds a reference
  // Not counted, as two neighbours holding each other would keep both alive for good.
  CAudioComponent* mPrevious = nullptr;
  uint32_t mId = 0;
};

// None of its overrides passes a call on to mNext, so it belongs at the end: requests made at the
// head do not get past it.
class XnSoundCore : public CAudioComponent {
 public:
  XnSoundCore() = default;
  ~XnSoundCore() override;
  int32_t GetSystemInfo(XnSoundSystemInfo& info) override;
  int32_t GetSampleInfo(uint32_t handle, XnSoundSampleInfo& info) override;
  uint32_t NewSample(uint32_t key, XnSoundSampleInfo& info) override;
  uint32_t NewControl(uint32_t key, XnSoundSampleInfo& info) override;
  int32_t SystemCommand(::SystemCommand::Command& command) override;
  XnSoundSystemModule* GetSystemModule() override { return mModule; }
  XnSoundSampleStore* GetSampleStore() override { return mStore; }
  int32_t Init(XnSoundSystemInfo& info) override;

  // Stops the channel's stream and releases its pipes; -1 without a channel or a module.
  int32_t StopAndReleasePipe(XnSoundPipeChannel* channel, bool flag);
  // Ties the store's size to the number of channels in use, overwriting any maximum in the info.
  static void ModifyMaxBuffers(XnSoundSystemInfo& info) { info.mMaxBuffers = info.mBuffersToUse; }
  // Also run by the destructor; afterwards the store is gone and new samples get handle 0.
  void Close();

 protected:
  // Created by Init together with the store and removed by Close. It is closed first because its
  // audio thread may still reach the store's channels.
  XnSoundSystemModule* mModule = nullptr;
  XnSoundSampleStore* mStore = nullptr;
  CMemoryCopyInit mMemoryCopy;
};

class CAudioComponentFactory {
 public:
  static CAudioComponent* CreateComponent();
  static XnSoundCore* CreateCore();
};

namespace xnstd {
float sqrtf(float x);
float sqrtOfFloat(float x);
float powf(float x, float y);
float fabsf(float x);
double fabs(double x);
}  // namespace xnstd
