// Balance text of the park economy: the bank account and its eight loans, and ride-type files
// (Info, UsageInfo, Upgrades rows and a footprint shape) for a small park's attractions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/sam_text.h"

namespace kvl::kit {

struct LoanRow {
  uint32_t amount, apr, months, lender;
};
// The built-in defaults: cash 50000, fee 20 and the eight standard loans.
std::vector<LoanRow> DefaultLoans();
void BankAccountSam(SamText& s, int32_t initialCash = 50000, uint32_t admissionFee = 20,
                    const std::vector<LoanRow>& loans = DefaultLoans());

// One ride type's balance file. Upgrade rows hold their fields for levels 0, 1, 2.
struct RideTypeSam {
  SamText::Fields info;       // Info.*
  SamText::Fields usage;      // UsageInfo.*
  std::vector<SamText::Fields> upgrades;
  std::vector<std::string> shape;  // Info.Shape map rows from the top
  void Write(SamText& s) const;
};
// The small park's types: a 2 x 2 ride with a queue, a shop, a toilet, a staff room, a bin, the gates.
RideTypeSam QueuedRide2x2();
RideTypeSam Shop();
RideTypeSam Toilet();
RideTypeSam StaffRoom();
RideTypeSam LitterBin();
RideTypeSam Gates();

// Ride types for the placing tools, with only the keys placing reads: the footprint (entrance '8'
// and exit 'S' on the top line, facing +y), MapOffsetX/Y, HasQueue, OverwritePriority, the track
// kind with the eight adjustments and the price of level 0.
struct PlacementType {
  std::vector<std::string> shape;
  int mapOffsetX = 0, mapOffsetY = 0;
  int hasQueue = 1;
  int whichTrackType = 0;
  int overwritePriority = 5;
  int price = 1000;
  int adjust[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // North X, Y, East X, Y, South X, Y, West X, Y
  SamText Sam() const;
};
PlacementType PlacedRide(int width, int height);  // queued ride, entrance and exit on the top line
PlacementType PlacedShop();                       // 2 x 2, no queue, entrance only
PlacementType PlacedKartRide();                   // 3 x 3 go-kart ride with a track start

}  // namespace kvl::kit
