// Small helpers the sound library shares: pointer arrays on the sound heap, the place holders'
// pointer array, bank file names, file writes and the clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/XnBank.h"
#include "studio/FileSystem.h"
#include "studio/QdRect.h"
#include "studio/XnDynamicStringTemplate.h"

// An array of n pointers, all null.
template <typename T = void>
T** SoundHeapNewPointers(uint32_t n) {
  return new T*[n]();
}

template <typename T>
void SoundHeapDeleteArray(T** array) {
  delete[] array;
}

template <typename T>
void SoundHeapDelete(T* object) {
  delete object;
}

template <typename T>
class CAutoArrayPtr;

// An owned array of pointers.
template <typename T>
class CAutoArrayPtr<T*> {
 public:
  CAutoArrayPtr() = default;
  explicit CAutoArrayPtr(uint32_t n) : mArray(SoundHeapNewPointers<T>(n)) {}
  ~CAutoArrayPtr() { SoundHeapDeleteArray(mArray); }
  CAutoArrayPtr(const CAutoArrayPtr&) = delete;
  CAutoArrayPtr& operator=(const CAutoArrayPtr&) = delete;
  T** Get() const { return mArray; }

  T** mArray = nullptr;
};

class CAudioPlaceHolder;
using CAutoArrayPtrPlaceHolder = CAutoArrayPtr<CAudioPlaceHolder*>;

// The holder's array becomes a new one of n pointers; an array it held already is freed first.
CAutoArrayPtrPlaceHolder* CAutoArrayPtrPlaceHolderCtor(CAutoArrayPtrPlaceHolder* holder, uint32_t n);
// Frees the array and, with flags above 0, the holder itself. Null is left alone.
void CAutoArrayPtrPlaceHolderDtor(CAutoArrayPtrPlaceHolder* holder, int16_t flags);
CAudioPlaceHolder** CAutoArrayPtrPlaceHolderGet(const CAutoArrayPtrPlaceHolder* holder);

void* OperatorNewPlacementSound(size_t size, void* memory);

XnRect* XnRectAssign(XnRect* destination, const XnRect* source);

namespace xnstd {
float logf(float x);
}

// Fills the format's wave-format record once and gives it.
XnWaveFormatEx* CFormatToWaveFormatEx(CFormat* format);

// Writes through the file's head access object; -1 when it has none.
int32_t CFileWriteMain(wml::FileSystem::CFile* file, const void* data, uint32_t n);

class CFileOperation {
 public:
  // A bank's file is its name followed by "HD.sdt"; the storage, path and number play no part.
  static int32_t GetBankPath(wml::FileSystem::CFileStorage* storage, XnDynamicStringTemplate<char>& path,
                             XnDynamicStringTemplate<char>& name, uint32_t number);
};
