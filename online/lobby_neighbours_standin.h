// Until the content kit's lobby runs pick by script: going on from a lobby with nothing to choose.
// Each records what it is asked, by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lobby_standin {
// Every call made, as "Name" or "Name a".
std::vector<std::string>& Calls();
int CallsOf(const char* name);
}  // namespace lobby_standin


// ---- Going on without a choice ----
// Until the content kit's lobby runs pick a player and a theme island by script: a lobby with no
// theme island and no saved player offers nothing to choose, so at its first frame the login panel
// closes and the lobby goes on to the current theme, as the game did before it had a lobby.
inline constexpr int32_t kLobbyGoOnStandinId = 783500;
void LobbyGoOnWithoutChoice();
