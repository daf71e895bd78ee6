// Small text services: conversion between the game's code page and UTF-16, a bounded copy that
// tells whether the text fitted, and a scope lock over a critical section.
#pragma once

#include <cstdint>

#include "host/tessel_types.h"
#include "studio/XnDynamicStringTemplate.h"

namespace wml::Strings {

// Through the host's code-page calls; 0, or -1 when the conversion failed or did not fit.
int32_t Convert(char16_t* dst, uint32_t dstCount, const char* src);
int32_t Convert(XnDynamicStringTemplate<char16_t>& dst, const char* src);
int32_t Convert(char* dst, uint32_t dstCount, const char16_t* src);
int32_t Convert(XnDynamicStringTemplate<char>& dst, const char16_t* src);

}  // namespace wml::Strings

// Copies at most size - 1 bytes and always terminates (size is at least 1). 1 when the text and
// its terminator fitted with room to spare, else 0 (also when the text exactly filled the buffer).
int QdString_strnzcpy(char* dst, const char* src, unsigned size);

struct CritLock {
  NS_Tessel::CRITICAL_SECTION* m_section;
};

// Leaves and forgets the held critical section; a delete flag above 0 also frees the lock.
CritLock* CritLock_DtorBody(CritLock* lock, short deleteFlag);
