// Glue the game code reaches the runtime library through: the error objects' destroy routines,
// the online client's string slots and records, the ignore-list path strings, the 32-bit string
// list helpers and the one-line memory and locale forwarders of the streams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/msl_filebuf.h"
#include "host/msl_list_vector.h"
#include "host/msl_locale.h"
#include "host/msl_string.h"

class CMapLinkBase;
namespace KellsUtilities {
class UString;
class UResourceId;
}  // namespace KellsUtilities
struct OnlineConfigMac;

// ---- error objects as the game keeps them: a type word, then the shared text

namespace IME {
struct MslErrorObject {
  const MslExcType* type;
  MslRefCountedChars text;
};
void MslLogicErrorDtor(MslErrorObject* error, int16_t flag);
void MslOutOfRangeDtor(MslErrorObject* error, int16_t flag);
void MslLengthErrorDtor(MslErrorObject* error, int16_t flag);
}  // namespace IME

using LengthError = IME::MslErrorObject;
void LengthErrorDtor(LengthError* error, int16_t flag);
void* LengthErrorOperatorNew(size_t n);
void LengthErrorOperatorDelete(void* p);
void MslOperatorDelete(void* p);
void LtmsStdExceptionDtor(IME::MslErrorObject* error, int16_t flag);
namespace KVMainExc {
using Exception = IME::MslErrorObject;
void ExceptionDtor(Exception* error, int16_t flag);
}  // namespace KVMainExc

// The shared text ("" when none), and the plain exception's "exception".
const char* LogicErrorWhat(const IME::MslErrorObject* error);
const char* MslExceptionWhat(const IME::MslErrorObject* error);
namespace stdexc {
const char* LogicErrorWhat(const IME::MslErrorObject* error);
const char* ExceptionWhat(const IME::MslErrorObject* error);
}  // namespace stdexc

// Shared error texts freed through the global delete.
void MslStringDtor(IME::MslRefCountedChars* holder, int16_t flag);
void MslRefCountedCharsDtor(IME::MslRefCountedChars* holder, int16_t flag);

// ---- strings in the 32-bit layout and the online records

// A body kept in the 32-bit layout: the text is a 32-bit field too.
struct MslStrBody32 {
  uint32_t length;
  uint32_t capacity;
  uint32_t shareCount;
  kvl::ArenaPtr<char16_t> text;
};

namespace v51126 {
// The field names an MslStrBody32; a positive flag frees the field's holder (the field itself).
void NocaseWStringDestruct(uint32_t* field, int16_t flag);
}

namespace online_config_mac {
void Destroy(OnlineConfigMac* record, int16_t flag);
}

// ---- small destroy routines of the online records (a positive flag frees the object)

namespace stdexc_callee {
void UStringDtor(KellsUtilities::UString* string, int16_t flag);
void OperatorDelete(void* p);
}  // namespace stdexc_callee
namespace stdexc {
void UResourceIdDestruct(KellsUtilities::UResourceId* id, int16_t flag);
void CMapLinkBaseDestruct(CMapLinkBase* link, int16_t flag);
}  // namespace stdexc

// ---- the ignore-list and buddy files' glue

namespace ignore_callee {
// field holds a string slot of the online client (0 for none).
void CharStringAssign(uint32_t* field, const char* text, uint32_t n);
void CharStringAppend(uint32_t* field, const char* text, uint32_t n);
int SwprintfWide(char16_t* buffer, size_t size, const char16_t* format, const char16_t* argument);
void* NewArray(size_t n);
char* StrCpy(char* destination, const char* text);
void RefPtrCtor(IME::MslRefCountedChars* holder, const char* text);
}  // namespace ignore_callee


// ---- lists of narrow strings in the 32-bit layout (node value: the field of a body)

void StringListUnique(std_list_uint::List* list);
// Unlinks [first, last) of a list of string words, releasing each node's string and the node.
void StringListErase(std_list_uint::List* list, uint32_t first, uint32_t last);
namespace v51070 {
void StrListSplice(std_list_uint::List* list, uint32_t position, std_list_uint::List* other);
}

// ---- stream and locale forwarders

namespace wostream_callee {
void* NewBytes(size_t n);
void* NewInt();
size_t Strlen(const char* text);
char* CopyString(char* destination, const char* text);
void Throw(const char* type, const std::exception* error);
}  // namespace wostream_callee
namespace wostream_u {
void* NewArray(size_t n);
void* NewInt();
void Throw(const char* type, const std::exception* error);
void Setstate(MacIosBase* state, uint32_t bits);
bool Good(const MacIosBase* state);
void* Tie(const MacIosBase* state);
}  // namespace wostream_u

namespace locale_imp_callee {
uint32_t VecSize(const MslPtrVector* facets);
void** VecIndex(MslPtrVector* facets, uint32_t i);
LocaleFacet* FacetDelete(LocaleFacet* facet, int16_t flag);
LocaleNameRecord* CharArrayRemoveRef(LocaleNameRecord* name);
void AllocDestroy(void* allocator, LocaleNameRecord* name);
void AllocDeallocate(void* allocator, void* block);
// Frees the facet elements; a positive flag also frees the implementation (the list heads it).
void VectorFacetDtor(MslPtrVector* facets, int16_t flag);
void VecDtor(MslPtrVector* facets, int16_t flag);
void Delete(void* p);
}  // namespace locale_imp_callee

namespace use_facet_callee {
LocaleFacet* FacetDelete(LocaleFacet* facet, int16_t flag);
void* New(size_t n);
LocaleFacet* CodecvtWcharCtor(LocaleFacet* facet, uint32_t refCount);
void VecInsert(MslPtrVector* facets, void** position, uint32_t n, void* value);
void** VecErase(MslPtrVector* facets, void** first, void** last);
}  // namespace use_facet_callee

namespace filebuf_wclose_callee {
// Copies the buffer's two locale words; a nonzero second word names a count raised by one.
void Getloc(uint32_t* out, const BasicFilebufWchar* buffer);
void LocaleImpDtor(LocaleImp* imp, int16_t flag);
}  // namespace filebuf_wclose_callee

namespace filebuf_char_callee {
void DeleteArray(void* p);
void LocaleDtor(LocaleRefPtr* ref);
}  // namespace filebuf_char_callee
