/*
 * Holds a fixed table of English lobby texts and copies it row by row into a GameData, so a test
 * can compare what a panel shows with the same table.
 */
#include "tests/kit/lobby_texts.h"

namespace kvl::kit {

std::map<uint32_t, std::u16string> OnlineLobbyTextRows() {
  // Several rows share their words, such as "Theme" in 272, 295 and 301, so the text alone does
  // not tell which row was used. A row number listed twice would keep just one of its texts.
  return {
      {218, u"Publish your park"},  {219, u"Park name"},          {220, u"Tell visitors about your park"},
      {272, u"Theme"},              {273, u"Rank"},               {274, u"City"},
      {275, u"Owner"},              {276, u"Built with"},         {277, u"Published"},
      {278, u"Park number"},        {279, u"Visits"},             {280, u"Votes"},
      {281, u"Rides"},              {282, u"Size"},               {283, u"Visitors allowed"},
      {284, u"Nobody"},             {294, u"Park"},               {295, u"Theme"},
      {296, u"Rank"},               {297, u"Visits"},             {298, u"Votes"},
      {299, u"Find a park"},        {300, u"Park"},               {301, u"Theme"},
      {302, u"City"},               {303, u"Rank"},               {304, u"Visits"},
      {305, u"Votes"},              {306, u"Owner"},              {307, u"No parks found"},
      {308, u"Searching"},          {332, u"No"},                 {333, u"Yes"},
      {447, u"The parks of %{15}"}, {448, u"%{16}/%{17}/%{18}"}, {462, u"%{27} parks"},
  };
}

void AddOnlineLobbyTexts(GameData& data) {
  for (const auto& [row, text] : OnlineLobbyTextRows()) data.Text(1006, row, text);
}

}  // namespace kvl::kit
