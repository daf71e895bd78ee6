// The interface's map from park-theme names (studio narrow strings) to global park data, in the
// runtime library's native tree layout.
#pragma once

#include <new>

#include "host/msl_tree.h"
#include "studio/XnDynamicStringTemplate.h"

struct CFSGlobalParkData;

// Copying an entry copies the key through its own constructor but only the pointer to the park
// data. Destroying an entry leaves that data alone.
struct ParkThemeEntry {
  XnDynamicStringTemplate<char> key;
  CFSGlobalParkData* data;
};

namespace msl_tree {
struct ParkThemeTraits {
  using Links = NativeLinks;
  using Value = ParkThemeEntry;
  using Key = XnDynamicStringTemplate<char>;
  static constexpr uint32_t kMacNodeSize = 64;
  static constexpr bool kLeftmost = true;
  static constexpr bool kClearEmptyIsNoop = true;
  // The casts make the string base class's operator< decide the order of the map.
  static bool Less(const Key& a, const Key& b) {
    return static_cast<const XnStringBase<char>&>(a) < static_cast<const XnStringBase<char>&>(b);
  }
  static const Key& KeyOf(const Value& v) { return v.key; }
  // Builds the value in raw node memory; Destroy ends it without freeing that memory.
  static void Construct(Value* at, const Value& v) { new (at) Value(v); }
  static void Destroy(Value* v) { v->~Value(); }
};
}  // namespace msl_tree

using ParkThemeTree = MslTree<MslMapTreeHeader, msl_tree::ParkThemeTraits>;

namespace ParkThemeTreeCallee {
void PairCopy(ParkThemeEntry* destination, const ParkThemeEntry* source);
void PairDestroy(ParkThemeEntry* entry);
void NodeDeallocate(void* node);
// The root is passed by reference because rebalancing after an insertion can put another node at
// the top.
void BalanceInsert(MslRedBlackTree::node_base* node, MslRedBlackTree::node_base*& root);
}  // namespace ParkThemeTreeCallee
