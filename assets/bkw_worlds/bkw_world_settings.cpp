/*
 * Filters or composes the settings texts of a converted world and hands each one to a Writer. Item
 * files and four of the world files go through a filter, with a table from TableFor and a
 * BkwSamOptions that names keys to drop, rename, renumber or add. The other world files are put
 * together here, from lines picked out of the copy or from what WorldSamInputs holds.
 * WriteItemFolderSams and WriteWorldSams do not call each other; they share only what the caller
 * passes in, among it the table cache and the log.
 */
#include "assets/bkw_worlds/bkw_world_settings.h"

#include "assets/bkw_worlds/bkw_donors.h"
#include "assets/bkw_worlds/bkw_world_sam.h"

namespace kvl::assets {

using namespace bkw;

namespace {

const char kComment[] = "# BKW Worlds and Rides: ";

// The copy-wide statements of its visitor types and their weather.
const std::vector<std::string> kPeepKeys = {"PeepInfo.WeatherModifierFrequency", "PeepInfo.StartingCashVarPc",
                                            "PeepTypes[", "PeepHappinessWeatherEffects[", "PeepHungerWeatherEffects[",
                                            "PeepThirstWeatherEffects["};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The copy's text of a levels file, empty when the copy does not have it.
std::string CopyText(const Levels& levels, const std::string& key) {
  // A missing file is no error here: the caller goes on with an empty text and still writes its
  // own file.
  const Entry* entry = levels.find(key);
  return entry == nullptr ? std::string() : Text(levels.read(*entry));
}

}  // namespace

void WriteItemFolderSams(const ItemFolderMap& folders, SamTableCache& tables, const Writer& writer, Log& log) {
  for (const auto& [key, bytes] : folders) {
    // The key is also the output path, so it is checked before anything is written under it. A
    // refused item costs only itself; the loop goes on with the next.
    if (!bkw::SafeRelativeName(key)) {
      log.text << "    left out: " << BkwCommentSafe(key) << " (not a name the converter writes)\n";
      continue;
    }
    const std::string text = Text(bytes);
    BkwSamOptions options;
    int32_t value = 0;
    switch (UiType(text)) {
      case 0:
        // The game charges no price per use for these items.
        options.dropKeys.push_back("UsageInfo.InitPricePerUse");
        if (BkwSamInteger(text, "UsageInfo", "InitPricePerUse", value)) {
          log.text << "    " << key << ": no price per use (was " << value << ")\n";
        }
        break;
      case 1: {
        // A shop below the game's lowest rip-off limit would turn every visitor away.
        const bool stated = BkwSamInteger(text, "UsageInfo", "RipOffOK", value);
        // A limit of 100 or more stays as the copy has it. A limit of 40 gets the added line and
        // is logged as "was 40"; a missing or negative one is logged as "none".
        if (stated && value >= 100) break;
        options.extraLines.push_back("UsageInfo.RipOffOK\t\t\t100");
        log.text << "    " << key << ": RipOffOK 100 (was "
                 << (stated && value >= 0 ? std::to_string(value) : std::string("none")) << ")\n";
        break;
      }
      default:
        break;
    }
    std::string out, error;
    BkwSamReport report;
    // The switch only prepares options; files of other interface types arrive here with untouched
    // ones. The call fills out, and report names what was removed.
    if (!FilterBkwSam(TableFor("rides.sam", tables), text, options, out, report, error)) Fail(key + ": " + error);
    for (const std::string& note : report.removed) log.dropped.insert(Base(key) + ": " + note);
    writer.text(key, out);
  }
}

void WriteWorldSams(const Levels& levels, const WorldSpec& world, const std::filesystem::path& assets,
                    SamTableCache& tables, const WorldSamInputs& inputs, const Writer& writer, Log& log) {
  // The ticket booths become the game's fixed items; the thresholds fit the world's price in keys.
  {
    BkwSamOptions options;
    options.renames = {{"TicketBooth[0].PosX", "FixedItemInfo.TicketBoothAPosX"},
                       {"TicketBooth[0].PosY", "FixedItemInfo.TicketBoothAPosY"},
                       {"TicketBooth[1].PosX", "FixedItemInfo.TicketBoothBPosX"},
                       {"TicketBooth[1].PosY", "FixedItemInfo.TicketBoothBPosY"}};
    options.extraLines = TicketThresholds(assets, world, log);
    writer.text("Standard.sam", FilterWorldSam(levels, world.name, "Standard.sam", TableFor("standard.sam", tables),
                                               options, log));
  }

  // Read once, because the visitor file and the litter bin file both pick their lines from it.
  const std::string copyStandard = CopyText(levels, "standard.sam");
  {
    std::string text = std::string(kComment) + "Brackwell's visitor types and weather effects, from the player's copy\n";
    int32_t count = 0;
    text += SamLinesStarting(copyStandard, kPeepKeys, count);
    // This statement is taken from the world's own file, unlike the copy-wide ones above.
    text += SamLinesStarting(CopyText(levels, world.name + "/standard.sam"), {"WeatherEffects.QualityForHeatWaveLow"},
                             count);
    log.text << "    BkwPeeps.sam: " << count << " lines\n";
    writer.text("BkwPeeps.sam", text);
  }
  {
    std::string text = std::string(kComment) + "Brackwell's litter bin values, from the player's copy\n";
    int32_t count = 0;
    text += SamLinesStarting(copyStandard, {"LitterBin."}, count);
    log.text << "    BkwBins.sam: " << count << " lines\n";
    writer.text("BkwBins.sam", text);
  }

  // This file and the two after it are written only when there is something to put in them, so a
  // world without such items gets no empty file.
  if (!inputs.lakeSam.empty()) writer.text("BkwLake.sam", inputs.lakeSam);

  if (!inputs.outsideFeatures.empty()) {
    std::string text = std::string(kComment) + "Brackwell's outside features, placed when a park starts\n";
    log.text << "    BkwOutside.sam: " << inputs.outsideFeatures.size() << " outside features (";
    bool first = true;
    for (const OutsideFeature& feature : inputs.outsideFeatures) {
      // The key lands behind the # of its line and in the log, hence the comment-safe form. An id
      // of 1200 gives "Outside", a tab, 1200, two tabs and then the key as a comment.
      const std::string key = BkwCommentSafe(feature.key);
      text += "Outside\t" + std::to_string(feature.id) + "\t\t# " + key + "\n";
      log.text << (first ? "" : ", ") << key << " " << feature.id;
      first = false;
    }
    log.text << ")\n";
    writer.text("BkwOutside.sam", text);
  }

  if (!inputs.umbrellaShops.empty()) writer.text("BkwUmbrellas.sam", BkwUmbrellasSam(levels, inputs.umbrellaShops, log));

  // The gate statement names the gate item's new id; the world's price and tickets are the game's.
  {
    BkwSamOptions options;
    options.dropKeys = {"StaffPoolInfo.*", "ParkInfo.AvailableFromStart"};
    options.idKeys = {"ParkName.GateObjectId"};
    // Only the address is stored, so inputs.ids has to outlive options; it does, as options ends
    // with this block.
    options.idMap = &inputs.ids;
    options.extraLines = {"Keys.CostToEnter\t\t\t\t\t" + std::to_string(world.keysToEnter),
                          "Tickets.CanEarnTicketsInTheme\t\t1", "Tickets.CanSpendTicketsInTheme\t\t1"};
    writer.text("global.sam",
                FilterWorldSam(levels, world.name, "global.sam", TableFor("global.sam", tables), options, log));
  }
  writer.text("Hoardings.sam",
              FilterWorldSam(levels, world.name, "Hoardings.sam", TableFor("hoardings.sam", tables), {}, log));
  writer.text("EndHoardings.sam",
              FilterWorldSam(levels, world.name, "EndHoardings.sam", TableFor("endhoardings.sam", tables), {}, log));
}

}  // namespace kvl::assets
