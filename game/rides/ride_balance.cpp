// The ride balance table: the keys of a ride item's ".sam" file, with their kinds and bounds.
// Whole-number bounds are [low, high).
#include <climits>

#include "game/rides/ride_db.h"

#include "game/shell/balance_rows.h"  // last: its row makers are macros

using namespace balance_rows;

// Describes, row by row, the keys a ride item's balance file may hold, as constant data with no
// logic of its own. Rows stand in blocks, and a block's name comes in its closing row, so "Info"
// names the rows above it. Some closing rows also carry a number, such as 3 for "Upgrades" and 8
// for "SupplementalMeshes". Key names repeat between blocks ("FileName" is in both
// "SupplementalMeshes" and "SignTextures"), so a key is told apart by its block as well as its
// name. The end row closes the table.
const BalanceDescription gRideBalanceDescription[kRideBalanceRows] = {
    G0(),
    U("Id"), S("Name"), M("Shape", 1), M("Hoarding", 2), U("EngineMapOffsetOverrideX"), U("EngineMapOffsetOverrideY"),
    U("EngineFootprintWidthOverride"), U("EngineFootprintHeightOverride"), U("MapOffsetX"), U("MapOffsetY"),
    IR("DontApplyOffset", 0, 2), IR("IsChoosable", 0, 2), IR("HasQueue", 0, 2), IR("CanBreakDown", 0, 2),
    IR("RunsContinuously", 0, 2), IR("WhichUIType", 0, 5), IR("DontDeformBase", 0, 2), U("OverwritePriority"),
    U("AttractionValue"), IR("NewAttractionDecayTime", 1, 1000), IR("CreateParticleEffect", 0, 500),
    IR("DestroyParticleEffect", 0, 500), IR("RepairParticleEffect", 0, 500), IR("UpgradeParticleEffect", 0, 500),
    U("DurationUnit"), U("UsesCars"), S("PreviewAnimType"), U("PreviewAnimNum"), IR("FirstPersonSprites", 0, 2),
    IR("DoHeadProcessing", 0, 2), IR("TurnOffAnimatingTextures", 0, 2), IR("TurnOffScrollingTextures", 0, 2),
    U("RideTypeStringIndex"), IR("DownloadedRideNumber", 0, 256), IR("IsPreviewRide", 0, 2),
    G1("Info"),
    G0(),
    IR("WhichTrackType", 0, 4), I("BumperType"), I("NorthXAdjust"), I("NorthYAdjust"), I("EastXAdjust"),
    I("EastYAdjust"), I("SouthXAdjust"), I("SouthYAdjust"), I("WestXAdjust"), I("WestYAdjust"),
    G1("Bumper"),
    G0(),
    U("GoldenTicketCost"), U("Length"), U("Width"), U("Height"), F("EntryCellStandPosX"), F("EntryCellStandPosY"),
    F("ExitCellAppearPosX"), F("ExitCellAppearPosY"), U("InitPricePerUse"), U("FatigueEffect"),
    IR("InitChanceOfLoosing", 0, 100), IR("ProvidesSecurity", 0, 2), IR("ProvidesRelief", 0, 2),
    IR("HoldsLitter", 0, 2), IR("ChillsYouOut", 0, 2), IR("RequiresTeleport", 0, 2), IR("RideHandlesSprite", 0, 2),
    IR("RequiresWatering", 0, 2), IR("NonWinnableSideshow", 0, 2), IR("IsFireworks", 0, 2), IR("ISIndoors", 0, 2),
    IR("CannotRide", 0, 2), IR("ConstrainCamera", 0, 2), U("PukeReductionLevel"), U("MinCapacity"),
    U("MaxCapacity"), U("MinDuration"), U("MaxDuration"), U("MinSpeed"), U("MaxSpeed"),
    IR("ExcitementLevel", 0, 101), U("InitCostOfGoods"), I("ThirstEffect"), I("HungerEffect"), I("VomitEffect"),
    I("HappinessEffect"), I("LitterEffect"), IR("SpecialIngredient", 0, 6), IR("AppearanceEffect", 0, 3),
    U("InitPrizeValue"), IR("ShopType", 0, 7), IR("ExciteFactor", 50, 200), U("RipOffOK"), U("NumSimultAnims"),
    G1("UsageInfo"),
    G0(),
    U("Cost"), IR("Group", 0, 255), IR("Category", 0, 5),
    G1("Research"),
    T0(),
    U("CostOfResearch"), IR("EstimatedPriceVariance", 0, 100), U("ScrapValueYear1"), U("ScrapValueYear2"),
    U("ScrapValueYear3"), U("ScrapValueYear4"), U("InitCapacity"), U("RedLineCapacity"), U("InitDuration"),
    U("RedLineDuration"), U("InitSpeed"), U("RedLineSpeed"), U("WearRate"), F("QueueWaitTimeConstant"),
    U("CostOfUpgrade"), U("DurationOfUpgrade"),
    T1("Upgrades", 3),
    T0(),
    S("FileName"),
    T1("SupplementalMeshes", 8),
    T0(),
    U("NewBonus"),
    T1("Attraction", 3),
    T0(),
    S("FileName"),
    T1("SignTextures", 2),
    G0(),
    U("UpgradesId"), U("UpgradeType"),
    G1("AddOn"),
    END(),
};
