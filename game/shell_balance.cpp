/*
 * Lays out the shell's balance tables as flat lists of entries and builds the global tables on
 * them. Each list is a run of sections, closed by END; a section is a start marker, its fields and
 * an end marker that carries its name. The order of the fields fixes the value slots that other
 * code uses as plain numbers, so the lists and the slot enums must change together. The
 * constructors of the globals take the lists and call Init, and the two hoardings tables can also
 * be reset together.
 */
#include "game/shell_balance.h"

namespace {

// The opening marker has no name, because the section's name is on the closing one. Going forward
// through a list, the fields come before the name of their section.
constexpr BalanceDescription G0() { return {BALANCE_GROUP_START, "", 0, 0, 0, 0, 0, 0}; }
constexpr BalanceDescription T0() { return {BALANCE_TABLE_START, "", 0, 0, 0, 0, 0, 0}; }
// These macros stay defined to the end of the file, so I(...), U(...), F(...) or S(...) written
// below makes an entry and cannot call something else.
#define G1(name) BalanceDescription{BALANCE_GROUP_END, name, 0, 0, 0, 0, 0, 0}
// The row count goes in the seventh member. A table's slots come to fields times rows plus one, so
// ChannelInfo takes 2 * 3 + 1 = 7.
#define T1(name, rows) BalanceDescription{BALANCE_TABLE_END, name, 0, 0, 0, 0, rows, 0}
#define I(name) BalanceDescription{BALANCE_INT, name, 0, 0, 0, 0, 0, 0}
#define U(name) BalanceDescription{BALANCE_UINT, name, 0, 0, 0, 0, 0, 0}
// Whole-number bounds go in the third and fourth members; FR puts its bounds in the fifth and
// sixth, so the two kinds are not interchangeable.
#define IR(name, low, high) BalanceDescription{BALANCE_INT_RANGE, name, low, high, 0, 0, 0, 0}
#define F(name) BalanceDescription{BALANCE_FLOAT, name, 0, 0, 0, 0, 0, 0}
#define UF(name) BalanceDescription{BALANCE_UFLOAT, name, 0, 0, 0, 0, 0, 0}
#define FR(name, low, high) BalanceDescription{BALANCE_FLOAT_RANGE, name, 0, 0, low, high, 0, 0}
#define S(name) BalanceDescription{BALANCE_STRING, name, 0, 0, 0, 0, 0, 0}
constexpr BalanceDescription END() { return {BALANCE_END, "", 0, 0, 0, 0, 0, 0}; }

}  // namespace

// SoundInfo fills slots 1 to 11 and DefaultVolume 12 to 15, so SOUND_SOUNDON is 11 and SOUND_SFX
// 12. ChannelInfo follows with 16 to 22 and RadiusInfo with 23 to 29. SWITCH occurs in both
// tables, so the section is needed to tell which is meant. CPlayerSettings takes its volume and
// quality defaults from the first two groups.
const BalanceDescription gSoundBalanceDescriptions[28] = {
    G0(),
    IR("QSOUND", 0, 101), IR("REAR", 0, 101), IR("CROSSOVER", 0, 101), IR("EAX", 0, 101), IR("GEOMETRY", 0, 101),
    IR("MPEGRATE", 0, 101), IR("DUCKINGLEVEL", 0, 101), IR("DROPPABLELEVEL", 0, 101), IR("DEFAULTQUALITY", 0, 101),
    IR("FADETOGGLE", 0, 101), IR("SOUNDON", 0, 2),
    G1("SoundInfo"),
    G0(),
    IR("SFX", 0, 101), IR("MUSIC", 0, 101), IR("SPEECH", 0, 101), IR("MOVIE", 0, 101),
    G1("DefaultVolume"),
    T0(),
    IR("CHANNELS", 5, 14), IR("SWITCH", 0, 101),
    T1("ChannelInfo", 3),
    T0(),
    FR("MINRADIUS", 0.0f, 101.0f), IR("SWITCH", 0, 101),
    T1("RadiusInfo", 3),
    END(),
};

// Six ports in slots 1 to 6, then seven strings in 7 to 13. COnlineBalance sets port defaults by
// slot, so the order must match OnlineSlot.
const BalanceDescription gOnlineBalanceDescriptions[16] = {
    G0(),
    I("MailPort"), I("ChatPort"), I("LoginPort"), I("CityPort"), I("NewsPort"), I("VotePort"), S("MailServer"),
    S("ChatServer"), S("LoginServer"), S("CityServer"), S("NewsServer"), S("VoteServer"), S("ComplainEmail"),
    G1("OnlineInfo"),
    END(),
};

// GraphicalOptions fills slots 1 to 19 and GameOptions goes on at 20, so NUMKIDS, its fifth field,
// is slot 24. LoadGraphicsDetails compares six of these slots by number; a field inserted above
// them would make it compare others.
const BalanceDescription gOptionsBalanceDescriptions[32] = {
    G0(),
    IR("TEXTUREQUALITY", 0, 4), IR("TEXTUREFILTERING", 0, 4), IR("PROCEDURALTEXTURING", 0, 4),
    IR("PROCEDURALTEXTURECACHE", 0, 2), IR("ANIMATINGTEXTURES", 0, 2), IR("SKYQUALITY", 0, 5), IR("SKYDETAIL", 0, 2),
    IR("SKYSHADOW", 0, 2), IR("MESHSHADOW", 0, 2), IR("SPRITESHADOW", 0, 4), IR("TRIPLEBUFFER", 0, 2),
    IR("FOG", 0, 2), IR("MIPMAP", 0, 2), IR("RENDER32", 0, 2), IR("TEXTURE32", 0, 2), IR("BUMPMAPPING", 0, 2),
    IR("FIRSTPERSONVIEWDISTANCE", 0, 4), IR("LIGHTING", 0, 2), IR("FORCELOWALPHAREF", 0, 2),
    G1("GraphicalOptions"),
    G0(),
    IR("COASTERSMOOTHNESS", 1, 9), IR("COASTERTRACKDETAIL", 0, 2), IR("PARTICLEDENSITY", 500, 2001),
    IR("TOTALPARTICLES", 1000, 3201), IR("NUMKIDS", 0, 5), IR("WEATHER", 0, 2), IR("WATER", 0, 2),
    IR("LOBBYOBJECTS", 0, 101),
    G1("GameOptions"),
    END(),
};

// Slot 0 is not given to a field, so this single one needs a table of two slots.
const BalanceDescription gResolutionBalanceDescriptions[4] = {
    G0(),
    IR("RESOLUTION", 0, 8),
    G1("Res"),
    END(),
};

// Row r, counted from 0, has X at 1 + 2r and Y at 2 + 2r: the last row, 63, is at 127 and 128, and
// slot 129 ends the table.
const BalanceDescription gHoardingsBalanceDescriptions[5] = {
    T0(),
    I("X"), I("Y"),
    T1("HoardingClicks", 64),
    END(),
};

// The fields fill slots 1 to 503. PeepInfo takes 1 to 38; PeepTypes, three fields by 20 rows plus
// one, takes 39 to 99; InitialCash is then 100. A field or row added early moves the slots after
// it, and kMainBalanceSlots must grow to match: one more field in PeepTypes adds one entry to this
// array but 20 slots. Names such as WorkDuration, Happiness and X recur, so a field is known by
// its section and name together.
const BalanceDescription gMainBalanceDescriptions[284] = {
    G0(),
    U("ExitLevel"), U("ExitLevelVar"), IR("StartingCashVarPc", 0, 100), U("SmallHappinessChange"),
    U("MediumHappinessChange"), U("BigHappinessChange"), U("PerfectRide"), U("GoodRide"), U("OKRide"),
    U("RideVomitDivisor"), U("ToiletDesparate"), U("VomitCapacity"), U("ExcitementToCostDivisor"),
    U("MinimumEntryFee"), F("CheapPriceMultiplier"), F("AveragePriceMultiplier"), F("ExpensivePriceMultiplier"),
    U("DecisionVariable1"), U("DecisionVariable2"), U("DecisionVariable3"), U("DecisionVariable4"),
    U("DecisionVariable5"), U("DecisionVariable6"), U("DecisionVariable7"), U("DecisionVariable8"),
    U("DecisionVarDistWeight"), U("DecisionVarQueueWeight"), U("DecisionVarExcitementWeight"),
    U("DecisionVarThirstWeight"), U("DecisionVarHungerWeight"), U("DecisionVarToiletWeight"),
    U("DecisionVarIllnessWeight"), IR("OpinionForMuchTooHigh", 0, 101), IR("OpinionForTooHigh", 0, 101),
    IR("OpinionForTooLow", 0, 101), IR("OpinionForAboutRight", 0, 101), IR("PrankeryLikelihood", 0, 101),
    IR("StinkbombLikelihood", 0, 101),
    G1("PeepInfo"),
    T0(),
    IR("PreferredExcitement", 0, 100), U("StartingCash"), IR("BoredomThreshold", 0, 100),
    T1("PeepTypes", 20),
    G0(),
    I("InitialCash"), U("InitialAdmissionFee"),
    G1("BankAccountInfo"),
    T0(),
    U("LoanAmount"), IR("APRInPercent", 0, 100), U("RepaymentPeriodInMonths"), U("Lendername"),
    T1("LoanInfo", 10),
    G0(),
    IR("ChanceToGetGreatHandymen", 0, 100), IR("ChanceToGetGreatMechanics", 0, 100),
    IR("ChanceToGetGreatEntertainers", 0, 100), IR("ChanceToGetGreatGuards", 0, 100),
    IR("ChanceToGetGreatResearchers", 0, 100), IR("AvgGradeOfHandymen", 0, 4), IR("AvgGradeOfMechanics", 0, 4),
    IR("AvgGradeOfEntertainers", 0, 4), IR("AvgGradeOfGuards", 0, 4), IR("AvgGradeOfResearchers", 0, 4),
    U("BeginningNumberOfHandymen"), U("BeginningNumberOfMechanics"), U("BeginningNumberOfEntertainers"),
    U("BeginningNumberOfGuards"), U("BeginningNumberOfResearchers"), U("MaxHandymen"), U("MaxMechanics"),
    U("MaxEntertainers"), U("MaxGuards"), U("MaxResearchers"), U("MinHandymenInPool"), U("MinMechanicsInPool"),
    U("MinEntertainersInPool"), U("MinGuardsInPool"), U("MinResearchersInPool"), U("MaxHandymenInPark"),
    U("MaxMechanicsInPark"), U("MaxEntertainersInPark"), U("MaxGuardsInPark"), U("MaxResearchersInPark"),
    U("BaseCostPerStaff"), U("CostPerQualityLevel"), U("TimeBetweenStaffUpdates"), U("MaxNumberOfStaffPerUpdate"),
    U("StaffTimeoutTime"),
    G1("StaffPoolInfo"),
    G0(),
    U("MinPeople"), U("TimeBetweenArrivals"), I("FixedRate"), I("NewParkBonus"), U("PointsPerVisitor"),
    G1("Arrival"),
    G0(),
    IR("RestLevel", 0, 100), U("HappyHitCosNoRestArea"),
    G1("AllStaffConstants"),
    T0(),
    U("BaseWage"), U("IdleDuration"), F("RecuperationRate"), F("HappinessRecuperationRate"),
    T1("PerGradeStaffConsts", 5),
    T0(),
    U("PayMultiplier"),
    T1("PerTypeStaffConsts", 5),
    T0(),
    U("WorkDuration"), U("HappinessEffectOnCell"), U("ActivationDistance"), U("PoundsPerTrainingPoint"),
    T1("EntertainerConstsPerGrade", 5),
    T0(),
    U("WorkDuration"), U("DetectionRange"), U("PoundsPerTrainingPoint"),
    T1("HandymanConstsPerGrade", 5),
    T0(),
    U("WorkDuration"), U("PoundsPerTrainingPoint"),
    T1("MechanicConstsPerGrade", 5),
    T0(),
    U("WorkDuration"), U("ResearchAbility"), U("PoundsPerTrainingPoint"),
    T1("ResearcherConstsPerGrade", 5),
    T0(),
    U("WorkDuration"), U("PoundsPerTrainingPoint"),
    T1("GuardConstsPerGrade", 5),
    T0(),
    IR("AvgWeatherQuality", 0, 100), IR("NormalTolerance", 0, 100), IR("ChanceForExceptionalWeather", 0, 100),
    T1("Seasons", 4),
    G0(),
    U("DaysOfWarning"), IR("DaysBetweenChanges", 1, 1000), IR("SpeedOfChange", 1, 100),
    G1("Weather"),
    G0(),
    IR("QualityForSnowLow", -1, 100), IR("QualityForSnowHigh", -1, 100), IR("QualityForRainLow", -1, 100),
    IR("QualityForRainHigh", -1, 100), IR("QualityForLightningLow", -1, 100), IR("QualityForLightningHigh", -1, 100),
    IR("LightningCountdownSpeed", 1, 1000), IR("LightningCountdownFrom", 1, 10000), U("LightningTime"),
    IR("ThunderStartsThisFarAway", 0, 15), IR("ThunderRandomiser", 1, 4), IR("MaxRaindrops", 0, 1000),
    G1("WeatherEffects"),
    G0(),
    U("MinTimeAnyMessage"), U("MinTimeSameMessage"),
    G1("Advisor"),
    T0(),
    IR("PercentageForThisTech", 0, 100),
    T1("ResearchTech", 10),
    T0(),
    I("Effort"),
    T1("ResearchCategories", 5),
    G0(),
    IR("StartingWorkLoad", 70, 101),
    G1("Research"),
    G0(),
    I("HeightfieldXStart"), I("HeightfieldYStart"), I("HeightfieldWidth"), I("HeightfieldHeight"),
    I("FixedItemOriginX"), I("FixedItemOriginY"),
    G1("MapInfo"),
    G0(),
    U("TicketBoothAPosX"), U("TicketBoothAPosY"), U("TicketBoothBPosX"), U("TicketBoothBPosY"), U("BusStopAPosX"),
    U("BusStopAPosY"), U("BusStopBPosX"), U("BusStopBPosY"), U("EntranceAPosX"), U("EntranceAPosY"),
    U("EntranceBPosX"), U("EntranceBPosY"), U("CrossingParkSideAPosX"), U("CrossingParkSideAPosY"),
    U("CrossingParkSideBPosX"), U("CrossingParkSideBPosY"), U("CrossingBSSideAPosX"), U("CrossingBSSideAPosY"),
    U("CrossingBSSideBPosX"), U("CrossingBSSideBPosY"), U("StrikeAreaStartX"), U("StrikeAreaStartY"),
    U("StrikeAreaSizeX"), U("StrikeAreaSizeY"),
    G1("FixedItemInfo"),
    G0(),
    U("QueueCell"), U("PathCell"), U("KartTrackCell"), U("WaterTrackCell"), U("MapCell"),
    G1("Costs"),
    T0(),
    U("Radius"), I("Happiness"), I("Illness"), I("Hunger"), I("Security"), I("Attraction"),
    T1("RegionFX", 8),
    G0(),
    I("FogColour"), I("AmbientLightLevel"), I("DirectionalLightLevel"), I("ProceduralTexturingXOffset"),
    I("ProceduralTexturingYOffset"),
    G1("ThemeEngine"),
    G0(),
    F("X"), F("Y"), F("Z"),
    G1("LightNormal"),
    T0(),
    IR("AddOns", 0, 35), IR("SubOffs", 0, 35),
    T1("ThemeAdvisorCostumes", 4),
    G0(),
    F("X"), F("Y"), F("Z"),
    G1("WaterStartPos"),
    G0(),
    U("n"),
    G1("NumSkyObjects"),
    T0(),
    F("X"), UF("Y"), F("Z"), UF("Size"), U("FrontFlag"), S("Filename"),
    T1("SkyObjects", 4),
    G0(),
    IR("Reverb", 0, 16),
    G1("Sound"),
    G0(),
    I("Visitors"), I("PeopleInPark"), I("Happiness"), U("AtLeastThisManyHappyPeople"), I("ProfitYear"),
    I("RecentVisitors"), I("RecentVisitorMonths"),
    G1("GoldenTicketLocal"),
    G0(),
    I("CoasterHeight"), I("GokartExcitement"), I("WaterLength"), I("MinCellsOwned"), I("MinCellsCovered"),
    G1("GoldenTicketGlobal"),
    G0(),
    I("DaysAfterCompletedChallenge"), I("DaysAfterDeclinedChallenge"), I("DaysUntilFirstChallenge"),
    I("DeclinesToForfeit"), I("ShortTimeLeftWarningAt"),
    G1("Challenges"),
    T0(),
    I("ChallengeType"),
    T1("ChallengesInThisLevel", 20),
    END(),
};

// Each constructor runs Init during static set-up, in the order written here. Static set-up in
// other source files cannot count on these tables being built, so the CPlayerSettings constructor
// leaves the sound table alone.
CSoundBalance gSoundBalance;
COnlineBalance gOnlineBalance;
COptionsBalance gOptionsBalance;
CResolutionBalance gResolutionBalance;
CHoardingsBalance gHoardingsBalance434C;
CHoardingsBalance gHoardingsBalance4130;
CMainBalance gMainBalance;

// Puts both hoardings tables through a fresh Init, whatever they held. Despite its name it is an
// ordinary function that runs when called, not by itself during static set-up.
void __sinit_HoardingsBalance_cpp() {
  for (CHoardingsBalance* table : {&gHoardingsBalance434C, &gHoardingsBalance4130}) {
    // Init has already run in the constructor, so UnInit comes first to undo that run before the
    // next.
    table->UnInit();
    table->Init();
  }
}
