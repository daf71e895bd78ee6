/*
 * Provides a fixed array of rows together with its length, which is computed from the array so
 * that added rows are counted too.
 */
#include "launcher/balance_descriptions_standin.h"

namespace {

constexpr BalanceDescription kAdvisor[] = {
    {0, "Advisor", 0, 0, 0, 0, 0, 0},
    {4, "Value", 0, 100, 0, 0, 0, 0},
    {1, "", 0, 0, 0, 0, 0, 0},
    {12, "", 0, 0, 0, 0, 0, 0},
};

}  // namespace

const BalanceDescriptionTable gAdvisorBalanceDescriptions = {kAdvisor, sizeof kAdvisor / sizeof kAdvisor[0]};
