// Runtime-library glue on the studio's types; see the header.
#include "studio/studio_glue.h"

#include <new>

#include "host/arena.h"
#include "host/msl.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnTimeStamp.h"
#include "studio/msl_park_theme_tree.h"

namespace stdexc {
XnTimeStamp* XnTimeStampCtor(XnTimeStamp* at) { return new (at) XnTimeStamp(0); }
}  // namespace stdexc

// ---- ignore-list and buddy files

namespace ignore_callee {

void PathCopy(Path* destination, const Path* source) { new (destination) Path(*source); }
void PathAppendText(Path* path, const char16_t* text) { *path += text; }

void PathAppendString(Path* path, const Path* string) {
  if (reinterpret_cast<const void*>(string) == &KVGlobals::gFolderSeparatorMember)
    *path += KVGlobals::FolderSeparator();
  else
    *path += *string;
}

void PathDtor(Path* path, int16_t flag) {
  if (!path) return;
  path->~Path();
  if (flag <= 0) return;
  const auto address = reinterpret_cast<uintptr_t>(path);
  if (kvl::InArena(path))
    kvl::ArenaFree(path);
  else if (address > 0xFFFFFFFFu)
    ::operator delete(path);
  // A holder below 4 GiB outside the arena came from neither: it is left alone.
}

}  // namespace ignore_callee

namespace staffstate_callee {
const char* GetConstString(const XnITable* table, uint32_t row) { return table->GetConstString(row); }
int32_t ConvertString(const XnIMBToUnicode* converter, char16_t* destination, const char* text, int32_t length) {
  return converter->ConvertString(destination, text, length);
}
}  // namespace staffstate_callee

namespace KVGlobals {
uint32_t gFolderSeparatorMember = 0;
const XnDynamicStringTemplate<char16_t>& FolderSeparator() {
  static const XnDynamicStringTemplate<char16_t> separator(u":");
  return separator;
}
}  // namespace KVGlobals

namespace fontwrapper_callee {
uint32_t GetMBValue(XnIUnicodeToMB* converter, char16_t unit) { return converter->LocateValue(unit); }
}  // namespace fontwrapper_callee

// ---- the park-theme map's value helpers

namespace ParkThemeTreeCallee {
void PairCopy(ParkThemeEntry* destination, const ParkThemeEntry* source) { new (destination) ParkThemeEntry(*source); }
void PairDestroy(ParkThemeEntry* entry) { entry->~ParkThemeEntry(); }
void NodeDeallocate(void* node) { IME::MslDelete(node); }
void BalanceInsert(MslRedBlackTree::node_base* node, MslRedBlackTree::node_base*& root) {
  MslRedBlackTree::balance_insert(node, root);
}
}  // namespace ParkThemeTreeCallee
