/*
 * Cuts a wildcard mask into a list of pieces and matches names by walking that list with a cursor
 * into the name. SetMask must run before matching, since an empty list matches everything.
 * Matching changes neither the list nor the name, so one mask serves many calls.
 */
#include "studio/XnStringMatch.h"

#include <cstring>

namespace {

bool IsWildcard(char c) { return c == '*' || c == '?'; }

}  // namespace

int32_t XnStringMatch::SetMask(const char* mask) {
  RemoveAll();
  if (!mask || !*mask) return 0;
  const XnDynamicStringTemplate<char> copy(mask);
  const char* m = copy.m_text;
  size_t i = 0;
  if (!IsWildcard(m[0])) {
    while (m[i] && !IsWildcard(m[i])) ++i;
    XnDynamicStringTemplate<char> literal(XnStringBase<char>(m, static_cast<uint32_t>(i)));
    AddTail(literal);
    if (!m[i]) return 0;
  }
  // The mask's first wildcard never swallows what follows it.
  XnDynamicStringTemplate<char> piece(m[i++]);
  // A wildcard closes the piece before it: "ab*c?d" gives "ab", "*c" and "?d".
  for (; m[i]; ++i) {
    if (!IsWildcard(m[i])) {
      piece += m[i];
      continue;
    }
    AddTail(piece);
    piece = m[i];
    // Wildcards straight after this star are dropped, so "a?*?b" gives "a", "?" and "*b".
    if (m[i] == '*')
      while (IsWildcard(m[i + 1])) ++i;
  }
  AddTail(piece);
  return 0;
}

bool XnStringMatch::MatchString(const char* name) const { return MatchSubString(name, GetHeadPosition()); }

bool XnStringMatch::MatchSubString(const char* name, void* position) const {
  if (!position) return true;
  const char* cursor = name;
  bool star = false;
  while (position) {
    const XnDynamicStringTemplate<char>& piece = GetNext(position);
    const char* text = piece.m_text;
    const size_t n = piece.Length();
    star = text[0] == '*';
    if (star) {
      // A lone star searches for empty text, which is found at the cursor and uses up nothing.
      const char* hit = std::strstr(cursor, text + 1);
      if (!hit) return false;
      cursor = hit + (n - 1);
    } else if (text[0] == '?') {
      // The end test comes first, so that cursor + 1 stays within the name.
      if (*cursor == 0 || std::strncmp(cursor + 1, text + 1, n - 1) != 0) return false;
      cursor += n;
    } else {
      if (std::strncmp(cursor, text, n) != 0) return false;
      cursor += n;
    }
  }
  // After a final star piece leftover text is accepted; after any other piece the name must be
  // used up.
  return star || *cursor == 0;
}
