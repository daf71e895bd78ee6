/*
 * Gathers the application's basic services: memory blocks, one shared record of window and program
 * settings, message pumping, system event callbacks, processor data, floating-point flags, an
 * intrusive list and bit rotation. The settings live in a single file-local record that the
 * setters and getters use without a lock, while the callback lists are guarded by a critical
 * section. The parts are otherwise largely independent. Two need a call first: a list must be
 * initialised before use, and the clock rate reads 0 until detection succeeds.
 */
#include "studio/QdApp.h"

#include <cstring>

#include "base/log.h"
#include "host/kells_core.h"

// ---- Memory ----

void* QdMem_Alloc(uint32_t size) { return size == 0 ? nullptr : new char[size]; }

// Takes only blocks allocated as char arrays, as the functions around it do; null is allowed.
void QdMem_Free(void* block) { delete[] static_cast<char*>(block); }

// The caller must give oldSize, as the block carries no length. Growing 40 bytes to 100 copies 40
// and leaves the last 60 uninitialised; shrinking 100 to 40 copies 40. A null block acts as a
// plain allocation.
void* QdMem_ReAlloc(void* block, uint32_t oldSize, uint32_t newSize) {
  if (newSize == 0) return nullptr;
  char* fresh = new char[newSize];
  if (block) std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
  QdMem_Free(block);
  return fresh;
}

// ---- Application record ----

namespace {

constexpr char kDefaultWindowName[] = "Wendmoor";

struct AppRecord {
  NS_Tessel::HINSTANCE instance = nullptr;
  NS_Tessel::HWND window = nullptr;
  int32_t closeDownRequest = 0;
  QdUserWndProc userWndProc = nullptr;
  uint16_t windowIcon = 0;
  char windowName[64] = "Wendmoor";
};

AppRecord gApp;

}  // namespace

void QdApp_SetHInstance(NS_Tessel::HINSTANCE instance) { gApp.instance = instance; }
NS_Tessel::HINSTANCE QdApp_GetHInstance() { return gApp.instance; }
void QdApp_SetHWnd(NS_Tessel::HWND window) { gApp.window = window; }
NS_Tessel::HWND QdApp_GetHWnd() { return gApp.window; }
void QdApp_SetUserWndProc(QdUserWndProc procedure) { gApp.userWndProc = procedure; }
QdUserWndProc QdApp_GetUserWndProc() { return gApp.userWndProc; }
void QdApp_SetCloseDownRequest(int32_t request) { gApp.closeDownRequest = request; }
int32_t QdApp_GetCloseDownRequest() { return gApp.closeDownRequest; }

int32_t QdApp_SetWindowIcon(uint16_t number) {
  gApp.windowIcon = number;
  return 0;
}

uint16_t QdApp_GetWindowIcon() { return gApp.windowIcon; }

// Clearing the buffer and copying at most 63 characters keeps the name terminated. The buffer is
// cleared before the copy, so name must not be the pointer QdApp_GetWindowName returned. Null
// restores the default.
int32_t QdApp_SetWindowName(const char* name) {
  std::memset(gApp.windowName, 0, sizeof gApp.windowName);
  std::strncpy(gApp.windowName, name ? name : kDefaultWindowName, sizeof gApp.windowName - 1);
  return 0;
}

const char* QdApp_GetWindowName() { return gApp.windowName; }

void QdApp_ProcessWindowMessages() {
  constexpr NS_Tessel::UINT kRemove = 1;
  // The host's message record is opaque here; room for the Windows MSG of any pointer size.
  alignas(16) unsigned char message[64];
  NS_Tessel::tagMSG* msg = reinterpret_cast<NS_Tessel::tagMSG*>(message);
  // Stops at an empty queue or after 2000 messages, so a steady flow of messages cannot hold the
  // caller here for good.
  for (int i = 0; i < 2000 && NS_Tessel::PeekMessage(msg, nullptr, 0, 0, kRemove); ++i) {
    NS_Tessel::TranslateMessage(msg);
    NS_Tessel::DispatchMessage(msg);
  }
}

int32_t QdApp_EnableWindowsScreenSaver(int32_t on) {
  constexpr NS_Tessel::UINT kSetScreenSaveActive = 17;
  return NS_Tessel::SystemParametersInfoA(kSetScreenSaveActive, on ? 1 : 0, nullptr, 0) ? 0 : -1;
}

int32_t QdApp_GetWindowsScreenMode(XnScreenMode* mode) {
  NS_Tessel::HDC dc = NS_Tessel::CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  // Without a display context, mode is left untouched.
  if (!dc) return -1;
  mode->width = static_cast<uint32_t>(NS_Tessel::GetDeviceCaps(dc, 8));
  mode->height = static_cast<uint32_t>(NS_Tessel::GetDeviceCaps(dc, 10));
  mode->depth = static_cast<uint32_t>(NS_Tessel::GetDeviceCaps(dc, 12));
  return 0;
}

// ---- System events ----

_QdSystemEventCallback gQdSCBack;

_QdSystemEventCallback::_QdSystemEventCallback() { NS_Tessel::InitializeCriticalSection(&m_lock); }

_QdSystemEventCallback::~_QdSystemEventCallback() {
  DeleteAllCallbacks();
  NS_Tessel::DeleteCriticalSection(&m_lock);
}

// Events outside 0 to kEvents - 1 are ignored. The lock is held while the callbacks run, so
// another thread's DeleteAllCallbacks waits until the notification ends; a slow callback delays
// that thread.
void _QdSystemEventCallback::EventNotification(int32_t event, int32_t parameter) {
  if (event < 0 || event >= kEvents) return;
  NS_Tessel::EnterCriticalSection(&m_lock);
  const XnPtrList<_QdSEFunction>& list = m_lists[event];
  for (void* pos = list.GetHeadPosition(); pos;) {
    const _QdSEFunction* entry = list.GetNext(pos);
    if (entry && entry->m_function) entry->m_function(event, parameter, entry->m_userData);
  }
  NS_Tessel::LeaveCriticalSection(&m_lock);
}

// The lists own their entries, so removing one also deletes it.
void _QdSystemEventCallback::DeleteAllCallbacks() {
  NS_Tessel::EnterCriticalSection(&m_lock);
  for (XnPtrList<_QdSEFunction>& list : m_lists)
    while (list.GetCount() > 0) delete list.RemoveHead();
  NS_Tessel::LeaveCriticalSection(&m_lock);
}

// ---- Processor ----

namespace wendmoor {

uint32_t gCPUClockMHz = 0;

// The clock is asked for only while it is still 0, so a failed query is tried again on the next
// call. The unsigned cast keeps rates above 2^31 Hz positive, and the division drops the
// remainder: 867,500,000 Hz gives 867.
void CPU::detect() {
  if (gCPUClockMHz == 0) {
    int32_t hertz = 0;
    if (Gestalt(0x70636C6B /* 'pclk' */, &hertz) == 0) gCPUClockMHz = static_cast<uint32_t>(hertz) / 1000000;
  }
  kind = 6;
  count = 1;
  std::memset(name, 0, sizeof name);
  std::strcpy(name, "DuzirEdezeZA");
}

// One MHz is 1000 clocks per millisecond, so 867 gives 867000.
uint32_t clocks_per_millisec() { return gCPUClockMHz * 1000; }

}  // namespace wendmoor

// ---- Floating-point control flags ----

namespace {

// Builds the length-prefixed string DebugStr takes: "abc" becomes the byte 3 and then the three
// letters. Text is cut at 255, the most the length byte can hold.
void DebugLine(const char* text) {
  unsigned char message[256];
  const size_t n = std::strlen(text);
  message[0] = static_cast<unsigned char>(n < 255 ? n : 255);
  std::memcpy(message + 1, text, message[0]);
  DebugStr(message);
}

}  // namespace

uint16_t XnFPUFlag::DoFlagGet() {
  DebugLine("Missing assembler  - XnFPUFlag::DoFlagGet XnFPUPrecision (Wendmoor library)");
  return static_cast<uint16_t>(PlatformFPUFlags());
}

void XnFPUFlag::DoFlagSet(uint16_t) {
  DebugLine("Missing assembler  - XnFPUFlag::DoFlagSet XnFPUPrecision (Wendmoor library)");
}

// Keeps in m_saved the earlier values of the bits being overridden, for Reset to put back.
// Starting with all masks 0 and current flags 0x0F, set 0x10 and clear 0x01 save 0x01 and request
// 0x1E. A bit in both masks ends up cleared.
void XnFPUFlag::SetFlags(uint16_t set, uint16_t clear) {
  const uint16_t current = DoFlagGet();
  m_saved = static_cast<uint16_t>(((current & ~(m_set | m_clear)) | m_saved) & (set | clear));
  m_set = set;
  m_clear = clear;
  DoFlagSet(static_cast<uint16_t>((current | set) & ~clear));
}

// Returns 1 when a requested bit has drifted and the flags were requested again, 0 when they still
// match.
int32_t XnFPUFlag::CheckFlags() {
  const uint16_t current = DoFlagGet();
  if ((current & m_set) != m_set || (current & m_clear) != 0) {
    DoFlagSet(static_cast<uint16_t>((current | m_set) & ~m_clear));
    return 1;
  }
  return 0;
}

void XnFPUFlag::Reset() {
  if (m_set != 0 || m_clear != 0) {
    const uint16_t current = DoFlagGet();
    // Replaces only the overridden bits: 0x1E with masks 0x10 and 0x01 and saved 0x01 gives 0x0F.
    DoFlagSet(static_cast<uint16_t>((current & ~(m_set | m_clear)) | m_saved));
  }
  m_set = 0;
  m_clear = 0;
}

// ---- Intrusive list ----

namespace {

// A node's links read as plain pointer words, so that the list's own fields serve as the two
// sentinel nodes.
XnListNode*& Next(XnListNode* node) { return reinterpret_cast<XnListNode**>(node)[0]; }
XnListNode*& Prev(XnListNode* node) { return reinterpret_cast<XnListNode**>(node)[1]; }
// Treats the address of a list field as a node, whose two links are that field and the one after
// it.
XnListNode* Sentinel(const XnListNode* const& field) {
  return reinterpret_cast<XnListNode*>(const_cast<XnListNode**>(&field));
}

}  // namespace

// Needs head, tail and tailPred to be adjacent in that order. The front sentinel covers head and
// tail, the end sentinel tail and tailPred, so the null tail marks both ends. In an empty list the
// sentinels point at each other.
void QdList_Init(XnList* list) {
  list->head = Sentinel(list->tail);
  list->tail = nullptr;
  list->tailPred = Sentinel(list->head);
}

// Passing list->tailPred as after appends, even to an empty list, where it is the front sentinel.
// No end needs a special case, but after must not be the end sentinel, whose next link is null.
void QdList_Insert(XnList*, XnListNode* after, XnListNode* node) {
  XnListNode* next = Next(after);
  Next(node) = next;
  Prev(node) = after;
  Prev(next) = node;
  Next(after) = node;
}

bool QdList_NodeExists(const XnList* list, const XnListNode* node) {
  // Stops at the end sentinel, the one with a null next link. Only addresses are compared, so node
  // itself is never read.
  for (XnListNode* n = list->head; Next(n); n = Next(n))
    if (n == node) return true;
  return false;
}

// In an empty list head is the end sentinel, whose null next link gives the null result.
XnListNode* QdList_GetFirst(const XnList* list) { return Next(list->head) ? list->head : nullptr; }

XnListNode* QdList_GetLast(const XnList* list) { return Prev(list->tailPred) ? list->tailPred : nullptr; }

// ---- Byte order ----

namespace KellsUtilities {

void USwapBlock32(uint32_t* words, uint32_t n) { _USwapBlock32(words, n); }

void USwapInplace32(uint32_t&) {}

// Reducing the count and returning early on 0 avoid shifts by 32, which are undefined for a 32-bit
// value. Rotating 0x80000001 by 1 or by 33 gives 3.
uint32_t UBinary::RotateLeft_ulong(uint32_t value, uint32_t count) {
  count %= 32;
  return count == 0 ? value : (value << count) | (value >> (32 - count));
}

}  // namespace KellsUtilities
