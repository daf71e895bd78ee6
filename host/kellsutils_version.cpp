// The utility library's version record: the game asks only for its own default version resource.
#include "host/kells_core.h"

namespace KellsUtilities {

const UResourceId UVersion::kDefaultVersionResource("vers", 1);

UVersion::UVersion(uint16_t major, uint8_t minor, uint8_t revision, uint16_t nonRelease)
    : mMajor(major), mMinor(minor), mRevision(revision), mStage(0x80), mNonRelease(nonRelease), mRegion(0) {}

void UVersion::LoadFromResource(const UResourceId& id) {
  if (!(id == kDefaultVersionResource)) return;
  mMajor = 2;
  mShortText = UString("2.04b3");
  mLongText = UString();
}

}  // namespace KellsUtilities
