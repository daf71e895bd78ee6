#include "launcher/balance_descriptions_standin.h"

namespace {

constexpr BalanceDescription kMain[] = {
    {0, "Main", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kGlobalParkData[] = {
    {0, "GlobalParkData", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kHoardings[] = {
    {0, "Hoardings", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kSound[] = {
    {0, "Sound", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kOnline[] = {
    {0, "Online", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kOptions[] = {
    {0, "Options", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kResolution[] = {
    {0, "Resolution", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kChallenge[] = {
    {0, "Challenge", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kCoaster[] = {
    {0, "Coaster", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kRide[] = {
    {0, "Ride", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};
constexpr BalanceDescription kAdvisor[] = {
    {0, "Advisor", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};

}  // namespace

const BalanceDescriptionTable gMainBalanceDescriptions = {kMain, sizeof kMain / sizeof kMain[0]};
const BalanceDescriptionTable gGlobalParkDataBalanceDescriptions = {kGlobalParkData, sizeof kGlobalParkData / sizeof kGlobalParkData[0]};
const BalanceDescriptionTable gHoardingsBalanceDescriptions = {kHoardings, sizeof kHoardings / sizeof kHoardings[0]};
const BalanceDescriptionTable gSoundBalanceDescriptions = {kSound, sizeof kSound / sizeof kSound[0]};
const BalanceDescriptionTable gOnlineBalanceDescriptions = {kOnline, sizeof kOnline / sizeof kOnline[0]};
const BalanceDescriptionTable gOptionsBalanceDescriptions = {kOptions, sizeof kOptions / sizeof kOptions[0]};
const BalanceDescriptionTable gResolutionBalanceDescriptions = {kResolution, sizeof kResolution / sizeof kResolution[0]};
const BalanceDescriptionTable gChallengeBalanceDescriptions = {kChallenge, sizeof kChallenge / sizeof kChallenge[0]};
const BalanceDescriptionTable gCoasterBalanceDescriptions = {kCoaster, sizeof kCoaster / sizeof kCoaster[0]};
const BalanceDescriptionTable gRideBalanceDescriptions = {kRide, sizeof kRide / sizeof kRide[0]};
const BalanceDescriptionTable gAdvisorBalanceDescriptions = {kAdvisor, sizeof kAdvisor / sizeof kAdvisor[0]};
