// The reference-counted base of a language's text resources and of their index. Counts are plain
// integers: text resources live on the main thread.
#pragma once

#include <cstdint>

class XnResource {
 public:
  XnResource() = default;
  XnResource(const XnResource&) = delete;
  XnResource& operator=(const XnResource&) = delete;

  virtual int32_t Release();
  virtual int32_t AddRef();
  virtual ~XnResource() = default;
  // At zero the object is destroyed; returns the new count.
  virtual int32_t ManagerRelease();
  virtual int32_t ManagerAddRef();

  int32_t m_refCount = 1;
};
