/*
 * Release and AddRef forward to the virtual Manager pair, which moves the count and deletes the
 * object at zero.
 */
#include "studio/XnResource.h"

#include "host/tessel_system.h"

int32_t XnResource::Release() { return ManagerRelease(); }
int32_t XnResource::AddRef() { return ManagerAddRef(); }

int32_t XnResource::ManagerAddRef() {
  return NS_Tessel::InterlockedIncrement(&m_refCount);
}

int32_t XnResource::ManagerRelease() {
  // Held in a local because the member is gone after the delete.
  const int32_t count = NS_Tessel::InterlockedDecrement(&m_refCount);
  if (count == 0) delete this;
  return count;
}
