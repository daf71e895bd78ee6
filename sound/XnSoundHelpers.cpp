/*
 * Gives the sound library free functions over its array holder, rectangle, format and file types,
 * and builds bank file names in the caller's string.
 */
#include "sound/XnSoundHelpers.h"

#include <cmath>

// The holder must already be constructed: its old pointer is deleted first, so raw memory would
// free garbage.
CAutoArrayPtrPlaceHolder* CAutoArrayPtrPlaceHolderCtor(CAutoArrayPtrPlaceHolder* holder, uint32_t n) {
  SoundHeapDeleteArray(holder->mArray);
  holder->mArray = SoundHeapNewPointers<CAudioPlaceHolder>(n);
  return holder;
}

void CAutoArrayPtrPlaceHolderDtor(CAutoArrayPtrPlaceHolder* holder, int16_t flags) {
  if (!holder) return;
  SoundHeapDeleteArray(holder->mArray);
  // Must be cleared before the delete below, whose destructor frees the array again.
  holder->mArray = nullptr;
  if (flags > 0) delete holder;
}

CAudioPlaceHolder** CAutoArrayPtrPlaceHolderGet(const CAutoArrayPtrPlaceHolder* holder) { return holder->mArray; }

void* OperatorNewPlacementSound(size_t, void* memory) { return memory; }

XnRect* XnRectAssign(XnRect* destination, const XnRect* source) {
  destination->left = source->left;
  destination->top = source->top;
  destination->right = source->right;
  destination->bottom = source->bottom;
  return destination;
}

namespace xnstd {
float logf(float x) { return std::log(x); }
}  // namespace xnstd

XnWaveFormatEx* CFormatToWaveFormatEx(CFormat* format) {
  format->FillWaveFormatEx();
  return &format->mWaveFormat;
}

int32_t CFileWriteMain(wml::FileSystem::CFile* file, const void* data, uint32_t n) {
  wml::FileSystem::CAccessItem* head = file->GetAccessClass();
  return head ? head->Write(data, n) : -1;
}

int32_t CFileOperation::GetBankPath(wml::FileSystem::CFileStorage*, XnDynamicStringTemplate<char>&,
                                    XnDynamicStringTemplate<char>& name, uint32_t) {
  // Appends in place, so the caller opens the file by this same string; "town" becomes
  // "townHD.sdt". The answer 1 means success to GetBank, which gives up on 0.
  name += "HD.sdt";
  return 1;
}
