/*
 * Three functions with empty bodies: a call returns at once and leaves its output arguments
 * unchanged.
 */
#include "assets/bkw_items.h"

namespace kvl::assets {

void CollectItems(const Levels&, const std::string&, std::vector<Item>&, ItemFolderMap&, Log&) {}

void CollectAddOnItems(const Levels&, const std::string&, std::vector<Item>&, Log&) {}

void ConvertItem(const Item&, const ItemContext&, WorldItemState&, const Writer&, Log&) {}

}  // namespace kvl::assets
