// Ride badges: a small labelled mark in the top-left corner of a ride's picture telling that the ride
// comes from the console edition or the bonus edition.
#pragma once

#include <cstdint>

using RideBadge = uint8_t;
enum : RideBadge { kRideBadgeNone = 0, kRideBadgeConsole = 1, kRideBadgeBonus = 2 };

// Draws into the current drawing surface (set to the picture by the caller); nothing for kind 0,
// any unknown kind, a missing font or a picture too small for the badge and its margins.
void DrawRideBadge(RideBadge kind, int32_t width, int32_t height);
