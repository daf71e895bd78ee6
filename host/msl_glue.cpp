// Runtime-library glue; see the header.
#include "host/msl_glue.h"

#include <cstring>
#include <new>
#include <string>

#include "host/arena.h"
#include "host/kells_core.h"
#include "host/locale_facets.h"
#include "host/msl.h"
#include "host/online_records.h"
#include "host/string_words.h"

namespace {

// The count sits in its own block, so the last holder frees two blocks. The test looks at the
// value before the decrement: 2 becomes 1 and both blocks stay, 1 becomes 0 and both go. A null
// count skips the release altogether.
void ReleaseTextGlobal(IME::MslRefCountedChars* holder) {
  if (holder->count && (*holder->count)-- == 1) {
    ::operator delete(holder->text);
    ::operator delete(holder->count);
  }
  // Cleared even while other holders remain, so a second call on this holder cannot drop another
  // share.
  holder->text = nullptr;
  holder->count = nullptr;
}

// Follows a C++ destructor chain: the type word is set for the derived stage, the shared text is
// released, then the word steps back to the base. The text holder is embedded in the error, hence
// its flag of 0; a positive flag here frees the whole object last.
void DestroyError(IME::MslErrorObject* error, int16_t flag) {
  if (!error) return;
  error->type = &IME::gMslExcVtblB;
  IME::MslRefCountedCharsDtor25e0(&error->text, 0);
  error->type = &IME::gMslExcVtblC;
  if (flag > 0) IME::MslDelete(error);
}

constexpr char kLogicErrorType[] = "!std::exception!!std::logic_error!!";
constexpr char kNullTextMessage[] = "basic_string: construction from null is not valid";

// The host string refuses a null text with a count; log it as the runtime does, change nothing.
bool TextUsable(const char* text, uint32_t n) {
  // Null with a count of 0 passes as empty text, so callers must still cope with a null pointer
  // after a true result.
  if (text || n == 0) return true;
  IME::ThrowMsg(kLogicErrorType, kNullTextMessage, &IME::gMslExcVtblB);
  return false;
}

// The new slot is made while the field still names the old one, and only then is the old one
// released and replaced.
void StoreSlot(uint32_t* field, const std::string& text) {
  const uint32_t fresh = kvl::slots::MakeNarrow(text.data(), static_cast<uint32_t>(text.size()));
  kvl::slots::Release(field);
  *field = fresh;
}

}  // namespace

// ---- error objects

namespace IME {
void MslLogicErrorDtor(MslErrorObject* error, int16_t flag) { DestroyError(error, flag); }
void MslOutOfRangeDtor(MslErrorObject* error, int16_t flag) { DestroyError(error, flag); }
void MslLengthErrorDtor(MslErrorObject* error, int16_t flag) { DestroyError(error, flag); }
}  // namespace IME

// Runs the same stages as DestroyError, but frees through LengthErrorOperatorDelete, which also
// ends in IME::MslDelete.
void LengthErrorDtor(LengthError* error, int16_t flag) {
  if (!error) return;
  error->type = &IME::gMslExcVtblB;
  IME::MslRefCountedCharsDtor25e0(&error->text, 0);
  error->type = &IME::gMslExcVtblC;
  if (flag > 0) LengthErrorOperatorDelete(error);
}

void* LengthErrorOperatorNew(size_t n) { return IME::MslNew(n); }
void LengthErrorOperatorDelete(void* p) { IME::MslDelete(p); }
void MslOperatorDelete(void* p) { IME::MslDelete(p); }

// Resets the type word only and does not release the text, so an error that holds a share needs
// one of the text-releasing routines instead.
void LtmsStdExceptionDtor(IME::MslErrorObject* error, int16_t flag) {
  if (!error) return;
  error->type = &IME::gMslExcVtblC;
  if (flag > 0) MslOperatorDelete(error);
}

namespace KVMainExc {
void ExceptionDtor(Exception* error, int16_t flag) { LtmsStdExceptionDtor(error, flag); }
}  // namespace KVMainExc

// A null error and an error without text both give "", so the result can be read without a null
// check. The pointer is borrowed from the holder and is good only while the text is still held.
const char* LogicErrorWhat(const IME::MslErrorObject* error) {
  return error && error->text.text ? error->text.text : "";
}
const char* MslExceptionWhat(const IME::MslErrorObject*) { return "exception"; }
namespace stdexc {
const char* LogicErrorWhat(const IME::MslErrorObject* error) { return ::LogicErrorWhat(error); }
const char* ExceptionWhat(const IME::MslErrorObject* error) { return MslExceptionWhat(error); }
}  // namespace stdexc

// Here the text, the count and, with a positive flag, the holder go to the global delete, whereas
// the error objects above are freed through IME::MslDelete.
void MslStringDtor(IME::MslRefCountedChars* holder, int16_t flag) {
  if (!holder) return;
  ReleaseTextGlobal(holder);
  if (flag > 0) ::operator delete(holder);
}
void MslRefCountedCharsDtor(IME::MslRefCountedChars* holder, int16_t flag) { MslStringDtor(holder, flag); }

// ---- strings in the 32-bit layout and the online records

namespace v51126 {
void NocaseWStringDestruct(uint32_t* field, int16_t flag) {
  if (!field) return;
  if (*field) {
    auto* body = kvl::ArenaPtr<MslStrBody32>::At(*field);
    // A share count of 0 or 1 means this field is the last owner; a count of 3 just drops to 2 and
    // the body stays.
    if (body->shareCount <= 1) {
      // The text goes first because its offset is stored in the body about to be freed.
      if (body->text) v51126_callee::OperatorDelete(body->text.get());
      v51126_callee::OperatorDelete(body);
    } else {
      --body->shareCount;
    }
  }
  *field = 0;
  if (flag > 0) v51126_callee::OperatorDelete(field);
}
}  // namespace v51126

namespace online_config_mac {
void Destroy(OnlineConfigMac* record, int16_t flag) {
  if (!record) return;
  // Releases the seven strings from last to first, the order in which C++ destroys array elements.
  for (int i = 6; i >= 0; --i) {
    IME::MslStrBody* body = record->strings[i].body;
    // The field is emptied before the body is released, so the record does not keep a pointer to a
    // freed body.
    record->strings[i].body = nullptr;
    if (!body) continue;
    if (body->shareCount <= 1) {
      online_config_callee::OperatorDelete(body->text);
      online_config_callee::OperatorDelete(body);
    } else {
      --body->shareCount;
    }
  }
  if (flag > 0) online_config_callee::OperatorDelete(record);
}
}  // namespace online_config_mac

// ---- small destroy routines of the online records

namespace stdexc_callee {
// The destructor call tears down the contents only; a flag of 0 or less suits a string whose
// storage belongs to something else.
void UStringDtor(KellsUtilities::UString* string, int16_t flag) {
  if (!string) return;
  string->~UString();
  if (flag > 0) OperatorDelete(string);
}
void OperatorDelete(void* p) { ::operator delete(p); }
}  // namespace stdexc_callee

namespace stdexc {
void UResourceIdDestruct(KellsUtilities::UResourceId* id, int16_t flag) {
  if (!id) return;
  id->mName.~UString();
  if (flag > 0) stdexc_callee::OperatorDelete(id);
}
// No teardown runs for a link, only the optional free. Null needs no check, since the global
// delete accepts it.
void CMapLinkBaseDestruct(CMapLinkBase* link, int16_t flag) {
  if (flag > 0) stdexc_callee::OperatorDelete(link);
}
}  // namespace stdexc

// ---- ignore-list and buddy files

namespace ignore_callee {

// Refused text leaves the slot as it was. The temporary string copies the text before StoreSlot
// releases the old slot, so the text may point into that same slot.
void CharStringAssign(uint32_t* field, const char* text, uint32_t n) {
  if (!field || !TextUsable(text, n)) return;
  StoreSlot(field, std::string(text ? text : "", n));
}

// Rebuilds the whole string instead of growing it in place: a slot holding "ab" plus "cd" with n =
// 2 becomes a new slot "abcd". With n = 0 the slot is still remade with its old content.
void CharStringAppend(uint32_t* field, const char* text, uint32_t n) {
  if (!field || !TextUsable(text, n)) return;
  std::string joined(kvl::slots::NarrowText(*field), kvl::slots::Length(*field));
  if (n) joined.append(text, n);
  StoreSlot(field, joined);
}



int SwprintfWide(char16_t* buffer, size_t size, const char16_t* format, const char16_t* argument) {
  return ::swprintf(buffer, size, format, argument);
}

void* NewArray(size_t n) { return IME::MslNewArray(n); }
char* StrCpy(char* destination, const char* text) { return IME::MslStrcpy(destination, text); }
void RefPtrCtor(IME::MslRefCountedChars* holder, const char* text) { IME::MslRefCountedCharsCtor(holder, text); }

}  // namespace ignore_callee


// ---- 32-bit string lists

namespace {
std_list_uint::Node* NodeAt(uint32_t offset) {
  return kvl::ArenaPtr<std_list_uint::Node>::At(offset);
}

// A missing body counts as length 0 and so equals an empty one. The zero-length test must come
// before memcmp, because x or y may be null there.
bool SameText(uint32_t a, uint32_t b) {
  const IME::MslStrBody* x = IME::MslStrBodyAt(a);
  const IME::MslStrBody* y = IME::MslStrBodyAt(b);
  const uint32_t nx = x ? x->length : 0;
  const uint32_t ny = y ? y->length : 0;
  return nx == ny && (nx == 0 || memcmp(x->text, y->text, nx) == 0);
}
}  // namespace

void StringListErase(std_list_uint::List* list, uint32_t first, uint32_t last) {
  const uint32_t header = std_list_uint::HeaderOf(list);
  // Strings are released in a first pass while the nodes are still linked; the list's own Erase
  // then removes the nodes. The walk stops at last, at the header or at a zero offset.
  for (uint32_t at = first; at && at != last && at != header;) {
    std_list_uint::Node* node = NodeAt(at);
    // When the slot release reports false, the value is taken as the field of a plain string body,
    // released that way and zeroed.
    if (!kvl::slots::Release(&node->value)) {
      IME::MslStrBodyRelease(IME::MslStrBodyAt(node->value));
      node->value = 0;
    }
    at = node->next;
  }
  uint32_t result = 0;
  std_list_uint::Erase(&result, list, first, last);
}

// Removes adjacent repeats only, keeping the first node of each run: A A A B A becomes A B A. The
// header's offset marks the end, and its value is not compared.
void StringListUnique(std_list_uint::List* list) {
  const uint32_t header = std_list_uint::HeaderOf(list);
  uint32_t at = list->first;
  while (at != header) {
    uint32_t runEnd = NodeAt(at)->next;
    while (runEnd != header && SameText(NodeAt(at)->value, NodeAt(runEnd)->value)) runEnd = NodeAt(runEnd)->next;
    const uint32_t next = NodeAt(at)->next;
    // For a run of one, next equals runEnd and nothing is erased. The range excludes runEnd, so
    // that node survives and the walk can go on from it.
    if (next != runEnd) StringListErase(list, next, runEnd);
    at = runEnd;
  }
}

namespace v51070 {
void StrListSplice(std_list_uint::List* list, uint32_t position, std_list_uint::List* other) {
  std_list_uint::Splice(list, position, other);
}
}  // namespace v51070

// ---- stream and locale forwarders

namespace wostream_callee {
void* NewBytes(size_t n) { return IME::MslNewArray(n); }
void* NewInt() { return IME::MslNew(4); }
size_t Strlen(const char* text) { return IME::MslStrlen(text); }
char* CopyString(char* destination, const char* text) { return IME::MslStrcpy(destination, text); }
void Throw(const char* type, const std::exception* error) { IME::MslThrow(type, error); }
}  // namespace wostream_callee

namespace wostream_u {
void* NewArray(size_t n) { return IME::MslNewArray(n); }
void* NewInt() { return IME::MslNew(4); }
void Throw(const char* type, const std::exception* error) { IME::MslThrow(type, error); }
void Setstate(MacIosBase* state, uint32_t bits) { MslIosSetstate(state, bits); }
bool Good(const MacIosBase* state) { return wostream_callee::Good(state); }
void* Tie(const MacIosBase* state) { return wostream_callee::Tie(state); }
}  // namespace wostream_u

namespace locale_imp_callee {
uint32_t VecSize(const MslPtrVector* facets) { return v51054::FacetVectorSize(facets); }
// There is no range check; the caller must keep i below VecSize.
void** VecIndex(MslPtrVector* facets, uint32_t i) { return facets->data + i; }
LocaleFacet* FacetDelete(LocaleFacet* facet, int16_t flag) { return v51054::FacetDestroy(facet, flag); }
LocaleNameRecord* CharArrayRemoveRef(LocaleNameRecord* name) { return v51054::CharArrayRemoveRef(name); }
void AllocDestroy(void* allocator, LocaleNameRecord* name) { v51054::CharArrayAllocDestroy(allocator, name); }
void AllocDeallocate(void* allocator, void* block) { v51054::CharArrayAllocDeallocate(allocator, block); }
// Frees the array of pointers, not the facets they point to, so those must be let go beforehand
// through FacetDelete.
void VectorFacetDtor(MslPtrVector* facets, int16_t flag) {
  if (!facets) return;
  IME::MslDelete(facets->data);
  *facets = MslPtrVector{};
  if (flag > 0) IME::MslDelete(facets);
}
void VecDtor(MslPtrVector* facets, int16_t flag) { VectorFacetDtor(facets, flag); }
void Delete(void* p) { IME::MslDelete(p); }
}  // namespace locale_imp_callee

namespace use_facet_callee {
LocaleFacet* FacetDelete(LocaleFacet* facet, int16_t flag) { return v51054::FacetDestroy(facet, flag); }
void* New(size_t n) { return IME::MslNew(n); }
// Builds the facet in storage the caller supplies, setting just the type word and the starting
// reference count.
LocaleFacet* CodecvtWcharCtor(LocaleFacet* facet, uint32_t refCount) {
  facet->type = kCodecvtWcharCharType;
  facet->refCount = refCount;
  return facet;
}
void VecInsert(MslPtrVector* facets, void** position, uint32_t n, void* value) { facets->insert(position, n, value); }
void** VecErase(MslPtrVector* facets, void** first, void** last) { return facets->erase(first, last); }
}  // namespace use_facet_callee

namespace filebuf_wclose_callee {
void Getloc(uint32_t* out, const BasicFilebufWchar* buffer) {
  out[0] = buffer->locale[0];
  out[1] = buffer->locale[1];
  // The copy in out now holds a share of its own, which its owner must release later; a zero
  // second word means there is no count to raise.
  if (out[1]) ++*kvl::ArenaPtr<uint32_t>::At(out[1]);
}
void LocaleImpDtor(LocaleImp* imp, int16_t flag) { LocaleImpDestroy(imp, flag); }
}  // namespace filebuf_wclose_callee

namespace filebuf_char_callee {
void DeleteArray(void* p) { IME::MslDelete(p); }
void LocaleDtor(LocaleRefPtr* ref) { LocaleRefPtrDestroy(ref, -1); }
}  // namespace filebuf_char_callee

