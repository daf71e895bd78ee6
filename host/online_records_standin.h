// Stand-ins for the online client's records that the runtime glue touches: its registered narrow
// string slots, the online configuration record and the game
// globals' folder separator. Replaced when the online client and game shell land.
#pragma once

#include <cstdint>

#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "studio/XnDynamicStringTemplate.h"

namespace kvl::slots {
// A new registered narrow body holding a copy of the text; answers its arena offset (0 on failure).
uint32_t MakeNarrow(const char* text, uint32_t length);
uint32_t Length(uint32_t handle);
// Empty text for handle 0.
const char* NarrowText(uint32_t handle);
// Whether the field names a registered slot; if so one share is released and the field cleared.
bool Release(uint32_t* field);
bool IsSlot(uint32_t handle);
}  // namespace kvl::slots

// The online configuration record: seven narrow strings.
struct OnlineConfigMac {
  MslCharString strings[7];
};

namespace online_config_callee {
void OperatorDelete(void* p);
}
namespace v51126_callee {
void OperatorDelete(void* p);
}


namespace KVGlobals {
// The member position the ignore-list code passes for the folder separator.
extern uint32_t gFolderSeparatorMember;
const XnDynamicStringTemplate<char16_t>& FolderSeparator();
}  // namespace KVGlobals
