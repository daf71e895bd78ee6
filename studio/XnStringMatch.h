// Wildcard masks with '*' and '?': cut into pieces once, then matched against many names.
#pragma once

#include <cstdint>

#include "studio/XnDynamicStringTemplate.h"
#include "studio/XnTList.h"

class XnCharStringList : public XnTList<XnDynamicStringTemplate<char>, XnDynamicStringTemplate<char>&> {
 public:
  ~XnCharStringList() override = default;
};

// The pieces in mask order: an optional literal first, then pieces that each start with their
// wildcard and carry the literal text up to the next one.
class XnStringMatch : public XnCharStringList {
 public:
  ~XnStringMatch() override = default;

  // A null mask is the empty mask, which matches everything. Always 0.
  int32_t SetMask(const char* mask);
  bool MatchString(const char* name) const;
  // Matches with the pieces from the list position to the end. A '*' piece tries only the first
  // occurrence of its text: there is no backtracking.
  bool MatchSubString(const char* name, void* position) const;
};
