// Which status panel shows an attraction: by its ride type's category in the ride database.
#include "game/economy/object.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffRoomStatus.h"
#include "game/rides/ride_db.h"

void UIMain_GotoStatusPanelForObject(CObject* object) {
  const RideInfo* info = gRideDatabase.GetRideInfo(object->mId);
  // A type the database does not hold (the world's own until it reads the database) shows as a ride.
  const int32_t category = UIMain_TypeCategory(info);
  const int32_t kind = info ? info->mBalance.Int("AddOn", "UpgradeType") : 0;
  const int32_t upgrades = info ? info->mBalance.Int("AddOn", "UpgradesId") : 0;
  // Categories 0 to 3 each pick a family of panels; another value, such as the 4 of a fixed item,
  // opens nothing.
  switch (category) {
    case 0:
      // Upgrade kind 2 is tested first, so such an object gets the upgrade panel even when it has
      // a parent. Other objects with a parent open the parent's ride panel, provided the parent is
      // still found and is an object. A type with a non-zero UpgradesId but no parent opens no
      // panel.
      if (kind == 2) {
        CreateUpgradeStatusPanel(object);
      } else if (object->mUpgradeParent) {
        if (CThing* parent = GetThing(object->mUpgradeParent); parent && parent->GetModel() == CThing::MODEL_OBJECT)
          CreateRideStatusPanel(static_cast<CObject*>(parent));
      } else if (upgrades == 0) {
        CreateRideStatusPanel(object);
      }
      break;
    case 1: CreateShopStatusPanel(object); break;
    case 2: CreateShowStatusPanel(object); break;
    case 3:
      // Bit 0x1 wins over 0x2 when both are set.
      if (object->mFlags & 0x1)
        CreateToiletStatusPanel(object);
      else if (object->mFlags & 0x2)
        CreateStaffRoomStatusPanel(object);
      else
        CreateFeatureStatusPanel(object);
      break;
    default: break;
  }
}

int32_t UIMain_TypeCategory(const RideInfo* info) {
  constexpr int32_t kFixedItems = 4;
  if (!info) return 0;
  // The fixed-item value is returned before the balance data is read, so Research/Category has no
  // say for those types.
  return info->mUIType == kFixedItems ? kFixedItems : info->mBalance.Int("Research", "Category");
}

int32_t UIMain_ObjectCategory(const CObject* object) { return UIMain_TypeCategory(gRideDatabase.GetRideInfo(object->mId)); }

int32_t UIMain_ObjectUpgradeKind(const CObject* object) {
  const RideInfo* info = gRideDatabase.GetRideInfo(object->mId);
  return info ? info->mBalance.Int("AddOn", "UpgradeType") : 0;
}
