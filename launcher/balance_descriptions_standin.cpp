#include "launcher/balance_descriptions_standin.h"

namespace {

constexpr BalanceDescription kGlobalParkData[] = {
    {0, "GlobalParkData", 0, 0, 0, 0, 0, 0},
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

const BalanceDescriptionTable gGlobalParkDataBalanceDescriptions = {kGlobalParkData, sizeof kGlobalParkData / sizeof kGlobalParkData[0]};
const BalanceDescriptionTable gChallengeBalanceDescriptions = {kChallenge, sizeof kChallenge / sizeof kChallenge[0]};
const BalanceDescriptionTable gCoasterBalanceDescriptions = {kCoaster, sizeof kCoaster / sizeof kCoaster[0]};
const BalanceDescriptionTable gRideBalanceDescriptions = {kRide, sizeof kRide / sizeof kRide[0]};
const BalanceDescriptionTable gAdvisorBalanceDescriptions = {kAdvisor, sizeof kAdvisor / sizeof kAdvisor[0]};
