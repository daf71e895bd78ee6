// Two small pieces of the online globes: the city info overlay, a corner box naming the city under
// the pointer and its park count, and the publish panel, the dialog that names and describes the
// player's park and asks for its upload into the city chosen on the publish globe.
#pragma once

#include <cstdint>

class InterfaceWindow;
struct CFSOnlineCity;

// ---- City info overlay ----
extern InterfaceWindow* gCityInfoOverlay;
void CreateOnlineCityInfoOverlay();
// The city under the pointer, or null for none; the same city again changes nothing.
void UpdateOnlineCityInfoOverlay(const CFSOnlineCity* city);
void ShowOnlineCityInfoOverlay();
void HideOnlineCityInfoOverlay();
void RemoveOnlineCityInfoOverlay();
int32_t CityInfoOverlayMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
// The number of the city the overlay shows, -1 for none.
int32_t CityInfoOverlayCityId();

inline constexpr int32_t kCityInfoOverlayId = 93200, kCityInfoNameId = 93201, kCityInfoCountId = 93202;
inline constexpr int32_t kRowCityParkCount = 462;

// ---- Publish panel ----
extern InterfaceWindow* gPublishParkPanel;
extern char16_t gPublishParkName[16];
extern char16_t gPublishParkDescription[127];
void CreatePublishParkPanel();
void RemovePublishParkPanel();
int32_t PublishPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
// The upload's completion: the publish globe steps back whatever the status.
void PostRequestUploadCallbackFunction(int failed, const void* context);

inline constexpr int32_t kPublishPanelId = 4578, kPublishDescriptionId = 4579, kPublishNameId = 4580,
                         kPublishTitleId = 4581;
inline constexpr int32_t kRowPublishTitle = 218, kRowPublishDescription = 220;
inline constexpr int32_t kAdvisorPublishPanel = 592;
