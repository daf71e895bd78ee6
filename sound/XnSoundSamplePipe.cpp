/*
 * Links sample pipes into a chain, mAttached pointing down and mOwner up, and passes requests down
 * it. Release deletes a pipe with everything below it, while Detatch deletes one pipe and joins
 * its neighbours.
 */
#include "sound/XnSoundSamplePipe.h"

std::mutex& SoundPoolLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

XnSoundSamplePipe* XnSoundSamplePipe::Attatch(XnSoundSamplePipe* pipe) {
  if (!pipe) return nullptr;
  // The old pipe and those below it are deleted here, so the new one must not be among them.
  if (mAttached) mAttached->Release();
  mAttached = pipe;
  pipe->mOwner = this;
  return pipe;
}

void XnSoundSamplePipe::Release() {
  if (mAttached) mAttached->Release();
  mAttached = nullptr;
  delete this;
}

// With A over B over C, detaching B leaves A over C.
void XnSoundSamplePipe::Detatch() {
  if (mOwner) {
    mOwner->mAttached = mAttached;
    if (mAttached) mAttached->mOwner = mOwner;
  } else if (mAttached) {
    mAttached->mOwner = nullptr;
  }
  mAttached = nullptr;
  mOwner = nullptr;
  delete this;
}

XnSoundSamplePipe* XnSoundSamplePipe::FindPipe(uint32_t handle) {
  if (mHandle == handle) return this;
  return mAttached ? mAttached->FindPipe(handle) : nullptr;
}

void XnSoundSamplePipe::GetInfo(XnSoundSampleInfo& info) {
  if (mAttached) mAttached->GetInfo(info);
}

uint32_t XnSoundSamplePipe::GetSampleRate() { return mAttached ? mAttached->GetSampleRate() : 0; }

int32_t XnSoundSamplePipe::GetDataChunk(void*, int32_t, int32_t&, bool) { return -1; }

int32_t XnSoundSamplePipe::SetInfo(XnSoundSampleInfo& info) { return mAttached ? mAttached->SetInfo(info) : 0; }

void XnSoundSamplePipe::Completed(bool flag) {
  if (mAttached) mAttached->Completed(flag);
}

void XnSoundSamplePipe::SetDataStart(uint8_t* start) {
  if (mAttached) mAttached->SetDataStart(start);
}

XnSoundSamplePipe* XnSoundSamplePipe::AttachReplace(XnSoundSamplePipe* wrapper, XnSoundSamplePipe*) {
  wrapper->Attatch(this);
  return wrapper;
}

int32_t XnSoundUserCallback::SetInfo(XnSoundSampleInfo& info) {
  // The pipes below go first; if they refuse, mUserData keeps its old value.
  if (XnSoundSamplePipe::SetInfo(info) < 0) return -1;
  if (info.Has(kInfoUserData)) mUserData = info.mUserData;
  return 0;
}

void XnSoundUserCallback::GetInfo(XnSoundSampleInfo& info) {
  if (info.mRequestMask & kInfoUserData) info.SetUserData(mUserData);
}

_XnSoundSampleCompletedCallback::_XnSoundSampleCompletedCallback(XnSndCallback* completed, void* userData)
    : mCompleted(completed) {
  mUserData = userData;
}

int32_t _XnSoundSampleCompletedCallback::GetDataChunk(void* buffer, int32_t n, int32_t& got, bool immediate) {
  if (mAttached) return mAttached->GetDataChunk(buffer, n, got, immediate);
  // With nothing attached, 0 says more will follow, which keeps the sound going; got stays as the
  // caller set it.
  return 0;
}
