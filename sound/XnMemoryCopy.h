// The sound core's replaceable block copier.
#pragma once

#include <cstddef>

class CMemoryCopy {
 public:
  class CCopy {
   public:
    virtual ~CCopy() = default;
    virtual void Copy(void* destination, const void* source, size_t n) = 0;
  };

  class CStandardCopy : public CCopy {
   public:
    void Copy(void* destination, const void* source, size_t n) override;
  };

  static void Copy(void* destination, const void* source, size_t n);

  // The copier in use; none outside a sound core's life.
  static CCopy* _mpCopy;
};

// Held by the sound core: makes a standard copier the one in use and deletes it again.
class CMemoryCopyInit {
 public:
  CMemoryCopyInit();
  ~CMemoryCopyInit();
  CMemoryCopyInit(const CMemoryCopyInit&) = delete;
  CMemoryCopyInit& operator=(const CMemoryCopyInit&) = delete;
};
