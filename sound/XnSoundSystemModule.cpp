/*
 * Starts and closes the platform's sound module and supplies the events, waits and memory helpers
 * around it. GenerateModule hands out a module only once its Init has succeeded, and CloseModule
 * undoes that with Close before delete. An event is a bare pointer looked up in one map under one
 * lock; Free and Set pass a pointer the map does not know to the host layer. CServiceQueue builds
 * on those events, with one for each channel and a last one that ends its loop.
 */
#include "sound/XnSoundSystemModule.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>

#include "host/file_handles.h"
#include "host/kells_core.h"
#include "host/tessel_system.h"
#include "sound/CSprocketsModule.h"
#include "sound/XnSoundChannel.h"

XnSpeaker* XnSpeaker::AutoDelete::_mpSpeaker = nullptr;

// The speaker is static, shared by all modules, so the first module destroyed frees it for the
// rest. Clearing the pointer leaves later destructors a null to delete, which does nothing.
XnSpeaker::AutoDelete::~AutoDelete() {
  delete _mpSpeaker;
  _mpSpeaker = nullptr;
}

// A marked maximum wins even when it is 0; otherwise the count is mBuffersToUse, whether or not
// that was set.
int32_t XnSoundSystemModule::Init(XnSoundSystemInfo& info) {
  mChannelCount = info.Has(kSysMaxBuffers) ? info.mMaxBuffers : info.mBuffersToUse;
  return 0;
}

uint32_t XnSoundSystemModule::GetBufferSize(XnSoundPipeChannel* channel) {
  const uint32_t size = channel ? channel->GetStreamingBufferSize() : 0;
  return size ? size : kServiceBufferSize;
}

// Index 95 gives 2^(96/96) = 2.0 and index -95 gives 0.5. The steps next to 0 are double ones:
// index 1 is already 2^(2/96).
double XnSoundSystemModule::ConvertPitchIndexToFrequency(int32_t index) {
  if (index == 0) return 1.0;
  if (index > 0) return std::pow(2.0, (index + 1) / 96.0);
  return 1.0 / std::pow(2.0, (1.0 - index) / 96.0);
}

// The caller owns the module and gives it back through CloseModule. A module whose Init failed is
// closed before it is deleted, so Close has to cope with one that is only partly started.
int32_t CModuleFactory::GenerateModule(XnSoundSystemModule** out, XnSoundSystemInfo& info, XnSoundSampleStore*) {
  XnSoundSystemModule* module = new (std::nothrow) CSprocketsModule;
  *out = module;
  if (module && module->Init(info) == 0) return 0;
  if (module) {
    module->Close();
    delete module;
  }
  *out = nullptr;
  return -1;
}

// Clearing the caller's pointer makes a second call do nothing.
void CModuleFactory::CloseModule(XnSoundSystemModule** module) {
  if (!module || !*module) return;
  (*module)->Close();
  delete *module;
  *module = nullptr;
}

// ---- service queue ----

CServiceQueue::CServiceQueue(XnSoundPipeChannel** channels, uint32_t count)
    : mChannels(channels), mEvents(new void*[count + 1]()), mCount(count + 1), mStopIndex(count) {
  // With 8 channels there are nine events: 0 to 7 belong to the channels and mStopIndex, 8, means
  // stop.
  for (uint32_t i = 0; i < mCount; ++i) mEvents[i] = USoundEvent_Make();
}

// Poll reads the events without a lock, so it must have returned before the queue is destroyed.
CServiceQueue::~CServiceQueue() {
  for (uint32_t i = 0; i < mCount; ++i) USoundEvent_Free(mEvents[i]);
  delete[] mEvents;
}

// Sleeps until an event is set, then fills that channel's buffer. Channel events come before the
// stop event in the wait, so a busy channel could hide it; the kClosed test before each wait ends
// the loop all the same.
uint32_t CServiceQueue::Poll() {
  mFlags |= kPolling;
  while (!(mFlags & kClosed)) {
    const uint32_t which = static_cast<uint32_t>(USoundQueue_WaitAny(mCount, mEvents, 0, kWaitForever));
    if (which >= mStopIndex) break;
    if (mChannels && mChannels[which]) mChannels[which]->FillServiceBuffer();
  }
  mFlags &= ~kPolling;
  return mFlags;
}

// The flag goes first, so that a Poll woken by any event already sees it; the event is for a Poll
// that is asleep.
void CServiceQueue::Close() {
  mFlags |= kClosed;
  USoundEvent_Set(mEvents[mStopIndex]);
}

// ---- runtime helpers ----

uint8_t* AllocBuffer_(uint32_t size) { return new (std::nothrow) uint8_t[size ? size : 1]; }

void DisposeBuffer_(uint8_t* buffer) { delete[] buffer; }

void SoundTickImport_() {}

// The sound library's own events: each remembers how often it was set and not yet waited for. One
// lock and one condition serve them all; a waiter checks its own events when woken.
namespace {

struct SoundEvents {
  std::mutex lock;
  std::condition_variable set;
  std::map<void*, uint32_t> pending;  // every live event of the sound library, with its count
};

// Never deleted, so events can still be set or freed by static destructors while the program
// exits.
SoundEvents& Events() {
  static SoundEvents* events = new SoundEvents;
  return *events;
}

}  // namespace

// Only the address of this byte matters, as the event's key in the map; its content is never
// written or read.
void* USoundEvent_Make() {
  void* event = new (std::nothrow) uint8_t;
  if (!event) return nullptr;
  SoundEvents& events = Events();
  std::lock_guard hold(events.lock);
  events.pending[event] = 0;
  return event;
}

void USoundEvent_Free(void* event) {
  if (!event) return;
  SoundEvents& events = Events();
  {
    std::lock_guard hold(events.lock);
    const auto it = events.pending.find(event);
    if (it != events.pending.end()) {
      events.pending.erase(it);
      delete static_cast<uint8_t*>(event);
      return;
    }
  }
  NS_Tessel::CloseHandle(static_cast<NS_Tessel::HANDLE>(event));
}

void USoundEvent_Set(void* event) {
  if (!event) return;
  SoundEvents& events = Events();
  {
    std::lock_guard hold(events.lock);
    const auto it = events.pending.find(event);
    if (it != events.pending.end()) {
      // Settings add up: two sets before a wait satisfy two waits.
      ++it->second;
      // Waiters on different events share the condition, so waking just one could wake the wrong
      // one and leave the right one asleep.
      events.set.notify_all();
      return;
    }
  }
  NS_Tessel::SetEvent(static_cast<NS_Tessel::HANDLE>(event));
}

int USoundQueue_WaitAny(unsigned int count, void** events, unsigned int, unsigned int timeout) {
  SoundEvents& all = Events();
  std::unique_lock hold(all.lock);
  // The first of the events that was set wins and is taken; none within the time gives count.
  auto ready = [&]() -> int {
    for (unsigned int i = 0; i < count; ++i) {
      // Null entries and pointers that are not in the map count as never set.
      const auto it = events && events[i] ? all.pending.find(events[i]) : all.pending.end();
      if (it != all.pending.end() && it->second > 0) {
        --it->second;
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  int which = ready();
  if (timeout == kWaitForever) {
    while (which < 0) {
      all.set.wait(hold);
      which = ready();
    }
  } else {
    // The deadline is fixed once, so wake-ups for other events do not lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    while (which < 0 && all.set.wait_until(hold, until) != std::cv_status::timeout) which = ready();
    // One last look, as an event may have been set just as the time ran out.
    if (which < 0) which = ready();
  }
  return which < 0 ? static_cast<int>(count) : which;
}

namespace KellsUtilities {

void* UAllocatorMake(uint32_t size) { return ::operator new(size ? size : 1, std::nothrow); }

UAllocator* UAllocatorInit(void* memory) { return memory ? new (memory) UAllocator : nullptr; }

}  // namespace KellsUtilities
