// The online code's forwarding shims: each passes its arguments on to one routine of another module
// (the runtime library's allocation, texts, errors and trees; the chat data's containers; the online
// system's login values; the player's records; the interface's chat panel calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "game/interface/UIInterface.h"
#include "game/online/online_system.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/visits/bthread.h"
#include "host/msl_list_vector.h"
#include "host/msl_string.h"
#include "host/msl_tree.h"

namespace slc_callee {
// Each calling module has a namespace of its own. Five of them declare an OperatorDelete and three
// a Delete with the same body, yet they are separate symbols: changing one leaves the others as
// they were.
void OperatorDelete(void* p);
}
namespace rank_callee {
void Delete(void* p);
}
namespace ftp_callee {
void OperatorDelete(void* p);
// Check the result for null before giving it to Fwrite or Fclose, since both pass the pointer
// straight on.
FILE* Fopen(const char* path, const char* mode);
int32_t Fclose(FILE* file);
// A result below count means a write error, even if part of the data went out.
size_t Fwrite(const void* data, size_t size, size_t count, FILE* file);
// Set the last character to zero after the call if the source may fill the whole destination.
char* Strncpy(char* destination, const char* source, size_t count);
}  // namespace ftp_callee
namespace v5917_callee {
void OperatorDelete(void* p);
// For blocks from malloc and its relatives; not interchangeable with OperatorDelete above.
void Free(void* p);
// Pass the tree's own root variable, not a copy, or a changed root is lost.
void BalanceInsert(MslRedBlackTree::node_base* x, MslRedBlackTree::node_base*& root);
}  // namespace v5917_callee
namespace v51116_callee {
void OperatorDelete(void* p);
}
namespace v51052_callee {
void OperatorDelete(void* p);
}
namespace buddy_tree_callee {
void Delete(void* p);
void Deallocate(void* allocator, void* block, uint32_t count);
void* New(size_t size);
// The size is the total in bytes, not the number of elements: ten char16_t need 20.
void* NewArray(size_t size);
char* Strcpy(char* destination, const char* source);
size_t Strlen(const char* text);
void Throw(const char* type, const std::exception* exception);
void BalanceInsert(MslRedBlackTree::node_base* x, MslRedBlackTree::node_base*& root);
}  // namespace buddy_tree_callee
namespace buddy_callee {
void Throw(const char* type, const std::exception* exception);
}
namespace v51070_callee {
void Delete(void* p);
void* New(size_t size);
void* NewArray(size_t size);
char* Strcpy(char* destination, const char* source);
size_t Strlen(const char* text);
void Throw(const char* type, const std::exception* exception);
void* OstreamFlush(void* stream);
}  // namespace v51070_callee
namespace buddy_erase_callee {
// The two comparisons differ only in argument order and must describe the same ordering, or a
// search could miss a node that is present.
bool ValueCompareKeyNode(const void* comparison, const nocase_string* key, const BuddyEntry* node);
bool ValueCompareNodeKey(const void* comparison, const BuddyEntry* node, const nocase_string* key);
}  // namespace buddy_erase_callee

namespace online_callee {
void ArgumentVectorPushBack(ArgumentVector* vector, const Argument* argument);
bthread_mutex* MutexCtor(bthread_mutex* mutex);
void MutexDtor(bthread_mutex* mutex, int16_t flag);
// The argument is not read, so any pointer will do, null included.
bool IPSystemShutdown(void* unused);
const char16_t* LoginCustomerName(const CFSOnlineSystem* system);
const char16_t* LoginPassword(const CFSOnlineSystem* system);
// This and the next two return different identifiers of the same integer type, so the compiler
// can't catch one used for another.
int32_t LoginPlayerID(const CFSOnlineSystem* system);
int32_t LoginCustomerID(const CFSOnlineSystem* system);
int32_t AvatarID(const CFSOnlineSystem* system);
// Constructs in the given memory and returns the object. End it with an explicit destructor call
// before the storage is released or reused.
CFSGlobalMasterSave* MasterSaveCtor(void* memory);
// The kind, like the state in the calls below, goes to the interface as a plain integer with no
// range check on the way.
void UIOnlineReceiveStr(UIInterface* ui, const char16_t* text, int32_t kind);
void UIOnlineAddContact(UIInterface* ui, const char16_t* name, int32_t state);
void UIOnlineRemoveContact(UIInterface* ui, const char16_t* name);
void UIOnlineUpdateContact(UIInterface* ui, const char16_t* name, int32_t state);
void UIOnlineAddBuddy(UIInterface* ui, const char16_t* name, int32_t state);
void UIOnlineRemoveBuddy(UIInterface* ui, const char16_t* name);
}  // namespace online_callee

namespace chatdata_callee {
void TreeWStringCtor(v51126::TreeHeader3* header);
void TreeBuddyCtor(v51126::TreeHeader4* header);
void TreeNocaseCtor(v51126::TreeHeader3* header);
}  // namespace chatdata_callee

namespace parklist_callee {
void WStringCtor(IME::MslWideString* string);
// Takes an LCString, whereas WStringCtor takes an MslWideString.
void WStringAssign(LCString* string, const char16_t* text, uint32_t length);
}  // namespace parklist_callee

namespace response_callee {
void UIOnlineUpdateContact(UIInterface* ui, const char16_t* name, int32_t state);
void UIOnlineUpdateBuddy(UIInterface* ui, const char16_t* name, int32_t state);
}  // namespace response_callee

namespace docommand_callee {
// Expects raw, suitably aligned storage of at least the class's size, as does UserInfoCtor below.
CFSOnlineSystem* OnlineSystemCtor(void* memory);
}

namespace ftpreq_callee {
CFSUserInfo* UserInfoCtor(void* memory);
void UploadConnectionCallback(int32_t code, int32_t request, void* data, void* record);
}  // namespace ftpreq_callee
