/*
 * Joins the game's sound calls to three workers: the map streamer that finds event records, the
 * list of place holders that live events become, and a component chain ending in the sound
 * manager. Init builds the chain and only then publishes the manager through two static pointers,
 * which the destructor takes back before it lets the objects go. A sent event is looked up in the
 * streamer, weighed against the instance its caller already holds, and turned into a new place
 * holder whose handle goes back to the caller. Nearly everything else arrives as a command object
 * through SystemCommand, which checks that the manager and the list exist before the command runs.
 * The saved state is the listener position followed by the list's own record.
 */
#include "sound/XnAudioSystem.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>

#include "host/kells_core.h"
#include "sound/CAudioComponent.h"
#include "sound/CSprocketsModule.h"
#include "sound/XnMapStreamer.h"
#include "sound/XnSoundManager.h"

uint32_t MslSeedGlue() {
  // Divides the fixed clock's count down to milliseconds, so 5,000,000 gives 5000, and a run on
  // that clock repeats its seed.
  if (kvl::FixedClock()) return static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000);
  // The cast keeps the low 32 bits, so the value wraps after about 49.7 days; a seed only has to
  // differ between runs.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// The seed is one static shared by all instances, so running this again in mid-game changes the
// later choices of each of them.
void __sinit_AudioPlaceHolder_cpp() { CAudioPlaceHolder::mRandomSeed = MslSeedGlue(); }

// ---- the body ----

XnAudioBody::XnAudioBody() : mList(new CAudioPlaceHolderList(12)) {}

// Copes with a body whose Init stopped half way: the head may exist while the manager is already
// null.
XnAudioBody::~XnAudioBody() {
  // Samples still playing hold their banks, and the banks the manager: stopped here, they all go
  // now on this thread, instead of the manager going on the audio thread when the last one ends.
  if (mHead) {
    ::SystemCommand::StopAll stop;
    mHead->SystemCommand(stop);
  }
  // The two static pointers are cleared only if they still name this body's manager, so a body
  // that has since published its own is not cut off.
  if (CAudioPlaceHolder::mpSoundManager == mManager) CAudioPlaceHolder::mpSoundManager = nullptr;
  if (XnMapStreamer::mpSoundManager == mManager) XnMapStreamer::SetSoundManager(nullptr);
  delete mList;
  mList = nullptr;
  if (mManager) mManager->Release();
  mManager = nullptr;
  if (mHead) mHead->Release();
  mHead = nullptr;
}

// There is no reference count here: the first call destroys the body, so it must come from new and
// must not be touched afterwards.
int32_t XnAudioBody::Release() {
  delete this;
  return 0;
}

// The body keeps its own pointer to the manager besides the link in the chain. Init compares the
// two later to learn whether the manager is still chained.
int32_t XnAudioBody::CreateSystemChain(const CAudioConfig&) {
  mHead = CAudioComponentFactory::CreateComponent();
  mManager = new XnSoundManager;
  mHead->Chain(mManager);
  return 0;
}

// Meant to run once per body, since the chain pointers are overwritten without a release. On
// failure it cleans up only a manager that left the chain; the rest waits for the destructor.
int32_t XnAudioBody::Init(const char* basePath, const CAudioConfig& config) {
  XnAudioBody::CreateSystemChain(config);
  XnSoundSystemInfo info;
  info.SetBuffersToUse(config.mChannels);
  info.SetConfiguration(config.mSetting);
  const int32_t status = mHead->Init(info);
  // Checked before the status, because a manager that has left the chain must be released and
  // forgotten here whatever the head returned.
  if (mHead->Next() != mManager) {
    // Its start-up failed and it left the chain.
    mManager->Release();
    mManager = nullptr;
    return -1;
  }
  if (status < 0) return -1;
  // The static pointers are set only after this succeeds, so a failed start never exposes a
  // manager that is not ready.
  if (mManager->Init(basePath) < 0) return -1;
  mManager->SetAudioSystem(mHead);
  XnMapStreamer::Instance();
  XnMapStreamer::SetSoundManager(mManager);
  CAudioPlaceHolder::mpSoundManager = mManager;
  mManager->SetListenerPosition(&mListenerPosition);
  return 0;
}

int32_t CreateAudioObject(const char* basePath, XnAudioSystem** out, const CAudioConfig& config) {
  auto* body = new XnAudioBody;
  *out = body;
  // Any result other than 0 counts as failure. Release then runs the destructor, which stops and
  // frees whatever Init had built.
  if (body->Init(basePath, config) != 0) {
    body->Release();
    *out = nullptr;
    return -1;
  }
  return 0;
}

std::string XnAudioBody::QualifyPath(const char* name) const {
  const std::string n = name ? name : "";
  // Rooted means a drive such as "C:/x" or two leading separators. A single one, as in "/music",
  // is not enough, and that name still gets the sound path.
  if ((n.size() >= 3 && n[1] == ':' && IsSlash(n[2])) || (n.size() >= 2 && IsSlash(n[0]) && IsSlash(n[1]))) return n;
  // Nothing is put between the two parts, so the sound path must end in its own separator: "snd/"
  // and "a.map" give "snd/a.map". A null name gives the path alone.
  return std::string(mManager ? mManager->GetSoundPath().m_text ? mManager->GetSoundPath().m_text : "" : "") + n;
}

int32_t XnAudioBody::RegisterCatagory(const char* bankMap, const char* sfxMap, uint32_t& category) {
  // Cleared first so that an early failure leaves 0, the value DeregisterCatagoryBanks refuses.
  category = 0;
  if (!mManager) return -1;
  // Only the bank map's name gets the sound path; the sfx map's name is handed on as it came.
  const std::string folder = QualifyPath(bankMap);
  return XnMapStreamer::Instance().RegisterCatagory(folder.c_str(), sfxMap, category);
}

int32_t XnAudioBody::DeregisterCatagoryBanks(uint32_t category) {
  if (category == 0) return -1;
  return XnMapStreamer::Instance().RemoveCatagory(category);
}

// Each refusal returns the caller's handle unchanged, so a caller can store the result over its
// old handle without losing a sound that still plays.
uint32_t XnAudioBody::SendEvent(uint32_t handle, const XnAudioEvent& event) {
  if (!mList || !mManager) return handle;
  const uint32_t category = event.GetCategory();
  CCatagoryContainer* container;
  CEventData* record;
  uint16_t mask;
  {
    // The category is ensured, then the container, record and mask are fetched, all under one hold
    // of the data lock, so the streamer's tables cannot change between those steps for others that
    // take it.
    std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
    XnMapStreamer& streamer = XnMapStreamer::Instance();
    streamer.EnsureCatagory(category);
    container = streamer.GetCatagory(category);
    if (!container || !container->First()) return handle;
    record = XnEventMapper::MapEvent(category, event.GetEvent());
    if (!record) return handle;
    mask = container->First()->mVolumeControlMask;
  }
  // An event with neither 0x4 nor 0x8 in its flags is not started at all while its volume control
  // is off; one with either bit goes on.
  if (CanBeDroppedDueToVolControl(record->mFlags) && !mManager->VolumeControlIsOn(mask)) return handle;
  if (CAudioPlaceHolder* old = mList->FindPlaceHolder(handle); old && !(old->mFlags & kPhFinished)) {
    // An equal priority keeps the old sound: 5 against 5 returns the old handle, while a new 6
    // replaces it.
    if (old->mDistPriority.GetBasePriority() >= static_cast<uint16_t>(record->mPriority)) return handle;
    // The old instance is only marked here, not stopped at once.
    old->mFlags |= kPhStopRequested;
  }
  return mList->CreatePlaceHolder(container, record, event);
}

// Both give the handle back while its instance lives and 0 once the pass has retired it (or it
// never lived), so a caller that keeps the result forgets a sound that has ended.
uint32_t XnAudioBody::UpdateHandle(uint32_t handle, const XnSoundPosition& position, const XnSoundPosition& velocity) {
  return handle && mList ? mList->UpdatePlaceHolder(handle, position, velocity) : 0;
}

uint32_t XnAudioBody::UpdateParameter(uint32_t handle, uint8_t parameter, uint32_t value) {
  return handle && mList ? mList->UpdatePlaceHolderParameter(handle, parameter, value) : 0;
}

int32_t XnAudioBody::StopHandle(uint32_t handle) {
  CAudioPlaceHolder* p = handle && mList ? mList->FindPlaceHolder(handle) : nullptr;
  // Calls the virtual Stop, so a kind that owns child instances can stop them too; -1 means that
  // no instance was found.
  return p ? p->Stop() : -1;
}

int32_t XnAudioBody::SetListenerOrientation(const XnSoundPosition& position, const XnSoundPosition& front,
                                           const XnSoundPosition& top, const XnSoundPosition& velocity) {
  if (!mManager) return -1;
  // Unchanged values are not sent again. mListenerSet forces the first call through even when its
  // values equal the members' defaults.
  if (mListenerSet && !(position != mListenerPosition) && !(front != mFront) && !(top != mTop) &&
      !(velocity != mVelocity))
    return 0;
  mListenerSet = true;
  mListenerPosition = position;
  mFront = front;
  mTop = top;
  mVelocity = velocity;
  ++mListenerSends;
  // Passes the body's own copies rather than the arguments, which may be temporaries of the
  // caller.
  return mManager->SetListenerOrientation(&mListenerPosition, &mFront, &mTop, &mVelocity) < 0 ? -1 : 0;
}

int32_t XnAudioBody::SystemCommand(XnSysCommand::Command& command) {
  // The commands below rely on this test and mostly use the manager and the list unchecked, so
  // they should be run through here and not by calling Execute directly.
  if (!mManager || !mList) return -1;
  return command.Execute(*this);
}

// ---- the saved sound state ----

int32_t KvBody::Save(XnAudioBody& body, wml::FileSystem::CFile& file) {
  // The position takes 12 bytes, three floats of 4, and Load reads the same count before the
  // list's record; the two must change together.
  const XnSoundPosition& p = body.ListenerPosition();
  file.Write(&p.mX, 4);
  file.Write(&p.mY, 4);
  file.Write(&p.mZ, 4);
  if (!body.GetPlaceHolderList()) return -1;
  return body.GetPlaceHolderList()->Save(file);
}

int32_t KvBody::Load(XnAudioBody& body, wml::FileSystem::CFile& file, bool load) {
  // The saved position is read only to get past it; the listener keeps its present place.
  float ignored[3];
  const int32_t total = file.GetSize();
  if (file.Read(ignored, 12) != 12) {
    // A file too short for the position is not an error: it is left at its end and 0 is returned.
    // A negative size is taken as 0.
    file.Seek(static_cast<uint32_t>(total < 0 ? 0 : total), wml::FileSystem::kSeekStart);
    return 0;
  }
  if (CAudioPlaceHolderList* list = body.GetPlaceHolderList()) return list->Load(file, load);
  uint32_t size = 0;
  const int32_t at = file.GetPos();
  // Without a list the record is skipped. Its size word counts itself, so at position 12 a size of
  // 100 needs a file of at least 112 bytes, and the seek of 96 from position 16 lands on 112.
  if (file.Read(&size, 4) != 4 || size < 4 || size > static_cast<uint32_t>(total - at)) {
    file.Seek(static_cast<uint32_t>(total), wml::FileSystem::kSeekStart);
    return 0;
  }
  file.Seek(size - 4, wml::FileSystem::kSeekCurrent);
  return 0;
}

int32_t KvBody::Tick() {
  CSprocketsModule::Tick();
  return 0;
}

// With free false only the destructor runs and the memory stays with the caller.
void KvBody::Destruct(XnAudioBody* body, bool free) {
  if (!body) return;
  if (free)
    delete body;
  else
    body->~XnAudioBody();
}

// ---- commands ----

namespace XnSysCommand {

namespace {

// Execute receives a const body, yet some commands must change it. The cast is valid because
// bodies are made as non-const objects.
XnAudioBody& Mutable(const XnAudioBody& body) { return const_cast<XnAudioBody&>(body); }

// Turns a percentage into a fraction, 75 into 0.75. Nothing is clamped here, so 150 is passed on
// as 1.5.
int32_t Volume(const XnAudioBody& body, uint32_t group, uint32_t value) {
  return body.GetSoundManager()->UpdateVolumeControl(group, static_cast<float>(value) / 100.0f);
}

// Only the low byte decides: 1 switches the group on, 256 switches it off.
int32_t Toggle(const XnAudioBody& body, uint32_t group, uint32_t value) {
  body.GetSoundManager()->ToggleVolumeControl(group, static_cast<uint8_t>(value) != 0);
  return 0;
}

// The leading :: in the arguments picks the manager's own command set, whose names, such as
// StopAll, also exist in this namespace.
template <class T>
int32_t ThroughManager(const XnAudioBody& body) {
  T command;
  return body.GetSoundManager()->SystemCommand(command);
}

}  // namespace

float SetValue::GetFloatSysValue() const {
  float f;
  // Copies the bits instead of converting the number, so 0x3F800000 reads as 1.0. A pointer cast
  // would break the aliasing rules.
  std::memcpy(&f, &mValue, 4);
  return f;
}

uint32_t SetValue::FromFloat(float value) {
  uint32_t v;
  std::memcpy(&v, &value, 4);
  return v;
}

int32_t Process::Execute(const XnAudioBody& body) {
  // The list goes first, so whatever its pass asks of the manager is already there when the
  // manager does its own processing.
  body.GetPlaceHolderList()->ProcessPlaceHolders();
  ThroughManager<::SystemCommand::Process>(body);
  return 0;
}

int32_t Tick::Execute(const XnAudioBody&) { return KvBody::Tick(); }

int32_t StopAll::Execute(const XnAudioBody& body) {
  // Both halves are needed: the manager's command alone would leave the instances in the list
  // untouched.
  body.GetPlaceHolderList()->StopAllPlaceHolders();
  return ThroughManager<::SystemCommand::StopAll>(body);
}

// Pausing and restarting everything goes to the manager only; the list is not told.
int32_t PauseAll::Execute(const XnAudioBody& body) { return ThroughManager<::SystemCommand::PauseAll>(body); }
int32_t RestartAll::Execute(const XnAudioBody& body) { return ThroughManager<::SystemCommand::RestartAll>(body); }

int32_t StopHandle::Execute(const XnAudioBody& body) {
  return mValue ? Mutable(body).StopHandle(mValue) : -1;
}

int32_t PauseHandle::Execute(const XnAudioBody& body) {
  CAudioPlaceHolder* p = body.GetPlaceHolderList()->FindPlaceHolder(mValue);
  return p ? (p->Pause(), 0) : -1;
}

int32_t RestartHandle::Execute(const XnAudioBody& body) {
  CAudioPlaceHolder* p = body.GetPlaceHolderList()->FindPlaceHolder(mValue);
  return p ? (p->Restart(), 0) : -1;
}

int32_t SetHandleVolume::Execute(const XnAudioBody& body) {
  CAudioPlaceHolder* p = nullptr;
  const uint32_t sound = body.GetPlaceHolderList()->GetPlaceholderAndSoundHandle(mHandle, p);
  if (!p) return -1;
  p->SetVolume(mVolume);
  // With no sample handle there is nothing in the manager to change, and the instance has already
  // been told, so this is success.
  if (!sound) return 0;
  XnSoundSampleInfo info;
  info.SetVolume(mVolume);
  ::SystemCommand::SetSampleInfo command(sound, info);
  return body.GetSoundManager()->SystemCommand(command);
}

int32_t SetHandleVolumeAndPitch::Execute(const XnAudioBody& body) {
  CAudioPlaceHolder* p = nullptr;
  const uint32_t sound = body.GetPlaceHolderList()->GetPlaceholderAndSoundHandle(mHandle, p);
  if (!p) return -1;
  p->SetVolumeAndPitch(mVolume, mPitch);
  if (!sound) return 0;
  XnSoundSampleInfo info;
  info.SetVolume(mVolume);
  info.SetPitch(mPitch);
  ::SystemCommand::SetSampleInfo command(sound, info);
  return body.GetSoundManager()->SystemCommand(command);
}

int32_t SetBoundingRectangle::Execute(const XnAudioBody& body) {
  return mHandle ? body.GetPlaceHolderList()->SetBoundingRectangle(mHandle, mRect) : -1;
}

int32_t SetMasterVolume::Execute(const XnAudioBody& body) { return Volume(body, 0, mValue); }
int32_t SetMusicVolume::Execute(const XnAudioBody& body) { return Volume(body, 1, mValue); }
// User1 and speech share group 2, and user2 and effects share group 3, so setting one of a pair
// replaces the other. The toggles pair up in the same way.
int32_t SetUser1Volume::Execute(const XnAudioBody& body) { return Volume(body, 2, mValue); }
int32_t SetSpeechVolume::Execute(const XnAudioBody& body) { return Volume(body, 2, mValue); }
int32_t SetUser2Volume::Execute(const XnAudioBody& body) { return Volume(body, 3, mValue); }
int32_t SetSFXVolume::Execute(const XnAudioBody& body) { return Volume(body, 3, mValue); }
int32_t ToggleMaster::Execute(const XnAudioBody& body) { return Toggle(body, 0, mValue); }
int32_t ToggleMusic::Execute(const XnAudioBody& body) { return Toggle(body, 1, mValue); }
int32_t ToggleUser1::Execute(const XnAudioBody& body) { return Toggle(body, 2, mValue); }
int32_t ToggleSpeech::Execute(const XnAudioBody& body) { return Toggle(body, 2, mValue); }
int32_t ToggleUser2::Execute(const XnAudioBody& body) { return Toggle(body, 3, mValue); }
int32_t ToggleSFX::Execute(const XnAudioBody& body) { return Toggle(body, 3, mValue); }

int32_t GetSFXVolume::Execute(const XnAudioBody& body) {
  *mResult = static_cast<uint32_t>(100.0f * body.GetSoundManager()->GetVolume(3) + 0.0f);
  return 0;
}

int32_t GetMusicVolume::Execute(const XnAudioBody& body) {
  *mResult = static_cast<uint32_t>(100.0f * body.GetSoundManager()->GetVolume(1));
  return 0;
}

int32_t SetDistanceMapping::Execute(const XnAudioBody& body) {
  // The word must hold a float's bits, as FromFloat makes them; a plain integer 1 would be read as
  // a number next to zero.
  body.GetSoundManager()->SetDistanceMapping(GetFloatSysValue());
  return 0;
}

int32_t SetNumberOfChannels::Execute(const XnAudioBody& body) {
  CAudioPlaceHolderList* list = body.GetPlaceHolderList();
  // An unchanged count returns -1 and sends nothing.
  if (mValue == list->GetNumberOfChannels()) return -1;
  list->SetNumberOfChannels(mValue);
  XnSoundSystemInfo info;
  // Reads the count back from the list, which caps it at 30, so a request for 64 gives both the
  // list and the manager 30.
  info.SetBuffersToUse(list->GetNumberOfChannels());
  ::SystemCommand::SetSystemInfo command(info);
  return body.GetSoundManager()->SystemCommand(command);
}

int32_t GetMaxNumberOfChannels::Execute(const XnAudioBody& body) {
  body.GetSoundManager()->GetMaxNumberOfChannels(*mResult);
  return 0;
}

int32_t GetNumberOfPlayingChannels::Execute(const XnAudioBody& body) {
  XnSoundSystemInfo info;
  info.mQueries = kSysSamplesPlaying;
  body.GetSoundManager()->GetSystemInfo(info);
  // The flag shows whether the query was answered; if not, the caller's result is left as it was.
  if (!info.Has(kSysSamplesPlaying)) return -1;
  *mResult = info.mSamplesPlaying;
  return 0;
}

int32_t GetSampleLength::Execute(const XnAudioBody& body) {
  CAudioPlaceHolder* p = body.GetPlaceHolderList() ? body.GetPlaceHolderList()->FindPlaceHolder(mHandle) : nullptr;
  // Held from before mSample is tested until the duration has been read, so the sample record
  // cannot be taken away in between by code under the same lock.
  std::lock_guard<std::recursive_mutex> guard(SoundDataLock());
  if (!p || !p->mSample) return -1;
  *mResult = p->mSample->mDuration;
  return 0;
}

int32_t GetDirectSoundObject::Execute(const XnAudioBody& body) {
  void* object = nullptr;
  // Only the status is of use to the caller: the pointer is dropped and the result is set to 0.
  const int32_t status = body.GetSoundManager()->GetDirectSoundObject(&object);
  *mResult = 0;
  return status;
}

int32_t SetSpeakerConfig::Execute(const XnAudioBody& body) {
  XnSoundSystemInfo info(mConfig);
  ::SystemCommand::SetSystemInfo command(info);
  return body.GetSoundManager()->SystemCommand(command);
}

int32_t SetQSoundInfo::Execute(const XnAudioBody& body) {
  return body.GetSoundManager()->SetQSoundInfo(mOn != 0, mSecond, mThird);
}

int32_t SetDroppable::Execute(const XnAudioBody& body) {
  body.GetSoundManager()->SetDroppable(mValue != 0);
  return 0;
}

int32_t FlushCatagory::Execute(const XnAudioBody& body) { return Mutable(body).DeregisterCatagoryBanks(mValue); }

int32_t Save::Execute(const XnAudioBody& body) { return KvBody::Save(Mutable(body), mFile); }

int32_t Load::Execute(const XnAudioBody& body) { return KvBody::Load(Mutable(body), mFile, mLoad); }

int32_t SetEAX::Execute(const XnAudioBody&) { return -1; }
int32_t SetFades::Execute(const XnAudioBody&) { return -1; }
int32_t SetHalfRate::Execute(const XnAudioBody&) { return -1; }
int32_t SetGeometryInfo::Execute(const XnAudioBody&) { return -1; }
int32_t StopAllWithFade::Execute(const XnAudioBody&) { return -1; }
int32_t StopHandleWithFade::Execute(const XnAudioBody&) { return -1; }
int32_t SetPresetReverb::Execute(const XnAudioBody&) { return 0; }
int32_t RegisterObject::Execute(const XnAudioBody&) { return 0; }
int32_t DeleteObject::Execute(const XnAudioBody&) { return 0; }
int32_t DeleteAllObjects::Execute(const XnAudioBody&) { return 0; }

}  // namespace XnSysCommand
