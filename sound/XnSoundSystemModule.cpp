#include "sound/XnSoundSystemModule.h"

#include <cmath>
#include <new>

#include "host/file_handles.h"
#include "host/kells_core.h"
#include "host/tessel_system.h"
#include "sound/CSprocketsModule.h"
#include "sound/XnSoundChannel.h"

XnSpeaker* XnSpeaker::AutoDelete::_mpSpeaker = nullptr;

XnSpeaker::AutoDelete::~AutoDelete() {
  delete _mpSpeaker;
  _mpSpeaker = nullptr;
}

int32_t XnSoundSystemModule::Init(XnSoundSystemInfo& info) {
  mChannelCount = info.Has(kSysMaxBuffers) ? info.mMaxBuffers : info.mBuffersToUse;
  return 0;
}

uint32_t XnSoundSystemModule::GetBufferSize(XnSoundPipeChannel* channel) {
  const uint32_t size = channel ? channel->GetStreamingBufferSize() : 0;
  return size ? size : kServiceBufferSize;
}

double XnSoundSystemModule::ConvertPitchIndexToFrequency(int32_t index) {
  if (index == 0) return 1.0;
  if (index > 0) return std::pow(2.0, (index + 1) / 96.0);
  return 1.0 / std::pow(2.0, (1.0 - index) / 96.0);
}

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

void CModuleFactory::CloseModule(XnSoundSystemModule** module) {
  if (!module || !*module) return;
  (*module)->Close();
  delete *module;
  *module = nullptr;
}

// ---- service queue ----

CServiceQueue::CServiceQueue(XnSoundPipeChannel** channels, uint32_t count)
    : mChannels(channels), mEvents(new void*[count + 1]()), mCount(count + 1), mStopIndex(count) {}

CServiceQueue::~CServiceQueue() {
  for (uint32_t i = 0; i < mCount; ++i) USoundEvent_Free(mEvents[i]);
  delete[] mEvents;
}

uint32_t CServiceQueue::Poll() {
  mFlags |= kPolling;
  while (!(mFlags & kClosed)) {
    const uint32_t which = static_cast<uint32_t>(USoundQueue_WaitAny(mCount, mEvents, 0, 0xFFFFFFFFu));
    if (which >= mStopIndex) break;
    if (mChannels && mChannels[which]) mChannels[which]->FillServiceBuffer();
  }
  mFlags &= ~kPolling;
  return mFlags;
}

void CServiceQueue::Close() {
  mFlags |= kClosed;
  USoundEvent_Set(mEvents[mStopIndex]);
}

// ---- runtime helpers ----

uint8_t* AllocBuffer_(uint32_t size) { return new (std::nothrow) uint8_t[size ? size : 1]; }

void DisposeBuffer_(uint8_t* buffer) { delete[] buffer; }

void SoundTickImport_() {}

void USoundEvent_Free(void* event) {
  if (event) NS_Tessel::CloseHandle(static_cast<NS_Tessel::HANDLE>(event));
}

void USoundEvent_Set(void* event) {
  if (event) NS_Tessel::SetEvent(static_cast<NS_Tessel::HANDLE>(event));
}

namespace KellsUtilities {

void* UAllocatorMake(uint32_t size) { return ::operator new(size ? size : 1, std::nothrow); }

UAllocator* UAllocatorInit(void* memory) { return memory ? new (memory) UAllocator : nullptr; }

}  // namespace KellsUtilities
