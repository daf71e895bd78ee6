// Stand-ins of the online client's records; see the header.
#include "host/online_records_standin.h"

#include <unordered_set>

#include "host/arena.h"
#include "host/msl.h"

namespace kvl::slots {

namespace {
// Handles given out by MakeNarrow whose last share has not been released. Being local, the set is
// built on first use, even from another static's initialiser.
std::unordered_set<uint32_t>& Registered() {
  static std::unordered_set<uint32_t> slots;
  return slots;
}
}  // namespace

// With null text the length is ignored and the string is empty. The caller owns the share behind
// the handle and gives it back through Release.
uint32_t MakeNarrow(const char* text, uint32_t length) {
  MslCharString s{};
  if (text)
    msl_char_string::init(&s, text, text + length);
  else
    msl_char_string::constructEmpty(&s);
  if (!s.body) return 0;
  const uint32_t handle = IME::MslStrFieldOf(s.body);
  Registered().insert(handle);
  return handle;
}

bool IsSlot(uint32_t handle) { return handle && Registered().count(handle) != 0; }

uint32_t Length(uint32_t handle) { return IsSlot(handle) ? IME::MslStrBodyAt(handle)->length : 0; }

const char* NarrowText(uint32_t handle) {
  if (!IsSlot(handle)) return "";
  return static_cast<const char*>(IME::MslStrBodyAt(handle)->text);
}

bool Release(uint32_t* field) {
  if (!field || !IsSlot(*field)) return false;
  IME::MslStrBody* body = IME::MslStrBodyAt(*field);
  // The count has to be read before the share is released, since the body may be gone afterwards.
  // At 2 the handle stays registered for the other holder; at 1 it is dropped.
  if (body->shareCount <= 1) Registered().erase(*field);
  IME::MslStrBodyRelease(body);
  *field = 0;
  return true;
}

}  // namespace kvl::slots

namespace online_config_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}  // namespace online_config_callee
namespace v51126_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}  // namespace v51126_callee


namespace KVGlobals {
uint32_t gFolderSeparatorMember = 0;
const XnDynamicStringTemplate<char16_t>& FolderSeparator() {
  static const XnDynamicStringTemplate<char16_t> separator(u":");
  return separator;
}
}  // namespace KVGlobals
