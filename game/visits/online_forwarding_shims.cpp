// The online code's forwarding shims: each passes its arguments on, unchanged, to one routine of
// another module. Grouped as one table by what they forward to.
#include "game/visits/online_forwarding_shims.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/online/ip_system.h"
#include "host/msl.h"
#include "host/msl_filebuf.h"

// ---- the runtime library's allocation, texts and errors

namespace slc_callee {
// Every Delete and OperatorDelete in these namespaces ends in MslDelete, the counterpart of the
// MslNew and MslNewArray used by the allocating shims below. A block from malloc belongs to Free
// instead.
void OperatorDelete(void* p) { IME::MslDelete(p); }
}
namespace rank_callee {
void Delete(void* p) { IME::MslDelete(p); }
}
namespace ftp_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
// As with std::fopen, a null result means the file could not be opened. An open file belongs to
// the caller until Fclose.
FILE* Fopen(const char* path, const char* mode) { return std::fopen(path, mode); }
// Returns 0 on success and EOF on failure. Buffered data may be written only now, so a full disk
// can show up here after every Fwrite seemed to succeed.
int32_t Fclose(FILE* file) { return std::fclose(file); }
// Returns whole items, not bytes: 100 bytes written as size 1, count 100 give 100, but as size
// 100, count 1 they give 1.
size_t Fwrite(const void* data, size_t size, size_t count, FILE* file) { return std::fwrite(data, size, count, file); }
// Pads with zeros when the source is short, but writes no terminator when it has count characters
// or more: "abcd" with count 4 fills four bytes and leaves the text open.
char* Strncpy(char* destination, const char* source, size_t count) { return std::strncpy(destination, source, count); }
}  // namespace ftp_callee
namespace v5917_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
void Free(void* p) { std::free(p); }
// The root comes by reference because rebalancing can lift another node to the top, and the tree's
// owner must see the new root.
void BalanceInsert(MslRedBlackTree::node_base* x, MslRedBlackTree::node_base*& root) {
  MslRedBlackTree::balance_insert(x, root);
}
}  // namespace v5917_callee
namespace v51116_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}
namespace v51052_callee {
void OperatorDelete(void* p) { IME::MslDelete(p); }
}

namespace buddy_tree_callee {
void Delete(void* p) { IME::MslDelete(p); }
// Only the block is used. The allocator and the count are there for the caller's signature and
// have no effect.
void Deallocate(void*, void* block, uint32_t) { IME::MslDelete(block); }
// The size is all that comes in, so the result is raw storage; the caller still has to construct
// its object there.
void* New(size_t size) { return IME::MslNew(size); }
void* NewArray(size_t size) { return IME::MslNewArray(size); }
// No size is passed, so the destination must already hold the text and its terminator.
char* Strcpy(char* destination, const char* source) { return IME::MslStrcpy(destination, source); }
size_t Strlen(const char* text) { return IME::MslStrlen(text); }
// Not declared noreturn, so the compiler treats the code after a call as reachable.
void Throw(const char* type, const std::exception* exception) { IME::MslThrow(type, exception); }
void BalanceInsert(MslRedBlackTree::node_base* x, MslRedBlackTree::node_base*& root) {
  MslRedBlackTree::balance_insert(x, root);
}
}  // namespace buddy_tree_callee

namespace buddy_callee {
void Throw(const char* type, const std::exception* exception) { IME::MslThrow(type, exception); }
}

namespace v51070_callee {
void Delete(void* p) { IME::MslDelete(p); }
void* New(size_t size) { return IME::MslNew(size); }
void* NewArray(size_t size) { return IME::MslNewArray(size); }
char* Strcpy(char* destination, const char* source) { return IME::MslStrcpy(destination, source); }
size_t Strlen(const char* text) { return IME::MslStrlen(text); }
void Throw(const char* type, const std::exception* exception) { IME::MslThrow(type, exception); }
void* OstreamFlush(void* stream) { return WostreamFlush(stream); }
}  // namespace v51070_callee

namespace buddy_erase_callee {
// An ordered map needs the comparison in both directions. This one asks whether the key comes
// before the node, the next one whether the node comes before the key; a node matches when both
// answer false.
bool ValueCompareKeyNode(const void* comparison, const nocase_string* key, const BuddyEntry* node) {
  return BuddyMapValueCompare_KeyPair(comparison, key, node);
}
bool ValueCompareNodeKey(const void* comparison, const BuddyEntry* node, const nocase_string* key) {
  return BuddyMapValueCompare_PairKey(comparison, node, key);
}
}  // namespace buddy_erase_callee

// ---- containers, trees and strings of the chat data

namespace online_callee {
void ArgumentVectorPushBack(ArgumentVector* vector, const Argument* argument) { vector->push_back(argument); }
// Runs Construct on storage the caller supplies; MutexDtor is its counterpart.
bthread_mutex* MutexCtor(bthread_mutex* mutex) { return mutex->Construct(); }
void MutexDtor(bthread_mutex* mutex, int16_t flag) { mutex->Destroy(flag); }
// The pointer is ignored. A local IPSystem is built for this one call and destroyed on return, and
// any nonzero result of Shutdown becomes true.
bool IPSystemShutdown(void*) {
  IPSystem system;
  return system.Shutdown() != 0;
}
}  // namespace online_callee

namespace chatdata_callee {
void TreeWStringCtor(v51126::TreeHeader3* header) { v51126::WStringTreeCtor(header, 0); }
// The buddy tree uses the TreeHeader4 layout while the other two use TreeHeader3, so the headers
// can't be swapped.
void TreeBuddyCtor(v51126::TreeHeader4* header) { v51126::BuddyTreeCtor(header, 0); }
void TreeNocaseCtor(v51126::TreeHeader3* header) { v51126::NocaseTreeCtor(header, 0); }
}  // namespace chatdata_callee

namespace parklist_callee {
void WStringCtor(IME::MslWideString* string) { IME::MslWideString_ctorEmpty(string); }
// The length is handed on as given, not measured from the text.
void WStringAssign(LCString* string, const char16_t* text, uint32_t length) { string->assign(text, length); }
}  // namespace parklist_callee

// ---- the online system, the player's records and the interface

namespace online_callee {
const char16_t* LoginCustomerName(const CFSOnlineSystem* system) { return system->GetLoginCustomerName(); }
const char16_t* LoginPassword(const CFSOnlineSystem* system) { return system->GetLoginPassword(); }
int32_t LoginPlayerID(const CFSOnlineSystem* system) { return system->GetLoginPlayerID(); }
int32_t LoginCustomerID(const CFSOnlineSystem* system) { return system->GetLoginCustomerID(); }
int32_t AvatarID(const CFSOnlineSystem* system) { return system->GetAvatarID(); }
// Placement new: the memory must be large enough and aligned for the class, and must not be null.
// Nothing is allocated here, so the storage stays the caller's to release.
CFSGlobalMasterSave* MasterSaveCtor(void* memory) { return new (memory) CFSGlobalMasterSave(); }
void UIOnlineReceiveStr(UIInterface* ui, const char16_t* text, int32_t kind) { ui->OnlineReceiveStr(text, kind); }
void UIOnlineAddContact(UIInterface* ui, const char16_t* name, int32_t state) { ui->OnlineAddContact(name, state); }
void UIOnlineRemoveContact(UIInterface* ui, const char16_t* name) { ui->OnlineRemoveContact(name); }
void UIOnlineUpdateContact(UIInterface* ui, const char16_t* name, int32_t state) { ui->OnlineUpdateContact(name, state); }
void UIOnlineAddBuddy(UIInterface* ui, const char16_t* name, int32_t state) { ui->OnlineAddBuddy(name, state); }
void UIOnlineRemoveBuddy(UIInterface* ui, const char16_t* name) { ui->OnlineRemoveBuddy(name); }
}  // namespace online_callee

namespace response_callee {
// The same call as the online_callee shim of this name; a change to the interface method's
// arguments has to be made in both.
void UIOnlineUpdateContact(UIInterface* ui, const char16_t* name, int32_t state) { ui->OnlineUpdateContact(name, state); }
void UIOnlineUpdateBuddy(UIInterface* ui, const char16_t* name, int32_t state) { ui->OnlineUpdateBuddy(name, state); }
}  // namespace response_callee

namespace docommand_callee {
CFSOnlineSystem* OnlineSystemCtor(void* memory) { return new (memory) CFSOnlineSystem(); }
}

namespace ftpreq_callee {
CFSUserInfo* UserInfoCtor(void* memory) { return new (memory) CFSUserInfo(); }
// Data and record are both untyped pointers, so the compiler would not notice if their order were
// swapped.
void UploadConnectionCallback(int32_t code, int32_t request, void* data, void* record) {
  FSOnlineUploadServerConnectionCallback(code, request, data, record);
}
}  // namespace ftpreq_callee
