// The Mac runtime library's strings in their Mac layout: one shared, copy-on-write body for
// narrow, wide and case-blind strings, bodies and texts in the arena, and the error objects the
// operations log instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

namespace IME {

inline constexpr uint32_t kMslNpos = 0xFFFFFFFFu;

// Share count 0 marks a body whose text was handed out for writing: it is copied, never shared.
struct MslStrBody {
  uint32_t length;
  uint32_t capacity;
  uint32_t shareCount;
  void* text;  // capacity + 1 units, zero after the last character
};

// The error text shared between copies of an error object.
struct MslRefCountedChars {
  char* text;
  uint32_t* count;
};
void MslRefCountedCharsCtor(MslRefCountedChars* holder, const char* text);
void MslRefCountedCharsDtor25e0(MslRefCountedChars* holder, int16_t flag);

// The four type records of the runtime's exceptions.
struct MslExcType {
  const char* name;
};
extern const MslExcType gMslExcVtblC;  // exception
extern const MslExcType gMslExcVtblB;  // logic_error
extern const MslExcType gMslExcVtblA;  // out_of_range
extern const MslExcType gMslLengthErrorVtbl;

inline constexpr const char kMslLengthErrorType[] = "!std::exception!!std::logic_error!!std::length_error!!";
inline constexpr const char kMslOutOfRangeType[] = "!std::exception!!std::logic_error!!std::out_of_range!!";

// A type word and the shared text; what() is the text, or "exception" for the plain type.
class MslExceptionObject : public std::exception {
 public:
  MslExceptionObject(const MslExcType* type, const char* message);
  ~MslExceptionObject() override;
  MslExceptionObject(const MslExceptionObject&) = delete;
  MslExceptionObject& operator=(const MslExceptionObject&) = delete;
  const char* what() const noexcept override;
  const MslExcType* type() const { return type_; }

 private:
  const MslExcType* type_;
  MslRefCountedChars text_;
};

// Builds the error object, logs it through MslThrow and returns: nothing is thrown.
void ThrowMsg(const char* typeText, const char* message, const MslExcType* type);
inline void ThrowLengthError(const char* message) { ThrowMsg(kMslLengthErrorType, message, &gMslLengthErrorVtbl); }
inline void ThrowOutOfRange(const char* message) { ThrowMsg(kMslOutOfRangeType, message, &gMslExcVtblA); }

// Releases a body: freed when its count is 0 or 1, else one share less. Null is ignored.
void MslStrBodyRelease(MslStrBody* body);

struct MslWideString {
  MslStrBody* body;
};

}  // namespace IME

struct MslCharString {
  IME::MslStrBody* body;
};

namespace IME {
struct MslString {
  MslCharString s;
};
}  // namespace IME

struct nocase_string {
  IME::MslStrBody* body;
};

namespace msl_char_string {
void constructEmpty(MslCharString* s);
void init(MslCharString* s, const char* first, const char* last);
void init(MslCharString* s, uint32_t n, char c);
void constructFromCStr(MslCharString* s, const char* text);
void construct(MslCharString* s, const MslCharString* source, uint32_t pos, uint32_t n);
void destroy(MslCharString* s, int16_t flag);
void change_size(MslCharString* s, uint32_t n, bool keep);
void resize(MslCharString* s, uint32_t n, char c);
void assignFill(MslCharString* s, uint32_t n, char c);
void assignChars(MslCharString* s, const char* text, uint32_t n);
void appendChars(MslCharString* s, const char* text, uint32_t n);
void append(MslCharString* s, uint32_t n, char c);
void assign(MslCharString* s, const MslCharString* source, uint32_t pos, uint32_t n);
void replace(MslCharString* s, uint32_t pos, uint32_t n1, uint32_t n2, char c);
int compare(const MslCharString* s, uint32_t pos, uint32_t n1, const char* text, uint32_t n2);
}  // namespace msl_char_string

// Makes the body private and unshareable, then answers character i (not bounds-checked).
char* MslCharStringIndex(MslCharString* s, uint32_t i);

namespace msl_string_callee {
void* Memcpy(void* dst, const void* src, size_t n);
void* Memset(void* dst, int c, size_t n);
}  // namespace msl_string_callee

namespace IME {
void MslString_construct(MslString* s, const MslString* source, uint32_t pos, uint32_t n);
bool MslString_less(const MslString* a, const MslString* b);

void MslWideString_ctorEmpty(MslWideString* s);
void MslWideString_init(MslWideString* s, const char16_t* first, const char16_t* last);
void MslWideString_ctor(MslWideString* s, const char16_t* text, uint32_t n);
void MslWideString_ctorCStr(MslWideString* s, const char16_t* text);
void MslWideString_construct(MslWideString* s, const MslWideString* source, uint32_t pos, uint32_t n);
void MslWideString_destroy(MslWideString* s);
void MslWideString_changeSize(MslWideString* s, uint32_t n, bool keep);
void MslWideString_assign(MslWideString* s, const MslWideString* source, uint32_t pos, uint32_t n);
void MslWideString_replace(MslWideString* s, uint32_t pos, uint32_t n1, uint32_t n2, char16_t c);
void MslWideString_substr(MslWideString* result, const MslWideString* source, uint32_t pos, uint32_t n);
int MslWideString_compare(const MslWideString* s, uint32_t pos, uint32_t n1, const char16_t* text, uint32_t n2);
char16_t* MslWideString_index(MslWideString* s, uint32_t i);
char16_t* MslWideString_begin(MslWideString* s);
}  // namespace IME

namespace wstring_less_callee {
bool Lt(const IME::MslWideString* a, const IME::MslWideString* b);
uint32_t Size(const IME::MslWideString* s);
const char16_t* Begin(const IME::MslWideString* s);
}  // namespace wstring_less_callee

char16_t* wmemcpy(char16_t* dst, const char16_t* src, size_t n);

// Case-blind order of two runs of units: -1, 0 or 1, the shorter run first when one is a prefix.
int MslNocaseOrder(const char16_t* a, uint32_t na, const char16_t* b, uint32_t nb);

namespace online_callee {
void NocaseWStringInit(nocase_string* s, const char16_t* first, const char16_t* last);
void NocaseWStringCopy(nocase_string* s, const nocase_string* source, uint32_t pos, uint32_t n);
int NocaseWStringCompare(const nocase_string* s, uint32_t pos, uint32_t n1, const char16_t* text, uint32_t n2);
}  // namespace online_callee

namespace nocase_callee {
void StringCopy(nocase_string* s, const nocase_string* source);
}

bool NocaseWStringLess(const nocase_string* a, const nocase_string* b);

namespace online_lt {
uint32_t NocaseWStringSize(const nocase_string* s);
const char16_t* NocaseWStringBegin(const nocase_string* s);
}  // namespace online_lt

// Online UTF-16 text: a heap body, and every live object registered in one set.
class LCString {
 public:
  explicit LCString(const char16_t* text);
  void assign(const char16_t* text, uint32_t n);
  IME::MslStrBody* body = nullptr;
};

namespace online_callee {
// Releases a registered LCString's body and clears it; a positive flag also unregisters and frees
// the object. Any other handle is taken as an online string slot field and released there.
void WStringDtor(LCString* handle, int16_t flag);
bool IsLiveLCString(const LCString* handle);
}  // namespace online_callee

namespace stdexc_callee {
void StringDtor(MslCharString* handle, int16_t flag);
}

// String members of records kept in the 32-bit layout: the arena offset of a body, 0 for none.
namespace v51070 {
bool WStringEq(const uint32_t* a, const uint32_t* b);
bool NocaseWStringEq(const uint32_t* a, const uint32_t* b);
}  // namespace v51070

namespace IME {
IME::MslStrBody* MslStrBodyAt(uint32_t field);
uint32_t MslStrFieldOf(const IME::MslStrBody* body);
}  // namespace IME
