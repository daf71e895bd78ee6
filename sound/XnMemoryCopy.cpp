/*
 * Copies blocks with memcpy, skipping zero lengths, and keeps a standard copier in _mpCopy for as
 * long as a CMemoryCopyInit lives.
 */
#include "sound/XnMemoryCopy.h"

#include <cstring>

CMemoryCopy::CCopy* CMemoryCopy::_mpCopy = nullptr;

void CMemoryCopy::CStandardCopy::Copy(void* destination, const void* source, size_t n) {
  if (n) std::memcpy(destination, source, n);
}

void CMemoryCopy::Copy(void* destination, const void* source, size_t n) {
  if (n) std::memcpy(destination, source, n);
}

CMemoryCopyInit::CMemoryCopyInit() {
  // Frees a copier left from before, since the assignment below would lose it.
  delete CMemoryCopy::_mpCopy;
  CMemoryCopy::_mpCopy = new CMemoryCopy::CStandardCopy;
}

// Cleared after the delete, so nothing reaches a freed copier.
CMemoryCopyInit::~CMemoryCopyInit() {
  delete CMemoryCopy::_mpCopy;
  CMemoryCopy::_mpCopy = nullptr;
}
