// The Play and Starting screens and the Mods, Settings and Licences panels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/game_sizes.h"
#include "launcher/online_server.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/versions.h"
#include "launcher/updater.h"

namespace kvl::ui {
namespace {

constexpr Style kTitle{Face::FredokaBold, 30};
constexpr Style kHeading{Face::FredokaSemiBold, 20};
constexpr Style kButton{Face::FredokaSemiBold, 17};
constexpr float kMargin = 24;


// Us and UsPc form one group; every other edition, Saffron included, falls on the European side of
// the two key functions that use this.
bool UsEdition(assets::Edition edition) {
  return edition == assets::Edition::Us || edition == assets::Edition::UsPc;
}

// The language is kept once for each group, so a choice made for Us is also the one UsPc starts
// with.
const char* LanguageKey(assets::Edition edition) {
  return UsEdition(edition) ? "language_us" : "language_eur";
}

// The Settings panel's switches, in the order shown; their defaults are kSwitchSettings'.
struct ToggleSetting {
  // Names the stored setting and also ends the widget's id ("settings/" + key), so two rows of the
  // panel must not share a key.
  const char* key;
  const char* label;
};

// Play's button writes skip_intro and back_to_launcher too, and DrawToggleRow looks for
// check_updates by name, so a renamed key has to change there as well.
const ToggleSetting kToggles[] = {
    {"skip_intro", "Skip the intro film"},
    {"back_to_launcher", "Come back to the launcher after playing"},
    {"fullscreen", "Play in full screen"},
    {"smooth_wheel_zoom", "Smooth zoom with the mouse wheel"},
    {"far_zoom", "Zoom out further"},
    {"wasd_camera", "Move the view with W, A, S and D"},
    {"several_keys", "Several keys held at once"},
    {"free_camera", "Free camera"},
    {"ride_badges", "Corner badges on bonus and PlayStation rides"},
    {"pc_sound_picks", "The PC edition's choice of sounds"},
    {"sound_panning", "Sounds follow their place on the screen"},
    {"hide_lightning_flash", "Soften the lightning flashes"},
    {"check_updates", "Look for a newer launcher at start"},
};

// The bonus rides' switch of the Play screen, kept for each edition's game.
const char* SaffronKey(assets::Edition edition) {
  return UsEdition(edition) ? "saffron_us" : "saffron_eur";
}

// From the second entry on, the text is both compared with the stored limit and saved as it
// stands, so it must stay a plain whole number. The first entry is shown when none matches and is
// saved as "0".
constexpr const char* kFrameRates[] = {"Monitor", "30", "60", "120"};

// The Settings panel's choices among a few words: launcher.ini's value for each segment, the first
// segment also standing for an absent or unknown value.
struct ChoiceSetting {
  const char* key;
  const char* label;
  std::vector<std::pair<const char*, const char*>> segments;  // label, stored value
  int unknown;  // the segment an absent or unknown value shows
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Renderer's "Default" stores an empty value, which the matching loop in DrawSettings
// skips; it shows because its unknown segment is 0.
const std::vector<ChoiceSetting>& ViewChoices() {
  static const std::vector<ChoiceSetting> kChoices = {
      {"renderer", "Renderer", {{"Default", ""}, {"Vulkan", "vulkan"}, {"OpenGL", "opengl"}}, 0},
      {"draw_distance", "Draw distance",
       {{"Original", "original"}, {"Farther", "farther"}, {"Whole park", "whole"}}, 1},
      {"interface_size", "Interface size", {{"100%", "100"}, {"85%", "85"}, {"70%", "70"}}, 0},
      {"free_camera_swipe", "Swipes", {{"Zoom", "zoom"}, {"Move the park", "move"}}, 0},
  };
  return kChoices;
}

// The free camera's own switches, shown under its choices.
const ToggleSetting kFreeCameraToggles[] = {
    {"free_camera_invert_look", "Free camera: up and down look inverted"},
    {"free_camera_smoothing", "Free camera: smooth moves"},
    {"free_camera_through_ground", "Free camera: may go through the ground"},
    {"free_camera_gamepad", "Free camera: a gamepad steers it"},
};

// The free camera's factors, from 0.25 to 4 in quarters.
const ToggleSetting kFreeCameraFactors[] = {
    {"free_camera_look_sensitivity", "Look sensitivity"},
    {"free_camera_fly_speed", "Fly speed"},
};

}  // namespace

// Draws the screen and handles its input in one pass: the widgets change choice_, playEdition_ and
// languageIndex_ in place, and nothing reaches the settings until the Play button is pressed.
void LauncherUi::DrawPlay(float w, float h) {
  const std::vector<assets::Edition> editions = PlayableEditions();
  // Leaving here keeps the code below from indexing an empty list; the clamp of playEdition_ would
  // otherwise get an upper bound of -1.
  if (editions.empty()) {
    screen = kHome;
    return;
  }
  text.Draw(kTitle, kMargin, 20, "Play", colour::kInk);
  std::vector<std::string> labels;
  for (assets::Edition edition : editions) labels.push_back(EditionTitle(edition));
  // The list can be shorter than when the index was last set, for instance after an edition's
  // files were removed.
  playEdition_ = std::clamp(playEdition_, 0, static_cast<int>(editions.size()) - 1);
  // Taken after the clamp and before the segments are drawn, so the comparison below sees only a
  // change made by the player.
  const int before = playEdition_;
  ui.Segmented("play/edition", {kMargin, 76, w - 2 * kMargin, 50}, labels, {}, playEdition_);
  choice_.edition = editions[static_cast<size_t>(playEdition_)];
  const std::vector<LanguageChoice> languages =
      LanguageChoices(choice_.edition, KnownLanguages());
  const bool saffron = StatusOf(assets::Edition::Saffron).unlocked;
  // Language and bonus rides are stored by edition group, so a switch of edition loads the new
  // one's values. Without this, Play would save the previous edition's choices under the new
  // edition's keys.
  if (before != playEdition_) {
    languageIndex_ = static_cast<int>(
        LanguageChoiceIndex(languages, backend.Setting(LanguageKey(choice_.edition))));
    const char* key = SaffronKey(choice_.edition);
    choice_.saffronRides = saffron && SwitchOn(key, backend.Setting(key));
  }

  float y = 150;
  // Repeated every frame, so the switch cannot stay on while Saffron is not unlocked; Play then
  // stores "0" for it.
  if (!saffron) choice_.saffronRides = false;
  // Each row points straight into choice_, so a toggle changes the choice itself and nothing has
  // to be copied back after the loop.
  struct Row {
    const char* id;
    const char* label;
    bool* value;
    bool enabled;
  } rows[] = {
      {"play/saffron", "Bonus rides from the Saffron CD", &choice_.saffronRides, saffron},
      {"play/intro", "Skip the intro film", &choice_.skipIntro, true},
      {"play/back", "Come back to the launcher after playing", &choice_.backToLauncher, true},
  };
  for (Row& row : rows) {
    ui.Toggle(row.id, {kMargin, y, 56, 32}, *row.value, row.enabled);
    text.Draw(style::kBodyBold, kMargin + 70, y + 6, row.label,
              row.enabled ? colour::kInk : colour::kInkSoft);
    y += 46;
  }
  y += 8;
  text.Draw(kHeading, kMargin, y, "Language", colour::kInk);
  y += 34;
  // With a single language there is nothing to choose and languageIndex_ is left alone. The plain
  // text uses front(), so LanguageChoices must return at least one entry.
  if (languages.size() > 1) {
    std::vector<std::string> names;
    for (const LanguageChoice& language : languages) names.push_back(language.name);
    languageIndex_ = std::clamp(languageIndex_, 0, static_cast<int>(names.size()) - 1);
    ui.Segmented("play/language", {kMargin, y, w - 2 * kMargin, 46}, names, {}, languageIndex_);
  } else {
    text.Draw(style::kBodyBold, kMargin, y + 8, languages.front().name + ", the edition's own",
              colour::kInkSoft);
  }

  if (ui.Button("play/cancel", {kMargin, h - kMargin - 56, 160, 56}, "Back",
                ButtonKind::Plain, true, kButton)) {
    screen = kHome;
  }
  if (ui.Button("play/go", PlayScreenGoRect(w, h), "Play", ButtonKind::Primary, true, kPlayButtonStyle)) {
    // The index may still belong to a longer list, because it is clamped only when the segments
    // are drawn. With index 2 and one language this gives 0, the edition's own.
    const size_t index = languageIndex_ > 0 && static_cast<size_t>(languageIndex_) < languages.size()
                             ? static_cast<size_t>(languageIndex_)
                             : 0;
    // Position 0 is kept as an empty string, meaning the edition's own language. Others are kept
    // by name, which LanguageChoiceIndex turns back into a position later.
    choice_.language = index > 0 ? languages[index].name : "";
    std::string error;
    bool kept = backend.SetLastChoice(assets::EditionName(choice_.edition), error);
    const std::pair<const char*, std::string> settings[] = {
        {"skip_intro", choice_.skipIntro ? "1" : "0"},
        {"back_to_launcher", choice_.backToLauncher ? "1" : "0"},
        {SaffronKey(choice_.edition), choice_.saffronRides ? "1" : "0"},
        {LanguageKey(choice_.edition), choice_.language}};
    // The first failure stops the remaining writes, so error still holds its reason when it is
    // shown. Settings written before it stay written.
    for (const auto& [key, value] : settings) {
      if (kept) kept = backend.SaveSetting(key, value, error);
    }
    if (!kept) Say("Cannot keep the setting: " + error);
    // Set even when a setting could not be kept: the choice itself is in choice_ and does not
    // depend on launcher.ini.
    playTaken_ = true;
  }
}

// Keeps only the pointer to lastFrame, so the texture must outlive the Starting screen; null is
// allowed. The open panel and the notice are dropped so that neither carries over into this
// screen.
void LauncherUi::BeginStarting(assets::Edition edition, SDL_Texture* lastFrame) {
  choice_.edition = edition;
  lastFrame_ = lastFrame;
  overlay_ = Overlay::None;
  notice_.clear();
  screen = kStarting;
}

// Draws a whole frame by itself, from canvas.Begin to ui.End. The caller sets startingProgress: a
// negative value means the progress is unknown, and 0 to 1 is the share done.
void LauncherUi::FrameStarting(float dt, float w, float h, float density) {
  canvas.Begin(density);
  ui.Begin(dt, input);
  // These fields describe a single frame. They are cleared once ui.Begin has been given the input,
  // so that a wheel step, a press or typed text is not acted on again in the next frame.
  input.wheel = 0;
  input.pressed = input.released = false;
  input.text.clear();
  input.backspaces = 0;
  input.enter = false;
  canvas.Clear(colour::kInk);
  // Without a last frame the plain ink background stays, under the same veil and card.
  if (lastFrame_ != nullptr) {
    const SDL_FRect all{0, 0, w, h};
    SDL_RenderTexture(canvas.renderer, lastFrame_, nullptr, &all);
  }
  canvas.FillRound({0, 0, w, h}, 0, {28, 18, 48, 120});
  const Rect card{(w - 420) / 2, (h - 170) / 2, 420, 170};
  ui.Panel(card, colour::kCream, colour::kWhite, 22);
  text.DrawCentred(kHeading, {card.x, card.y + 22, card.w, 30}, "Starting the game",
                   colour::kInk);
  text.DrawCentred(style::kSmall, {card.x, card.y + 56, card.w, 20}, EditionTitle(choice_.edition),
                   colour::kInkSoft);
  // Any negative progress is passed on as exactly -1, and anything above 1 is cut to a full bar.
  ui.ProgressBar({card.x + 30, card.y + 94, card.w - 60, 22},
                 startingProgress < 0 ? -1 : std::min(startingProgress, 1.0f));
  if (startingProgress >= 0) {
    char figure[16];
    // Adding 0.5 before the cast rounds to the nearest whole number: 0.426 becomes 43.1 and shows
    // 43%. The clamp keeps the text at "100%" or shorter, well inside the buffer.
    snprintf(figure, sizeof figure, "%d%%",
             static_cast<int>(std::clamp(startingProgress, 0.0f, 1.0f) * 100 + 0.5f));
    text.DrawCentred(style::kSmallBold, {card.x, card.y + 126, card.w, 20}, figure, colour::kInk);
  }
  ui.End();
}

// Draws the veil, the card and its Close button, and returns the room left for the content. In a
// 1280 by 720 window the card is 780 wide at x 250, and the content gets x 274, y 96, width 732
// and height 578.
Rect LauncherUi::PanelContent(float w, float h, const char* title) {
  canvas.FillRound({0, 0, w, h}, 0, {28, 18, 48, 110});
  const float cw = std::min(w - 48, 780.0f);
  const Rect card{(w - cw) / 2, 24, cw, h - 48};
  ui.Panel(card, colour::kCream, colour::kWhite, 22);
  text.Draw(kHeading, card.x + 24, card.y + 22, title, colour::kInk);
  if (ui.Button("panel/close", {card.x + card.w - 24 - 110, card.y + 16, 110, 40}, "Close",
                ButtonKind::Plain, true, kButton)) {
    // The caller is already inside its switch, so the content is still drawn once more; the
    // clean-up for a closed panel runs on the next DrawOverlay call.
    overlay_ = Overlay::None;
  }
  return {card.x + 24, card.y + 72, card.w - 48, card.h - 94};
}

// Returns how far the content is scrolled; the caller starts drawing at area.y minus that. The
// limit uses the height EndScrolled measured in the frame before: 900 of content in an area of 578
// can scroll by 322. The clip set here stays on until EndScrolled, so the two must be paired.
float LauncherUi::BeginScrolled(const std::string& id, Rect area) {
  const Rect bar{area.x + area.w - 6, area.y, 6, area.h};
  const float offset = ui.Scroll(id, area, 50, panelHeight_ - area.h, bar, area.h);
  ui.Clip(area);
  return offset;
}

void LauncherUi::EndScrolled(Rect area, float offset, float bottom) {
  ui.Unclip();
  // The content's top is at area.y - offset, so the scroll cancels out: with area.y 96, offset 100
  // and bottom 696 the top is -4 and the height 700. All panels share this one field, so a newly
  // opened panel scrolls by the last one's height for a frame.
  panelHeight_ = bottom - (area.y - offset);
  ui.ScrollBar({area.x + area.w - 6, area.y, 6, area.h}, area.h, panelHeight_, offset,
               colour::kYellowSoft);
}

// Draws the open panel, if there is one, and then matches SDL's text input to the focus. It has to
// run with no panel open too, because that is when the state of the last panel is reset.
void LauncherUi::DrawOverlay(float w, float h) {
  // Both text fields belong to Settings; a focus left set would keep the keyboard tied to a field
  // no longer drawn.
  if (overlay_ != Overlay::Settings) fieldFocus_ = serverFocus_ = false;
  switch (overlay_) {
    case Overlay::Mods: DrawMods(PanelContent(w, h, "Mods")); break;
    case Overlay::Settings: DrawSettings(PanelContent(w, h, "Settings")); break;
    case Overlay::Licences: DrawLicences(PanelContent(w, h, "Licences")); break;
    case Overlay::None:
      // Clearing these flags makes the next opening read the fields, the edited files and the game
      // sizes afresh. Disarming the removal means a first press on Remove does not survive closing
      // the panel.
      folderFieldSet_ = serverFieldSet_ = editedRead_ = false;
      for (SizeSlot& slot : sizeSlots_) slot.read = false;
      removeArmed_ = 0;
      break;
  }
  // Checked after the panel is drawn, so a focus gained or lost in this frame counts at once. SDL
  // is called only when the state changes, not every frame.
  if (window != nullptr && TextFocus() != textInputOn_) {
    textInputOn_ = TextFocus();
    if (textInputOn_) {
      SDL_StartTextInput(window);
    } else {
      SDL_StopTextInput(window);
    }
  }
}

void LauncherUi::DrawMods(Rect area) {
  // The reader runs once and its result is kept until modsRead_ is cleared. With no reader set,
  // the list stays as it is, and an empty one shows the message below.
  if (!modsRead_ && modsReader_) {
    mods_ = modsReader_();
    modsRead_ = true;
  }
  const float offset = BeginScrolled("mods", area);
  const float tw = area.w - 90;
  float y = area.y - offset;
  if (mods_.empty()) {
    text.Draw(style::kBodyBold, area.x, y, "No mods are offered here", colour::kInkSoft);
    y += 30;
  }
  for (const ModRow& mod : mods_) {
    text.Draw(kHeading, area.x, y, text.Fit(kHeading, mod.title + "  " + mod.version, tw, false),
              colour::kInk);
    const std::string key = "mod." + mod.key;
    // Only a stored "1" counts as on, so a mod without a setting is off. The value is fetched
    // again every frame, so after a failed save the switch goes back to whatever the backend
    // holds.
    bool on = backend.Setting(key) == "1";
    // A locked mod still shows its stored state, but its switch cannot be used; the reason is
    // drawn under its details.
    if (ui.Toggle("mods/" + mod.key, {area.x + area.w - 72, y, 56, 32}, on, mod.locked.empty())) {
      std::string error;
      if (!backend.SaveSetting(key, on ? "1" : "0", error)) {
        Say("Cannot keep the setting: " + error);
      }
    }
    y += 30;
    // Author, description and found contents appear only when present. Saved games, conflicts and
    // editions always get a line, so that "none" or "no edition" is stated rather than left open.
    std::vector<std::string> lines;
    if (!mod.author.empty()) lines.push_back("By " + mod.author);
    if (!mod.description.empty()) lines.push_back(mod.description);
    lines.push_back(mod.changesSaves
                        ? "Saved games: a park saved with it on differs from the original's"
                        : "Saved games: unchanged");
    std::string conflicts;
    for (const std::string& other : mod.conflicts) {
      conflicts += (conflicts.empty() ? "" : ", ") + other;
    }
    lines.push_back("Conflicts: " + (conflicts.empty() ? std::string("none") : conflicts));
    std::string editions;
    const std::pair<bool, const char*> kFor[] = {{mod.forUs, "the US edition"},
                                                 {mod.forEur, "the European edition"},
                                                 {mod.forSaffron, "with the bonus rides"}};
    for (const auto& [set, name] : kFor) {
      if (set) editions += (editions.empty() ? "" : ", ") + std::string(name);
    }
    lines.push_back("For: " + (editions.empty() ? std::string("no edition") : editions));
    if (!mod.contents.empty()) {
      std::string found;
      for (const std::string& name : mod.contents) found += (found.empty() ? "" : ", ") + name;
      lines.push_back("Found: " + found);
    }
    for (const std::string& line : lines) {
      // DrawWrapped returns the height it used, so a long text pushes down everything after it,
      // the following mods included.
      y += text.DrawWrapped(style::kSmall, area.x, y, tw, line, colour::kInkSoft, 0);
    }
    if (!mod.locked.empty()) {
      y += text.DrawWrapped(style::kSmallBold, area.x, y, tw, mod.locked, colour::kEmber, 0);
    }
    if (mod.stale) {
      y += text.DrawWrapped(style::kSmallBold, area.x, y, tw,
                            "Its converted content is out of date: drop the disc again",
                            colour::kEmber, 0);
    }
    y += 18;
  }
  EndScrolled(area, offset, y);
}

// Draws one switch, saves it as soon as it is changed, and returns the y of the next row. The key
// goes to SwitchOn together with the value, because an unset switch takes the default of its key.
float LauncherUi::DrawToggleRow(const std::string& key, const char* label, float x, float y,
                                float w) {
  bool on = SwitchOn(key, backend.Setting(key));
  if (ui.Toggle("settings/" + key, {x, y, 52, 30}, on, true)) {
    std::string error;
    if (!backend.SaveSetting(key, on ? "1" : "0", error)) Say("Cannot keep the setting: " + error);
    // This setting also takes effect at once, whether or not it could be saved. updater_ may be
    // null, and then only the stored value changes.
    if (key == "check_updates" && updater_ != nullptr) updater_->SetEnabled(on);
  }
  text.Draw(style::kBodyBold, x + 64, y + 5, text.Fit(style::kBodyBold, label, w - 64, false),
            colour::kInk);
  return y + 40;
}

// The edition's settings files the player changed, each with the way back to the kept original. The
// list is read once while the panel stays open (it hashes the kept copies), and again after a check,
// an import, a removal or a restore.
float LauncherUi::DrawEditedFiles(assets::Edition edition, const std::string& editionName, float x, float y,
                                  float w, bool idle) {
  // Running work can change the files, so the list counts as outdated all the while. The old
  // entries stay on show with their buttons disabled, and the first idle frame reads them again.
  if (!idle) editedRead_ = false;
  if (!editedRead_ && idle) {
    edited_.clear();
    // One flag covers the whole map, so every edition with files is read in the same pass; reading
    // just the requested one would leave the others without entries.
    for (assets::Edition each : kTileEditions) {
      if (StatusOf(each).present != 0) edited_[each] = backend.EditedFiles(each);
    }
    editedRead_ = true;
  }
  const auto found = edited_.find(edition);
  if (found == edited_.end()) return y;
  // A copy, so the loop does not depend on edited_ staying untouched while a press restores a file
  // and refreshes the status.
  const std::vector<EditedFile> files = found->second;
  for (const EditedFile& file : files) {
    std::string line = file.name + ": changed by you";
    if (file.unreadable_line != 0) line += ", line " + std::to_string(file.unreadable_line) + " cannot be read";
    if (file.repaired) line += ", mended";
    if (!file.has_copy) line += " (no original kept)";
    text.Draw(style::kSmall, x + 16, y + 11, text.Fit(style::kSmall, line, w - 290, false), colour::kInkSoft);
    // The edition is part of the id because two editions can each have a file of the same name.
    const std::string id = std::string("settings/") + assets::EditionName(edition) + "/restore/" + file.name;
    if (ui.Button(id, {x + w - 260, y, 260, 40}, "Put the original back", ButtonKind::Secondary,
                  idle && file.has_copy, kButton)) {
      std::string error;
      const bool restored = backend.RestoreOriginal(edition, file.name, error);
      // Called after a failure as well, so the screens do not rely on counts from before the
      // attempt.
      StatusChanged();
      if (restored) {
        Say(editionName + ": " + file.name + " is the original again");
      } else {
        Say("Cannot put the original back: " + error);
      }
      editedRead_ = false;
    }
    y += 46;
  }
  return y;
}

// Lays out the sections from top to bottom by moving y, whose final value tells EndScrolled the
// content's height. There is no separate confirm step: most changes are saved the moment a control
// reports them, and the data folder waits for its button.
void LauncherUi::DrawSettings(Rect area) {
  const float offset = BeginScrolled("settings", area);
  // The 16 held back on the right leaves a gap of 10 beside the scroll bar, which takes the last 6
  // of the area.
  const float x = area.x, w = area.w - 16;
  float y = area.y - offset;
  auto save = [this](const std::string& key, const std::string& value) {
    std::string error;
    if (!backend.SaveSetting(key, value, error)) Say("Cannot keep the setting: " + error);
  };

  text.Draw(kHeading, x, y, "Playing", colour::kInk);
  y += 36;
  for (const ToggleSetting& toggle : kToggles) {
    y = DrawToggleRow(toggle.key, toggle.label, x, y, w);
  }

  const float labelW = 190;
  // Read once for the whole frame. Controls that touch the data folder, an edition's files or the
  // game size act only while no import or check is running.
  const bool idle = !backend.Running();
  y += 10;
  text.Draw(kHeading, x, y, "View and camera", colour::kInk);
  y += 36;
  for (const ChoiceSetting& choice : ViewChoices()) {
    std::vector<std::string> labels;
    // Starts at the fallback, and an empty value never matches a segment. An unset draw_distance
    // therefore shows segment 1, "Farther", while interface_size "85" moves the selection to 1.
    int selected = choice.unknown;
    const std::string value = backend.Setting(choice.key);
    for (size_t i = 0; i < choice.segments.size(); ++i) {
      labels.emplace_back(choice.segments[i].first);
      if (!value.empty() && value == choice.segments[i].second) selected = static_cast<int>(i);
    }
    text.Draw(style::kBodyBold, x, y + 10, choice.label, colour::kInk);
    if (ui.Segmented(std::string("settings/") + choice.key, {x + labelW, y, w - labelW, 40}, labels,
                     {}, selected)) {
      save(choice.key, choice.segments[static_cast<size_t>(selected)].second);
    }
    y += 50;
  }
  for (const ToggleSetting& factor : kFreeCameraFactors) {
    // The slider works in whole quarters from 1 to 16, which stand for 0.25 to 4.00; a position of
    // 6 is shown and saved as "1.50".
    int quarters = FreeQuarters(backend.Setting(factor.key));
    char figure[48];
    snprintf(figure, sizeof figure, "%s  %.2f", factor.label, quarters / 4.0);
    text.Draw(style::kBodyBold, x, y + 10, figure, colour::kInk);
    if (ui.Slider(std::string("settings/") + factor.key, {x + labelW, y, w - labelW, 40}, quarters, 1,
                  16, true)) {
      // The buffer held the label too, so it is filled again with the bare number before saving.
      snprintf(figure, sizeof figure, "%.2f", quarters / 4.0);
      save(factor.key, figure);
    }
    y += 50;
  }
  for (const ToggleSetting& toggle : kFreeCameraToggles) {
    y = DrawToggleRow(toggle.key, toggle.label, x, y, w);
  }
  text.Draw(style::kBodyBold, x, y + 10, "Online server", colour::kInk);
  // Loaded once per opening; fetching it every frame would overwrite what the player is typing.
  if (!serverFieldSet_) {
    serverField_ = backend.Setting("online_server");
    serverFieldSet_ = true;
  }
  // Left empty, the box names the server the game gets then: the address kept from the project's
  // pointer file, else the built-in one.
  if (ui.TextField("settings/online_server", {x + labelW, y, w - labelW, 40}, serverField_, 253,
                   "Chosen by itself: " + AutomaticOnlineServer(backend), serverFocus_, true)) {
    save("online_server", serverField_);
  }
  y += 56;

  y += 10;
  text.Draw(kHeading, x, y, "Pictures", colour::kInk);
  y += 36;
  for (const SamOption& option : SamOptions()) {
    std::vector<std::string> labels{"Default"};
    for (const SamChoiceRow& choice : option.choices) labels.emplace_back(choice.name);
    // Segment 0 is "Default", so the option's own choices start at 1 and a result of -1 from
    // SamChoice selects "Default".
    int selected = SamChoice(option, backend.Setting(option.key)) + 1;
    text.Draw(style::kBodyBold, x, y + 10, option.label, colour::kInk);
    if (ui.Segmented(std::string("settings/") + option.key, {x + labelW, y, w - labelW, 40},
                     labels, {}, selected)) {
      // Saves the choice's number, not its place in the row: segment 2 saves the number of
      // choices[1]. Segment 0 is handled first, so the subtraction cannot go below zero.
      save(option.key, selected == 0 ? "default"
                                     : std::to_string(option.choices[static_cast<size_t>(
                                           selected - 1)].number));
    }
    y += 50;
  }
  const int32_t limit = FrameRateSetting(backend.Setting("frame_rate_limit"));
  int rate = 0;
  // A limit of 60 matches the third entry and gives rate 2. A number without a segment leaves rate
  // at 0, "Monitor".
  for (int i = 1; i < static_cast<int>(std::size(kFrameRates)); ++i) {
    if (std::to_string(limit) == kFrameRates[i]) rate = i;
  }
  text.Draw(style::kBodyBold, x, y + 10, "Frames a second", colour::kInk);
  if (ui.Segmented("settings/frame_rate_limit", {x + labelW, y, w - labelW, 40},
                   {std::begin(kFrameRates), std::end(kFrameRates)}, {}, rate)) {
    save("frame_rate_limit", rate == 0 ? "0" : kFrameRates[rate]);
  }
  y += 48;
  // The line appears only once a rate is known; 59.94 is rounded and shown as 60.
  if (refreshRate_ > 0) {
    char line[96];
    snprintf(line, sizeof line, "This display shows %.0f frames a second", refreshRate_);
    text.Draw(style::kSmall, x + labelW, y, line, colour::kInkSoft);
    y += 24;
  }

  if (!gameSettings_.shapes.empty()) {
    // The heading waits for the first slot that has files, so it is never left standing with
    // nothing below it.
    bool heading = false;
    for (int slot = 0; slot < 2; ++slot) {
      // The US slot plays the US editions, the European slot the European ones.
      const assets::Edition editions[2] = {slot == 0 ? assets::Edition::Us : assets::Edition::Eur,
                                           slot == 0 ? assets::Edition::UsPc : assets::Edition::EurPc};
      bool present = false;
      for (assets::Edition edition : editions) present = present || StatusOf(edition).present != 0;
      if (!present) continue;
      if (!heading) {
        y += 10;
        text.Draw(kHeading, x, y, "Game size", colour::kInk);
        y += 36;
        heading = true;
      }
      y = DrawGameSize(slot, x, y, w, labelW, idle);
    }
  }

  y += 10;
  text.Draw(kHeading, x, y, "Editions", colour::kInk);
  y += 36;
  bool anyEdition = false;
  for (assets::Edition edition : kTileEditions) {
    const EditionStatus& status = StatusOf(edition);
    if (status.present == 0) continue;
    anyEdition = true;
    const std::string name = EditionTitle(edition);
    text.Draw(style::kBodyBold, x, y + 10,
              text.Fit(style::kBodyBold, name + ": " + status.StateWord(), w - 330, false),
              colour::kInk);
    const std::string id = std::string("settings/") + assets::EditionName(edition);
    if (ui.Button(id + "/verify", {x + w - 320, y, 160, 40}, "Check again",
                  ButtonKind::Secondary, idle, kButton)) {
      StartVerify(edition);
      editedRead_ = false;
    }
    // Removal takes two presses. The first stores the edition's bit and changes the label to
    // "Remove now"; the second removes. There is one armed edition at a time, so arming another
    // disarms the first.
    const bool armed = removeArmed_ == assets::Bit(edition);
    if (ui.Button(id + "/remove", {x + w - 150, y, 150, 40}, armed ? "Remove now" : "Remove",
                  ButtonKind::Danger, idle, kButton)) {
      if (!armed) {
        removeArmed_ = assets::Bit(edition);
      } else {
        // Disarmed before the attempt, so that after a failure two presses are needed again.
        removeArmed_ = 0;
        std::string error;
        editedRead_ = false;
        const bool removed = backend.RemoveEdition(edition, error);
        StatusChanged();
        if (removed) {
          Say(name + ": its files were removed");
        } else {
          Say("Cannot remove the files: " + error);
        }
      }
    }
    y += 50;
    y = DrawEditedFiles(edition, name, x, y, w, idle);
  }
  if (!anyEdition) {
    text.Draw(style::kSmall, x, y, "No edition has files yet", colour::kInkSoft);
    y += 26;
  }

  y += 10;
  text.Draw(kHeading, x, y, "Data folder", colour::kInk);
  y += 36;
  // Filled once per opening, for the same reason as the server field; typing alone changes nothing
  // until the button is pressed.
  if (!folderFieldSet_) {
    folderField_ = backend.DataFolder();
    folderFieldSet_ = true;
  }
  ui.TextField("settings/folder", {x, y, w - 170, 40}, folderField_, 4096,
               "The folder that keeps the game's files", fieldFocus_, idle);
  if (ui.Button("settings/move", {x + w - 160, y, 160, 40}, "Use this folder",
                ButtonKind::Secondary, idle && !folderField_.empty(), kButton)) {
    std::string error;
    const bool changed = backend.ChangeDataFolder(folderField_, error);
    StatusChanged();
    if (changed) {
      Say("The data folder is now " + backend.DataFolder());
    } else {
      Say("Cannot use that folder: " + error);
    }
    // Shows the folder now in use: the new one after success, or the current one again in place of
    // a path that was refused.
    folderField_ = backend.DataFolder();
  }
  y += 56;

  text.Draw(kHeading, x, y, "Log", colour::kInk);
  y += 36;
  if (ui.Button("settings/showlog", {x, y, 180, 40}, "Show the log", ButtonKind::Secondary,
                showLogs && !logPath.empty(), kButton)) {
    // A false answer can have two causes, so the file is looked up to pick the message. The
    // error_code form does not throw, and a failed lookup is reported as the file not being there.
    if (!showLogs(logPath)) {
      std::error_code ec;
      Say(std::filesystem::is_regular_file(logPath, ec)
              ? "Cannot show the log file: the launcher cannot open a folder window on this system. "
                "It is " + logPath
              : "Cannot show the log file: " + logPath + " is not there");
    }
  }
  if (ui.Button("settings/exportlog", {x + 192, y, 180, 40}, "Export the log",
                ButtonKind::Secondary, exportLogs && !logPath.empty(), kButton)) {
    // The export returns its own message, which is shown for success and failure alike.
    Say(exportLogs(logPath));
  }
  y += 56;
  EndScrolled(area, offset, y);
}

// One edition slot's game size: its shape, the sizes of that shape on a slider, and where its sound
// settings are. A choice is kept in the slot's own settings file, where the game reads the size it
// starts at.
float LauncherUi::DrawGameSize(int slot, float x, float y, float w, float labelW, bool idle) {
  const GameSettingsSource& source = gameSettings_;
  SizeSlot& state = sizeSlots_[static_cast<size_t>(slot)];
  // The callbacks of the source are optional, and calling an empty std::function throws, so each
  // is tested first and replaced by an empty path, an empty list or 0.
  const std::filesystem::path folder = source.slotUserFolder ? source.slotUserFolder(slot) : std::filesystem::path();
  using Size = GameSettingsSource::Size;
  auto sizesOf = [&](int shape) { return source.sizesForShape ? source.sizesForShape(shape) : std::vector<Size>{}; };
  // The settings file and the size list are read once per opening instead of every frame;
  // DrawOverlay clears the flag when no panel is open.
  if (!state.read) {
    state.read = true;
    const Size now = source.sizeOfCode ? source.sizeOfCode(SavedGameSizeCode(folder)) : Size{};
    // Picks the shape nearest to the saved size's ratio, for example 1280 by 720 gives about 1.78,
    // and caps it at the last label. A height of 0 takes shape 0, which also avoids dividing by
    // zero.
    state.shape = now.height > 0 && !source.shapes.empty()
                      ? std::min(launcher::NearestShape(static_cast<double>(now.width) / now.height),
                                 static_cast<int>(source.shapes.size()) - 1)
                      : 0;
    state.sizes = sizesOf(state.shape);
    state.index = source.closestIndex ? source.closestIndex(state.shape, now) : 0;
    state.sound = source.soundSettings ? source.soundSettings(slot) : std::filesystem::path();
  }
  const char* key = slot == 0 ? "us" : "eur";
  const std::string title = slot == 0 ? "US game" : "European game";
  // Turns the selected size into its code and writes it to the slot's folder. It does nothing
  // without sizes or a way to get the code.
  auto keep = [&] {
    if (state.sizes.empty() || !source.codeOfSize) return;
    state.index = std::clamp(state.index, 0, static_cast<int>(state.sizes.size()) - 1);
    std::string error;
    if (!KeepGameSizeCode(folder, source.codeOfSize(state.sizes[static_cast<size_t>(state.index)]), error))
      Say("Cannot keep the game size: " + error);
  };

  text.Draw(style::kBodyBold, x, y + 10, title + ": shape", colour::kInk);
  // The segments change this copy, not the state. They are drawn even while work is running, but a
  // press then is ignored and the next frame shows the kept shape again.
  int shape = state.shape;
  if (ui.Segmented(std::string("settings/size/") + key + "/shape", {x + labelW, y, w - labelW, 40}, source.shapes, {},
                   shape) &&
      idle && shape != state.shape) {
    // The old size has to be taken before the list is replaced; it is what closestIndex matches
    // within the new shape.
    const Size before = state.sizes.empty() ? Size{} : state.sizes[static_cast<size_t>(state.index)];
    state.shape = shape;
    state.sizes = sizesOf(shape);
    state.index = source.closestIndex ? source.closestIndex(shape, before) : 0;
    keep();
  }
  y += 50;
  char figure[64] = "";
  if (!state.sizes.empty()) {
    state.index = std::clamp(state.index, 0, static_cast<int>(state.sizes.size()) - 1);
    const Size& size = state.sizes[static_cast<size_t>(state.index)];
    snprintf(figure, sizeof figure, "Size  %dx%d", size.width, size.height);
  }
  text.Draw(style::kBodyBold, x, y + 10, figure, colour::kInk);
  // Five sizes give positions 0 to 4. An empty list gives 0 to 0 instead of an upper end of -1,
  // and the slider is disabled.
  if (ui.Slider(std::string("settings/size/") + key, {x + labelW, y, w - labelW, 40}, state.index, 0,
                std::max(static_cast<int>(state.sizes.size()) - 1, 0), idle && !state.sizes.empty())) {
    keep();
  }
  y += 48;
  const std::string sound =
      state.sound.empty() ? "Sound settings: the game's own, no file found" : "Sound settings: " + state.sound.string();
  text.Draw(style::kSmall, x + labelW, y, text.Fit(style::kSmall, sound, w - labelW, false), colour::kInkSoft);
  return y + 34;
}

// Lists the port's own entry first, then the rows of MadeWithRows. An entry's place in this list
// is also its widget id and what openLicence_ holds, so the order must stay the same between
// frames.
void LauncherUi::DrawLicences(Rect area) {
  std::vector<MadeWith> rows{PortLicense()};
  for (MadeWith& row : MadeWithRows(text)) rows.push_back(std::move(row));
  const float offset = BeginScrolled("licences", area);
  const float w = area.w - 16;
  float y = area.y - offset;
  for (size_t i = 0; i < rows.size(); ++i) {
    const MadeWith& row = rows[i];
    const bool open = openLicence_ == static_cast<int>(i);
    // A row without a notice gets no disclosure and cannot be opened. openLicence_ holds a single
    // index, so opening one notice closes another, and -1 means none is open.
    if (!row.notice.empty() &&
        ui.Disclosure("licences/" + std::to_string(i), {area.x, y, w, 26}, area.x + 9, y + 12, 9,
                      open, true)) {
      openLicence_ = open ? -1 : static_cast<int>(i);
    }
    // The heading names what is credited, its version and its licence; a font that did not load has
    // no version to name.
    std::string line = row.name;
    if (!row.version.empty()) line += " " + row.version;
    if (!row.license.empty()) line += ": " + row.license;
    text.Draw(style::kBodyBold, area.x + 26, y + 2, text.Fit(style::kBodyBold, line, w - 26, false),
              colour::kInk);
    y += 30;
    if (open) {
      // Uses the state from before the press, so a notice opens or closes on the next frame.
      y += text.DrawWrapped(style::kSmall, area.x + 26, y, w - 26, row.notice, colour::kInk, 0);
    }
    y += 10;
  }
  EndScrolled(area, offset, y);
}

}  // namespace kvl::ui
