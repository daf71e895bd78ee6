/*
 * Holds the chat client's English texts as one map from row to text and writes that map into table
 * 1008. ChatCommandRows is the single source: it lists the words and messages, then fills the
 * remaining message rows, and AddChatCommandTexts passes the result to the kit's data. A test can
 * therefore compare against the same map the data was filled from.
 */
#include "tests/kit/chat_texts.h"

namespace kvl::kit {

std::map<uint32_t, std::u16string> ChatCommandRows() {
  // A second spelling stands exactly 43 rows after its command, as "emote" at 5 and "me" at 48, so
  // a new command needs both places. Rows 24 to 42 and 67 to 85 are not in the map. The number in
  // %{n} names a variable and not its order in the sentence: row 152 uses 0, 4 and 5, and row 160
  // only 1, so renumbering them would pick other variables.
  std::map<uint32_t, std::u16string> rows = {
      // The command words, then their second spellings (row + 43).
      {0, u"say"}, {1, u"tell"}, {2, u"reply"}, {3, u"again"}, {4, u"shout"}, {5, u"emote"}, {6, u"emotetell"},
      {7, u"emoteshout"}, {8, u"who"}, {9, u"help"}, {10, u"range"}, {11, u"quit"}, {12, u"earmuffs"},
      {13, u"ignore"}, {14, u"blackmark"}, {15, u"buddy"}, {16, u"friend"}, {17, u"info"}, {18, u"page"},
      {19, u"locate"}, {20, u"away"}, {21, u"goto"}, {22, u"vote"}, {23, u"filter"},
      {43, u"talk"}, {44, u"whisper"}, {45, u"answer"}, {46, u"retell"}, {47, u"yell"}, {48, u"me"},
      {49, u"metell"}, {50, u"meyell"}, {51, u"players"}, {52, u"commands"}, {53, u"hearing"}, {54, u"leave"},
      {55, u"muffs"}, {56, u"block"}, {57, u"mark"}, {58, u"pal"}, {59, u"mate"}, {60, u"about"},
      {61, u"beep"}, {62, u"find"}, {63, u"afk"}, {64, u"join"}, {65, u"rate"}, {66, u"clean"},
      // The messages.
      {86, u"Tell whom? You last told %{0}."},
      {87, u"Reply with what? %{0} told you last."},
      {88, u"%{0} says: %{1}"},
      {89, u"%{0} tells you: %{1}"},
      {90, u"You tell %{0}: %{1}"},
      {91, u"To %{0}: %{1}"},
      {92, u"%{0} shouts: %{1}"},
      {93, u"%{0} %{1}"},
      {94, u"%{0} is not in the chat."},
      {95, u"You cannot shout while your earmuffs are on."},
      {96, u"Earmuffs on."},
      {97, u"Earmuffs off."},
      {98, u"You ignore %{0}."},
      {99, u"You listen to %{0} again."},
      {100, u"%{0} is paging you."},
      {102, u"%{0} is away."},
      {103, u"%{0} cannot be found."},
      {104, u"The server could not do that."},
      {105, u"Black mark whom?"},
      {106, u"%{0} is now your buddy."},
      {108, u"%{0} is no longer your buddy."},
      {110, u"%{0} has earmuffs on."},
      {111, u"Your buddy %{0} is in this park."},
      {112, u"Your buddy %{0} is online."},
      {113, u"Your buddy %{0} went offline."},
      {114, u"Give a name."},
      {115, u"%{0} got your page."},
      {116, u"%{0} gave you a black mark."},
      {121, u"You are marked away."},
      {122, u"You are back."},
      {123, u"is away from the keyboard."},
      {124, u"is back at the keyboard."},
      {125, u"%{0} is in another park."},
      {127, u"%{0} is in another park. Go there?"},
      {128, u"Thank you for your vote."},
      {129, u"Your vote could not be counted."},
      {130, u"You are not logged in to vote."},
      {131, u"You voted for this park today."},
      {132, u"The swear filter is on."},
      {133, u"The swear filter is off."},
      {152, u"%{0} is in %{4} in %{5}."},
      {154, u"No such command."},
      {155, u"You cannot be your own buddy."},
      {156, u"You are already where you are."},
      {157, u"The trip to the other park failed."},
      {160, u"Welcome to %{1}."},
      {161, u"Say what?"},
      {162, u"The chat server did not understand the request."},
      {163, u"The chat server is out of memory."},
      {165, u"You are already in the chat."},
      {168, u"The park is full."},
      {170, u"The chat server refused the request."},
      {174, u"The chat server did not accept your login."},
      {175, u"You have too many black marks to chat."},
      {176, u"You cannot black mark yourself."},
      {177, u"You cannot ignore yourself."},
      {178, u"Nobody has told you anything yet."},
      {179, u"You have not told anybody anything yet."},
      {180, u"You have voted for this park already."},
  };
  // Rows of the message range no code shows still read as a text of their own.
  for (uint32_t row = 86; row <= 180; ++row) rows.try_emplace(row, u"Chat notice " + std::u16string(1, u'0' + row % 10));
  // Rows already listed keep their text, as try_emplace adds only absent ones; row 101 is absent
  // and gets "Chat notice 1", from the last digit of its number. The map now has 24 + 24 + 95 =
  // 143 rows.
  return rows;
}

// Goes through the rows in rising order, the map's own, and names no table row outside the map.
void AddChatCommandTexts(GameData& data) {
  for (const auto& [row, text] : ChatCommandRows()) data.Text(1008, row, text);
}

}  // namespace kvl::kit
