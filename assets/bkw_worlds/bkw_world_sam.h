// A converted world's settings files as whole texts: the game's table for a ".sam" file name, the
// sibling world's own files passed through the statement filter, lines picked out by their keys, and
// the umbrella shops' file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/bkw_worlds/bkw_items.h"

namespace kvl::assets {

// The table registered for name, fetched once per conversion; raises the conversion error when the
// game has none for it. The reference stays valid while the cache lives.
const std::vector<SamRow>& TableFor(const std::string& name, SamTableCache& cache);

// The world's own file ("Standard.sam" of "arabian") filtered through table with options; what the
// filter left out goes to the log. Raises the conversion error when the file is missing, unreadable
// or refused.
std::string FilterWorldSam(const Levels& levels, const std::string& world, const std::string& fileName,
                           const std::vector<SamRow>& table, const BkwSamOptions& options, Log& log);

// The lines of text whose content (after leading blanks and tabs) begins with one of keys, each with
// a line feed; counter grows by the number taken.
std::string SamLinesStarting(const std::string& text, const std::vector<std::string>& keys, int32_t& counter);

// The text of "BkwUmbrellas.sam": the shops, then the copy's umbrella values from its "standard.sam".
std::string BkwUmbrellasSam(const Levels& levels, const std::vector<UmbrellaShop>& shops, Log& log);

// An item key as it may stand in a comment or a report line: every byte below 32 and 127 shown as
// '?', so that no name can end the line it stands in.
std::string BkwCommentSafe(const std::string& key);

}  // namespace kvl::assets
