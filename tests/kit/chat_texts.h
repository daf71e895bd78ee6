// The chat client's texts, written into a kit's English CHAT_COMMANDS table (1008): the command
// words (rows 0 to 23, their second spellings 43 to 66) and the chat messages (86 to 180).
// Test support only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/kit/game_data.h"

namespace kvl::kit {

// The rows as written: "%{n}" marks variable n.
std::map<uint32_t, std::u16string> ChatCommandRows();
void AddChatCommandTexts(GameData& data);

}  // namespace kvl::kit
