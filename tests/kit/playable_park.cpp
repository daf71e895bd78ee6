#include "tests/kit/playable_park.h"

#include <string>
#include <vector>

#include "tests/kit/advisor_files.h"
#include "tests/kit/kart_looks.h"
#include "tests/kit/level_ground.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/lobby_texts.h"
#include "tests/kit/map_files.h"
#include "tests/kit/map_pictures.h"
#include "tests/kit/park_harness.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/pictures.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/profiles.h"
#include "tests/kit/staff_sam.h"
#include "tests/kit/text_fonts.h"
#include "tests/kit/ui_meshes.h"
#include "tests/kit/visitor_sam.h"
#include "tests/kit/visitor_sprites.h"

namespace kvl::kit {

GameData PlayablePark() {
  GameData data = Minimal();
  // The lobby: the globe with the jungle island, which Return on the islands screen picks.
  ThemeDescriptor jungle;
  jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
  AddLobby(data, StandardLobby(), {{"jungle", jungle}});
  // The words of the lobby's online panels, which a player reaches from its menu.
  AddOnlineLobbyTexts(data);
  data.Put("data:levels:jungle:global.sam", GlobalSam(GlobalParkValues{}));
  // The gate area where the park screen's camera starts: the gates on row 17 facing the park,
  // the road with its bus stop and crossing behind them.
  MapBalance::Standard().Write(data.Sam("data:levels:jungle:Standard.sam"));
  // What visitors think of prices and rides, and how they come: a bus a little after the start,
  // then one every 80 turns with (attraction points + 100) x 1.2 / 10 people, fewer in the rain;
  // and the weather's seasons and effects.
  ArrivalValues arrival;
  arrival.pointsPerVisitor = 10;
  VisitorBalanceSam(data.Sam("data:levels:jungle:Standard.sam"), DefaultPeepTypes(), arrival);
  // The golden tickets the park's figures win.
  GoldenTicketSam(data.Sam("data:levels:jungle:Standard.sam"), kPlayableTicketGoals);
  // Hired staff are paid their wages at each month's end.
  StaffWagesSam(data.Sam("data:levels:jungle:Standard.sam"));
  // Winter is wet: the first month's weather stays well below the quality where rain starts.
  WeatherBalance weather;
  weather.seasons[0] = {20, 10, 0};
  WeatherSam(data.Sam("data:levels:jungle:Standard.sam"), weather);
  // The road the visitors walk from the bus stop to the gates, off the buildable land; the ground
  // textures of laid paths and queues.
  AddKitRoadside(data);
  AddKitPathTextures(data);
  // The visitors', the handymen's and the entertainers' sprites.
  AddVisitorSprites(data);
  AddHandymanSprites(data);
  AddEntertainerSprites(data);
  // The park screen: its cursors, interface models and readable fonts.
  AddParkScreenCursors(data);
  AddParkScreenMeshes(data);
  AddTextFonts(data);
  // The weather's pictures and the dynamic meshes' textures (water, paint, the gates' flags).
  for (const auto& [path, bytes] : WeatherPictures()) data.Put(path, bytes);
  for (const auto& [path, bytes] : DynamicTextures()) data.Put(path, bytes);
  // The advisor, the global one and the theme's own, with its balance file.
  AdvisorSam(data.Sam("data:advisor:advisor.sam"));
  const std::vector<uint32_t> frames(20, 30);
  for (const auto& [name, bytes] : AdvisorModelFiles("Advisor", frames)) data.Put("data:Global:Advisor:" + name, bytes);
  for (const auto& [name, bytes] : AdvisorModelFiles("Advisor_jun", frames))
    data.Put("data:levels:jungle:Advisor:" + name, bytes);
  // The advisor's voice, in the global speech category and the theme's own.
  AddAdvisorSpeech(data);
  // The handymen's names, which the hire panel and the staff list show.
  for (uint32_t row = 0; row < 32; ++row) {
    const std::string name = "Handyman " + std::to_string(row + 1);
    data.Text(1011, row, std::u16string(name.begin(), name.end()));
  }
  // The interface texts the park screen shows: the date, the ride panel's labels, figures and dial
  // titles (%{n} is a value tag); the states it names are the kit's words.
  const std::pair<uint32_t, const char16_t*> interfaceRows[] = {
      {17, u"Customers"}, {18, u"Age"}, {19, u"Excitement"}, {20, u"Reliability"}, {21, u"Condition"},
      {22, u"Life left"}, {23, u"Resale value"}, {426, u"Speed %{5}"},
      {427, u"Riders %{6}"}, {428, u"%{7} lap"}, {429, u"%{7} laps"}, {433, u"%{8}"},
      {448, u"%{16}/%{17}/%{18}"}};
  for (const auto& [row, text] : interfaceRows) data.Text(1006, row, text);
  // The attractions, and the fence a closed or broken one raises, in the theme's fence textures.
  AddParkTheme(data);
  for (const auto& [path, bytes] : HoardingTextures("data:levels:jungle")) data.Put(path, bytes);
  // The park map (Space): the theme's overview picture and the map's marker pictures.
  AddParkMapPictures(data, "data:levels:jungle", kPlayableMapColour);
  // The kart track's pieces and the karts, drawn in colours of their own.
  AddKartLooks(data);
  return data;
}

std::filesystem::path PlayablePlayerFolder(const std::filesystem::path& dataFolder, Edition edition) {
  PlayerProfile player;  // slot 1, "Kit": the folder kPlayablePlayer
  return WritePlayerProfile(UsersFolder(dataFolder, edition), player);
}

}  // namespace kvl::kit
