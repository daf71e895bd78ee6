// The lobby's park panels: the park search (a player's parks found by owner name), the park list
// (every park of the city chosen on the globe) and the park details panel with its visit and, for
// the park's owner, its withdrawal. Names, descriptions and owners written by other players show
// through the swear filter when the player has it on; the records keep what was received.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/online/online_lists.h"

class InterfaceWindow;
class InterfaceListControl2;

// The 32-bit word each list row keeps for its park. Words are handed out afresh each time a list is
// filled and the old ones dropped, so no word outlives the records it names or names two parks.
class PortParkRows {
 public:
  int32_t Key(const CFSOnlinePark* park);
  // The park of a word, null for a word not handed out since the last Clear.
  const CFSOnlinePark* Park(int32_t key) const;
  void Clear() { parks_.clear(); }
  size_t Size() const { return parks_.size(); }

 private:
  std::unordered_map<int32_t, const CFSOnlinePark*> parks_;
  int32_t next_ = 1;
};

// A text written by another player as this player sees it: through the swear filter when it is on.
std::u16string OnlineShownText(const char16_t* received);

// ---- The park search panel ----
extern InterfaceWindow* gOnlineParkFindPanel;
extern char16_t gFindPanelPlayerName[16];
extern PortParkRows gOnlineParkFindRows;
void CreateOnlineParkFindPanel(void (*close)());
void RemoveOnlineParkFindPanel();
void UpdateParkFindPanelProgress(int32_t percent);
void FindParksPostGetPlayerParksCallbackFn(int32_t status, const void* context, void* records);
void FillOnlineParkFindList(const std::vector<CFSOnlinePark*>& parks);
int32_t OnlineParkFindPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
InterfaceWindow* OnlineParkFindLCFormat(InterfaceListControl2* list);
void OnlineParkFindLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);

inline constexpr int32_t kParkFindPanelId = 57432, kParkFindSearchId = 57433, kParkFindNameId = 57434,
                         kParkFindListId = 57435, kParkFindTitleId = 57436;
inline constexpr int32_t kRowParkFindTitle = 299, kRowNoParks = 307, kRowSearching = 308;
inline constexpr int32_t kAdvisorParkFind = 596;

// ---- The park list panel ----
extern InterfaceWindow* gOnlineParkListPanel;
extern PortParkRows gOnlineParkListRows;
void CreateOnlineParkListPanel(void (*close)());
void RemoveOnlineParkListPanel();
void OnlineParkListPostGetAllParksInCityCallbackFn(int32_t status, const void* context, void* records);
void FillParkList(const std::vector<CFSOnlinePark*>& parks);
int32_t OnlineParkListPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
InterfaceWindow* OnlineParkListLCFormat(InterfaceListControl2* list);
void OnlineParkListLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);

inline constexpr int32_t kParkListPanelId = 84970, kParkListListId = 84971, kParkListTitleId = 84972;
inline constexpr int32_t kRowParkListTitle = 447;
inline constexpr int32_t kAdvisorParkList = 595;

// ---- The park details panel ----
extern InterfaceWindow* gOnlineParkInfoPanel;
// Opens the details of a copy of the park inside the parent (the lobby's window when null); nothing
// when one is open or the park's city or theme is not listed.
void CreateOnlineParkInfoPanel(const CFSOnlinePark& park, InterfaceWindow* parent, void (*close)(),
                               OnlineCallback downloaded, const void* context);
void RemoveOnlineParkInfoPanel();
int32_t OnlineParkInfoPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
void VisitParkPostDownloadCallbackFn(int failed, const void* context);
// The visit's end for the park panels and the chat satellites: a good download leaves the lobby for
// the park in the online game.
void GeneralParkDownloadCompleteCallback(int failed, const void* context);
// The panel's own copy of the park.
const CFSOnlinePark& OnlineParkInfoPanelPark();
// What the panel shows of a park: its lines by window id (only the first in a special city), the
// title, the description, and whether the player may withdraw it (the owner, any letter case).
struct OnlineParkInfoTexts {
  std::vector<std::pair<int32_t, std::u16string>> lines;
  std::u16string title, description;
  bool withdraw = false;
};
OnlineParkInfoTexts OnlineParkInfoTextsOf(const CFSOnlinePark& park);

inline constexpr int32_t kParkInfoPanelId = 940333, kParkInfoVisitId = 940334, kParkInfoUnpublishId = 940335,
                         kParkInfoDescriptionId = 940336, kParkInfoTitleId = 940337, kParkInfoFactsId = 940338;
inline constexpr int32_t kParkInfoValue6Id = 940339, kParkInfoDateId = 940340, kParkInfoFlagId = 940341,
                         kParkInfoSecondOwnerId = 940342, kParkInfoOwnerId = 940343, kParkInfoValue7Id = 940344,
                         kParkInfoThemeId = 940345, kParkInfoRankId = 940346;
inline constexpr int32_t kAdvisorParkInfo = 593;
inline constexpr int32_t kUnranked = 2147483647;
