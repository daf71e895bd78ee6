// The studio's application frame: the application record, memory calls, the registry of
// system-event callbacks, the processor description, floating-point control flags, an intrusive
// list and the utility library's byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/tessel_system.h"
#include "studio/XnTList.h"

// ---- Memory ----

// Size 0 gives null.
void* QdMem_Alloc(uint32_t size);
void QdMem_Free(void* block);
// A new block receiving min(old, new) bytes; the old block is freed. A new size of 0 gives null
// and leaves the old block alone.
void* QdMem_ReAlloc(void* block, uint32_t oldSize, uint32_t newSize);

// ---- Application record ----

using QdUserWndProc = NS_Tessel::LRESULT (*)(NS_Tessel::HWND, NS_Tessel::UINT, NS_Tessel::WPARAM,
                                             NS_Tessel::LPARAM);

struct XnScreenMode {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
};

void QdApp_SetHInstance(NS_Tessel::HINSTANCE instance);
NS_Tessel::HINSTANCE QdApp_GetHInstance();
void QdApp_SetHWnd(NS_Tessel::HWND window);
NS_Tessel::HWND QdApp_GetHWnd();
void QdApp_SetUserWndProc(QdUserWndProc procedure);
QdUserWndProc QdApp_GetUserWndProc();
void QdApp_SetCloseDownRequest(int32_t request);
int32_t QdApp_GetCloseDownRequest();
int32_t QdApp_SetWindowIcon(uint16_t number);
uint16_t QdApp_GetWindowIcon();
// Null restores the default name; longer names keep their first 63 characters.
int32_t QdApp_SetWindowName(const char* name);
const char* QdApp_GetWindowName();
// At most 2000 pending messages a call.
void QdApp_ProcessWindowMessages();
int32_t QdApp_EnableWindowsScreenSaver(int32_t on);
// -1 and the mode unchanged when the host gives no device context for the display.
int32_t QdApp_GetWindowsScreenMode(XnScreenMode* mode);

// ---- System events ----

struct _QdSEFunction {
  void* m_userData;
  int32_t (*m_function)(int32_t event, int32_t parameter, void* userData);
};

class _QdSystemEventCallback {
 public:
  static constexpr int kEvents = 6;

  _QdSystemEventCallback();
  ~_QdSystemEventCallback();
  _QdSystemEventCallback(const _QdSystemEventCallback&) = delete;
  _QdSystemEventCallback& operator=(const _QdSystemEventCallback&) = delete;

  // Calls the event's callbacks in list order under the lock; other event numbers do nothing.
  void EventNotification(int32_t event, int32_t parameter);
  // Removes and frees every entry.
  void DeleteAllCallbacks();

  XnPtrList<_QdSEFunction> m_lists[kEvents];
  NS_Tessel::CRITICAL_SECTION m_lock = nullptr;
};

extern _QdSystemEventCallback gQdSCBack;

// ---- Processor ----

namespace wendmoor {

extern uint32_t gCPUClockMHz;

struct CPU {
  uint64_t kind = 0;
  uint32_t count = 0;
  char name[16] = {0};

  void detect();
};

uint32_t clocks_per_millisec();

}  // namespace wendmoor

// ---- Floating-point control flags ----

// The host has no flags to read or write: each access only leaves a debug line.
class XnFPUFlag {
 public:
  virtual ~XnFPUFlag() = default;

  uint16_t DoFlagGet();
  void DoFlagSet(uint16_t flags);
  void SetFlags(uint16_t set, uint16_t clear);
  // 1 when a bit to set is missing or a bit to clear is present (and writes them), else 0.
  int32_t CheckFlags();
  void Reset();

  uint16_t m_saved = 0;
  uint16_t m_set = 0;
  uint16_t m_clear = 0;
};

// ---- Intrusive list ----

struct XnListNode {
  XnListNode* next;
  XnListNode* prev;
};

// Head, an always-null tail and the tail's predecessor: the list itself is the first and the last
// sentinel node.
struct XnList {
  XnListNode* head;
  XnListNode* tail;
  XnListNode* tailPred;
};

void QdList_Init(XnList* list);
// after may be the list itself (cast to a node), to insert at the front.
void QdList_Insert(XnList* list, XnListNode* after, XnListNode* node);
bool QdList_NodeExists(const XnList* list, const XnListNode* node);
XnListNode* QdList_GetFirst(const XnList* list);
XnListNode* QdList_GetLast(const XnList* list);

// ---- Byte order ----

namespace KellsUtilities {

// Game data is little-endian on this host too: the word swaps leave data unchanged.
void USwapBlock32(uint32_t* words, uint32_t n);
void USwapInplace32(uint32_t& word);

namespace UBinary {
uint32_t RotateLeft_ulong(uint32_t value, uint32_t count);

// The right shift fills with the sign, so a negative value comes back with its top bits set; only
// the low five bits of the count are used.
template <typename T>
T RotateRight(T a, uint32_t n) {
  n &= 31;
  if (n == 0) return a;
  return static_cast<T>((a >> n) | (a << (32 - n)));
}
}

}  // namespace KellsUtilities
