// The runtime library's lists and vectors in their Mac layouts: the list of 32-bit values and the
// argument vector link by arena offsets, the string list and pointer vector by native pointers.
#pragma once

#include <cstdint>

#include "host/arena.h"
#include "host/msl_string.h"

// ---- list of 32-bit values: the header node begins at the list's second word

namespace std_list_uint {

struct Node {
  uint32_t previous;
  uint32_t next;
  uint32_t value;
};

struct List {
  uint32_t count;
  uint32_t last;
  uint32_t first;
};

// An empty list: first and last name the header node. The list must lie in the arena.
void Construct(List* list);
uint32_t HeaderOf(const List* list);
uint32_t* Insert(uint32_t* result, List* list, uint32_t position, uint32_t value);
uint32_t* Erase(uint32_t* result, List* list, uint32_t first, uint32_t last);
void Clear(List* list);
void Splice(List* list, uint32_t position, List* other);
void Merge(List* list, List* other);
void Sort(List* list);
void Remove(List* list, uint32_t value);
void Unique(List* list);
void OperatorDelete(void* p);

}  // namespace std_list_uint

// ---- list of narrow strings

namespace IME {

struct MslStrNode {
  MslStrNode* previous;
  MslStrNode* next;
  MslString value;
};

struct MslStrList {
  uint32_t count;
  MslStrNode* last;
  MslStrNode* first;
};

void MslStrList_construct(MslStrList* list);
MslStrNode* MslStrList_end(MslStrList* list);
MslStrNode* MslStrList_insert(MslStrList* list, MslStrNode* position, const MslString* value);
MslStrNode* MslStrList_erase(MslStrList* list, MslStrNode* first, MslStrNode* last);
MslStrNode* MslStrList_erase1(MslStrList* list, MslStrNode* node);
uint32_t MslStrList_clear(MslStrList* list);
void MslStrList_splice(MslStrList* list, MslStrNode* position, MslStrList* other);
void MslStrList_merge(MslStrList* list, MslStrList* other);
void MslStrList_sort(MslStrList* list);

}  // namespace IME

// ---- vectors

struct MslPtrVector {
  uint32_t capacity;
  uint32_t size;
  void** data;

  void insert(void** position, uint32_t n, void* value);
  void** erase(void** first, void** last);
  void resize(uint32_t n, void* value);
};

// One parsed online argument: 32-bit fields of a narrow and a wide string body, and a word.
struct Argument {
  uint32_t narrow;
  uint32_t wide;
  uint32_t word;
};

struct ArgumentVector {
  uint32_t capacity;
  uint32_t size;
  kvl::ArenaPtr<Argument> data;  // capacity Arguments

  Argument* at(uint32_t i) const;
  void push_back(const Argument* argument);
};

void ArgumentVectorCopy(ArgumentVector* vector, const ArgumentVector* source);

namespace std_vector_callee {
// Fresh bodies of the texts up to their first zero; nothing shared.
void ArgumentCopy(Argument* destination, const Argument* source);
void ArgumentDestroyRange(Argument* first, Argument* last);
}  // namespace std_vector_callee

namespace std_destroy {
void DestroyOne(Argument* argument);
void DestroyRange(Argument* first, Argument* last);
}  // namespace std_destroy

namespace online_callee {
void ArgumentVectorTearDown(ArgumentVector* vector);
}

namespace argdeque_callee {
void VectorCopy(ArgumentVector* vector, const ArgumentVector* source);
}

namespace argument_callee {
void StringInit(MslCharString* s, const char* first, const char* last);
}

namespace v51126 {
void ArgumentDestroy(Argument* argument);
}
