// Runtime-library glue that works on the studio's own types: the ignore-list's path strings with
// the game globals' folder separator, the staff code's table and converter forwarders, the time
// stamp's constructor and the font wrapper's code-page look-up. The glue on the runtime's types
// alone is host/msl_glue.h; the park-theme map's helpers are in studio/msl_park_theme_tree.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "studio/XnDynamicStringTemplate.h"

class CFSUserInfo;
class XnIMBToUnicode;
class XnITable;
class XnIUnicodeToMB;
class XnTimeStamp;

namespace stdexc {
XnTimeStamp* XnTimeStampCtor(XnTimeStamp* at);
}  // namespace stdexc

namespace ignore_callee {
using Path = XnDynamicStringTemplate<char16_t>;
void PathCopy(Path* destination, const Path* source);
void PathAppendText(Path* path, const char16_t* text);
// The folder separator's member position (KVGlobals::gFolderSeparatorMember) appends the separator.
void PathAppendString(Path* path, const Path* string);
void PathDtor(Path* path, int16_t flag);
// These two are the login slots' own (game/save/user_info.cpp).
Path* ReturnOnlinePath(Path* result, const CFSUserInfo* info);
CFSUserInfo* UserInfoCtor(CFSUserInfo* at);
}  // namespace ignore_callee

namespace staffstate_callee {
const char* GetConstString(const XnITable* table, uint32_t row);
int32_t ConvertString(const XnIMBToUnicode* converter, char16_t* destination, const char* text, int32_t length);
}  // namespace staffstate_callee

namespace KVGlobals {
// The member position the ignore-list code passes for the folder separator.
extern uint32_t gFolderSeparatorMember;
const XnDynamicStringTemplate<char16_t>& FolderSeparator();
}  // namespace KVGlobals

namespace fontwrapper_callee {
// The code-page value of a UTF-16 unit on one of the studio's converters, 0 when it has none.
uint32_t GetMBValue(XnIUnicodeToMB* converter, char16_t unit);
}  // namespace fontwrapper_callee
