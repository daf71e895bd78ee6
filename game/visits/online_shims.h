// The shims through which the game's 32-bit online code holds texts as string words, keeps its
// name trees and sets in the arena, allocates, and reaches a few other modules. A "holder" is the
// address of a 4-byte field that holds a string word; host strings are the runtime library's own.
#pragma once

#include <cstdint>

#include "game/online/online_system.h"
#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "host/msl_tree.h"
#include "studio/XnDynamicStringTemplate.h"

// ---- string words

namespace online_callee {
void StringCtor(uint32_t* holder);
bool StringDtor(uint32_t* holder, int16_t flag);
// A range of the host string; a negative count takes the rest.
void StringAssign(uint32_t* holder, const MslCharString* source, uint32_t position, int32_t count);
void WStringCtor(uint32_t* holder);
void WStringCtorFrom(uint32_t* holder, const char16_t* text);
void WStringAssign(uint32_t* holder, const char16_t* text, uint32_t length);
// The holder's earlier word is not released. (The runtime layer copies case-blind strings itself.)
void WStringCopy(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count);
void WStringCopy(uint32_t* holder, const LCString* source, uint32_t position, uint32_t count);
void NocaseWStringDtor(nocase_string* string, int16_t flag);
void WStringCtorFrom(LCString* string, const char16_t* text);
void WStringCopy(LCString* string, const LCString* source, uint32_t position, uint32_t count);
void NocaseWStringCopy(nocase_string* string, const uint32_t* source, uint32_t position, uint32_t count);
}  // namespace online_callee

namespace init_callee {
void StringFromChars(uint32_t* holder, const char* text);
}

namespace online_parse_callee {
void WStringAssignRange(uint32_t* holder, const LCString* source, uint32_t position, uint32_t count);
void WStringAssignRange(uint32_t* holder, const uint32_t* source, uint32_t position, uint32_t count);
}  // namespace online_parse_callee

namespace response_callee {
void ArgumentBStrVal(LCString* string, const Argument* argument);
}

// ---- name trees and sets, keyed by wide string words; never rebalanced

struct BuddyEntry;

namespace online_callee {
// The node whose key equals the name, else the end marker (the header's root-link position).
void* BuddyTreeFind(v51126::TreeHeader4* header, const nocase_string* name);
void* NocaseSetFind(v51126::TreeHeader3* header, const nocase_string* name);
void BuddyTreeInsert(v51126::TreeHeader4* header, const BuddyEntry* entry);
void WStringSetInsertOne(v51126::TreeHeader3* header, const LCString* name);
void BuddyTreeEraseOne(v51126::TreeHeader4* header, const nocase_string* name);
void WStringSetEraseOne(v51126::TreeHeader3* header, const LCString* name);
bool NocaseWStringEqual(const nocase_string* a, const nocase_string* b);
}  // namespace online_callee

namespace response_callee {
void* WStringSetFind(v51126::TreeHeader3* header, const LCString* name);
void NocaseSetInsertOne(v51126::TreeHeader3* header, const nocase_string* name);
void NocaseSetErase(v51126::TreeHeader3* header, void* node);
bool WStringEqual(const LCString* a, const uint32_t* holder);
}  // namespace response_callee

namespace chatdata_callee {
// Frees the node and all below it, releasing every key; the header is the caller's to reset.
void TreeBuddyDestroy(void* header, uint32_t node);
void TreeNocaseDestroy(void* header, uint32_t node);
void TreeWStringDestroy(void* header, uint32_t node);
}  // namespace chatdata_callee

// ---- the online allocator and the shims that decide something of their own

namespace online_callee {
// 12 bytes (a chat or vote handle): a zero-filled 56-byte arena block; 3724 bytes: the chat
// client's own allocation; anything else from the runtime library.
void* OperatorNew(uint32_t size);
void OperatorDelete(void* block);
// Teleports the thing to the centre of the cell (1 + x + 128 y); false for a cell outside the map.
bool TeleportCell(void* chatClient, uint16_t thing, uint32_t cell);
bool IPSystemStartup(void* unused);
}  // namespace online_callee

namespace conn_callee {
int32_t Memmove(void* destination, const void* source, int32_t length);
}

namespace ftp_callee {
int32_t Atoi(const char* text);
}

namespace mainmenu_callee {
// The result takes the name under which the current park is published.
void ReturnUploadFilename(XnDynamicStringTemplate<char16_t>* result, const CFSOnlineSystem* system);
// Runs the string's own destructor; a flag above 0 then frees the object.
void WideStringDtor(XnDynamicStringTemplate<char16_t>* string, int16_t flag);
}  // namespace mainmenu_callee

namespace parklist_callee {
// One share of the string's text record less; the record and text go when none is left.
void WStringDtor(IME::MslWideString* string, int16_t flag);
}  // namespace parklist_callee
