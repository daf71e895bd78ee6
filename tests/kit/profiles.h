// Player-profile files made by tests: the language's swear lists, a theme's "global.sam", a mesh
// folder's "qickload.txt" and a theme's easy-mode start park "easymode.KVLI".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/save_files.h"

namespace kvl::kit {

// One line per word: each unit complemented and stored big-endian, a big-endian carriage return
// when crlf, then a big-endian line feed. A last line without its line feed: unterminated.
std::string SwearList(const std::vector<std::u16string>& words, bool crlf = false, std::u16string_view unterminated = {});

struct GlobalParkValues {
  int32_t canEarnTickets = 1;
  int32_t canSpendTickets = 1;
  int32_t costToEnter = 0;
  int32_t gateObjectId = 1601;
};
// "Tickets.CanEarnTicketsInTheme", "Tickets.CanSpendTicketsInTheme", "Keys.CostToEnter" and
// "ParkName.GateObjectId".
std::string GlobalSam(const GlobalParkValues& values);

// The names one to a line; a name holding a space is quoted.
std::string QuickloadIndex(const std::vector<std::string>& names);

// A full save holding the stream, as the easy-mode start park of a theme.
std::string EasyModePark(const SaveHead& head, std::string_view stream);

}  // namespace kvl::kit
