/*
 * Turns the game's sound requests into component calls and system commands. Playing asks the head
 * component (the audio system when one is set, else the manager itself) for a control, then for a
 * sample under it, and then starts the control. Bank lookups go through the map streamer under the
 * sound data lock, and an opened bank is kept in its streamer record.
 */
#include "sound/XnSoundManager.h"

#include <mutex>

#include "sound/XnBank.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundHelpers.h"

XnSoundManager::XnSoundManager() {
  // The volume control points at this array, so a level stored later shows through it without a
  // copy.
  mVolumeControl.mLevels = mLevels;
  mVolumeControl.mCount = kGroups;
}

int32_t XnSoundManager::Init(const char* path) {
  mSoundPath = path ? path : "";
  return 0;
}

int32_t XnSoundManager::SetListenerOrientation(XnSoundPosition* position, XnSoundPosition* front,
                                               XnSoundPosition* top, XnSoundPosition* velocity) {
  // The pointer is kept, so the position must outlive its use here.
  mListenerPosition = position;
  XnSoundSystemInfo info;
  info.SetListenerPosition(position);
  info.SetListenerDirection(front, top);
  info.SetListenerVelocity(velocity);
  ::SystemCommand::SetSystemInfo command(info);
  return SystemCommand(command);
}

uint32_t XnSoundManager::PlaySample(XnSoundSampleInfo& info, uint32_t& control) {
  info.mSampleFlags |= 0x2000;
  // 0x8 is on from construction; 0x100 comes only from SetQSoundInfo with a nonzero second value.
  if ((mFlags & 0x8) && (mFlags & 0x100)) info.mSampleFlags |= 0x2;
  CAudioComponent* head = mAudioSystem ? mAudioSystem : this;
  control = head->NewControl(0, info);
  // A completion callback needs a control, so the sample is refused without one.
  if (info.Has(kInfoCompletedCallback) && !control) return 0;
  const uint32_t handle = head->NewSample(control, info);
  if (!handle) return 0;
  // Without a control the sample's own handle takes its place, so the start command and the caller
  // still have something to address.
  if (!control) control = handle;
  ::SystemCommand::Start start(control);
  if (SystemCommand(start) < 0) return 0;
  return handle;
}

// Builds the sample as PlaySample does but leaves the start to the caller; without a control it
// goes under the key.
uint32_t XnSoundManager::ConstructSample(uint32_t key, uint32_t& control, XnSoundSampleInfo& info) {
  CAudioComponent* head = mAudioSystem ? mAudioSystem : this;
  control = head->NewControl(key, info);
  if (info.Has(kInfoCompletedCallback) && !control) return 0;
  return head->NewSample(control ? control : key, info);
}

CBankContainer* XnSoundManager::GetBankData(uint32_t bank) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  return XnMapStreamer::Instance().GetBankContainer(bank);
}

bool XnSoundManager::IsBankDroppable(uint32_t bank) {
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  CBankContainer* record = XnMapStreamer::Instance().GetBankContainer(bank);
  return record && (record->mFlags & 0x40);
}

Bank::CBank* XnSoundManager::GetBank(uint32_t number) {
  // Held until the bank is stored, so two threads asking at once cannot both open it.
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  CBankContainer* record = XnMapStreamer::Instance().GetBankContainer(number);
  if (!record) return nullptr;
  if (record->mBank) return record->mBank;
  XnDynamicStringTemplate<char> path;
  XnDynamicStringTemplate<char> name(record->mName.c_str());
  if (CFileOperation::GetBankPath(&record->mStorage, path, name, number) == 0) return nullptr;
  if (record->mStorage.FullPath(path, name) != 0) return nullptr;
  uint32_t kind = 0, mode = 0;
  void* extra = nullptr;
  // The first matching bit wins: flags 0x3 open as kind 2, 0x2 alone as kind 1. With none of the
  // three bits the bank cannot be opened.
  if (record->mFlags & 0x1) {
    kind = 2, mode = 0x81000001;
  } else if (record->mFlags & 0x2) {
    kind = 1, mode = 0x80008001, extra = reinterpret_cast<void*>(2);
  } else if (record->mFlags & 0x4) {
    kind = 2, mode = 0x81000001;
  } else {
    return nullptr;
  }
  wml::FileSystem::CFile file;
  if (record->mStorage.OpenFile(file, name.m_text, mode, extra) != 0) return nullptr;
  XnSoundBankInfo info(kind, path.m_text, static_cast<uint32_t>(file.GetSize()));
  info.GetFile() = file;
  // A null result is not remembered as a failure; the next call tries again.
  record->mBank = CBankFactory().GenerateBank(info, this);
  return record->mBank;
}

void XnSoundManager::SetDroppable(bool on) {
  if (on == mDroppable) return;
  mDroppable = on;
  XnMapStreamer::Instance().SetDroppable(on);
}

int32_t XnSoundManager::SetQSoundInfo(bool on, uint32_t second, uint32_t third) {
  mFlags = on ? (mFlags | 0x8) : (mFlags & ~0x8u);
  XnSoundSystemInfo info;
  if (second) {
    mFlags |= 0x100;
    info.mOptions |= 0x4;
  }
  if (third) info.mOptions |= 0x8;
  ::SystemCommand::SetSystemInfo command(info);
  return SystemCommand(command);
}

int32_t XnSoundManager::UpdateVolumeControl(uint32_t group, float level) {
  if (group >= kGroups) return -1;
  // Stored before the command goes out, so the update finds the new level.
  mLevels[group] = level;
  ::SystemCommand::UpdateAllVolumes command;
  return SystemCommand(command);
}

int32_t XnSoundManager::ToggleVolumeControl(uint32_t group, bool on) {
  if (group >= kGroups) return -1;
  mSwitches[group] = on ? 1 : 0;
  return 0;
}

bool XnSoundManager::VolumeControlIsOn(uint32_t mask) const {
  // Bit g stands for group g: mask 0x6 needs music and speech both on, and mask 0 is always on.
  for (uint32_t group = 0; group < kGroups; ++group)
    if ((mask & (1u << group)) && !mSwitches[group]) return false;
  return true;
}

int32_t XnSoundManager::GetMaxNumberOfChannels(uint32_t& count) {
  XnSoundSystemInfo info;
  info.mQueries = 0x80;
  GetSystemInfo(info);
  // Success is judged by whether the field was filled in; otherwise count is left untouched.
  if (!info.Has(kSysMaxBuffers)) return -1;
  count = info.mMaxBuffers;
  return 0;
}

int32_t XnSoundManager::GetDirectSoundObject(void** object) {
  *object = nullptr;
  XnSoundSystemInfo info;
  info.mQueries = 0x1;
  GetSystemInfo(info);
  return -1;
}
