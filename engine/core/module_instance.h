// Making and freeing an engine module's one instance: a second make fails, as does freeing none;
// running out of memory is pushed on the engine's error stack.
#pragma once

#include <new>

#include "engine/core/system.h"

template <typename T>
int MakeInstance(T*& instance) {
  if (instance) return 0;
  instance = new (std::nothrow) T;
  if (!instance) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

template <typename T>
int FreeInstance(T*& instance) {
  if (!instance) return 0;
  delete instance;
  instance = nullptr;
  return 1;
}
