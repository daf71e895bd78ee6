// The update banner along the foot of Home: the newer release the check found, the update run's
// progress, the build waiting for a restart, or why the update did not finish.
#include <SDL3/SDL_misc.h>
#include <SDL3/SDL_timer.h>

#include <algorithm>

#include "launcher/ui/launcher_ui.h"
#include "launcher/updater.h"

namespace kvl::ui {
namespace {

constexpr Style kBannerTitle{Face::FredokaSemiBold, 17};
constexpr Style kBannerButton{Face::FredokaSemiBold, 17};
constexpr float kMargin = 24;
constexpr uint64_t kNoticeMs = 4500;

}  // namespace

// A strip with the same margin at the left, right and bottom: a window 800 wide gives x = 24 and a
// width of 752.
Rect UpdateBannerRect(float w, float h) {
  return {kMargin, h - kMargin - kUpdateBannerHeight, w - 2 * kMargin, kUpdateBannerHeight};
}

bool LauncherUi::UpdateBannerShown() const { return updater_ != nullptr && updater_->Visible(); }

// Once a frame: the updater's finished work, and its notice for a few seconds.
void LauncherUi::PollUpdater() {
  const uint64_t now = SDL_GetTicks();
  if (updateNoticeUntil_ != 0 && now >= updateNoticeUntil_) {
    // Cleared only if the updater's own text is still showing; a message that replaced it in the
    // meantime stays.
    if (notice_ == updateNotice_) notice_.clear();
    updateNoticeUntil_ = 0;
  }
  if (updater_ == nullptr) return;
  // Polled before the notice is taken, so one raised by this poll shows in the same frame.
  updater_->Poll();
  std::string notice = updater_->TakeNotice();
  if (notice.empty()) return;
  // Both copies are needed: the second is what the expiry above compares with. A new notice
  // replaces the old one and restarts the time, with 0 standing for no notice pending.
  notice_ = updateNotice_ = std::move(notice);
  updateNoticeUntil_ = now + kNoticeMs;
}

// Chooses the texts and buttons by phase, places the buttons, fits the text into what is left, and
// then draws each button and acts on it in the same pass. The title and line are drawn before any
// action runs, so a phase changed by a button shows from the next frame.
void LauncherUi::DrawUpdateBanner(float w, float h) {
  if (!UpdateBannerShown()) return;
  Updater& updater = *updater_;
  const Rect r = UpdateBannerRect(w, h);
  canvas.Outlined(r, 12, 2, colour::kYellowSoft, colour::kInk);

  struct Action {
    const char* id;
    const char* label;
    ButtonKind kind;
    bool enabled;
  };
  std::vector<Action> actions;
  std::string title, line;
  float progress = -2;  // below -1: no bar
  switch (updater.CurrentPhase()) {
    case Updater::Looking:
      title = "Getting version " + updater.Found() + " ready";
      line = "Asking for the newest release";
      progress = -1;
      break;
    case Updater::Updating:
      title = "Getting version " + updater.Found() + " ready";
      line = updater.StepText();
      progress = -1;
      break;
    case Updater::Ready:
      title = "Version " + updater.BuiltVersion() + " is ready";
      line = "Restart the launcher to use it";
      actions.push_back({"update/restart", "Restart", ButtonKind::Primary, true});
      break;
    case Updater::Failed:
      title = "The update did not finish";
      line = updater.Failure();
      actions.push_back({"update/dismiss", "OK", ButtonKind::Plain, true});
      break;
    // Covers Idle and any phase not named above. Update can be pressed only in Idle and when the
    // check got an answer, while What's new stays enabled.
    default:
      title = "Version " + updater.Found() + " is out";
      line = updater.NoAnswer() ? "No internet connection just now" : "This launcher is " +
                                                                          updater.CurrentBuild().version;
      actions.push_back({"update/news", "What's new", ButtonKind::Secondary, true});
      actions.push_back({"update/update", "Update", ButtonKind::Primary,
                         updater.CurrentPhase() == Updater::Idle && !updater.NoAnswer()});
      break;
  }

  float right = r.x + r.w - 14;
  // Holds pointers into actions, so nothing may be added to that vector from here on.
  std::vector<std::pair<const Action*, Rect>> placed;
  // Placed from the right edge inwards, so the last action listed sits rightmost. In a strip at x
  // = 24 and 752 wide, buttons of 100 and 120 start at 662 and 532 and leave right at 522.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    const float bw = ui.ButtonWidth(it->label, 0);
    right -= bw;
    placed.push_back({&*it, {right, r.y + (r.h - 38) / 2, bw, 38}});
    right -= 10;
  }
  // In that example the text gets 522 - 24 - 18 = 480. The floor of 40 keeps the width positive in
  // a narrow window.
  const float textW = std::max(40.0f, right - r.x - 18);
  text.Draw(kBannerTitle, r.x + 16, r.y + 10, text.Fit(kBannerTitle, title, textW, false), colour::kInk);
  if (progress >= -1) {
    // The line has 55% of the width and the bar the last 40%, leaving a gap of 5%: of 480, the
    // line may use 264 and the bar starts at 288. Shortening in the middle keeps the end of a long
    // step text visible.
    text.Draw(style::kSmall, r.x + 16, r.y + 34, text.Fit(style::kSmall, line, textW * 0.55f, true),
              colour::kInkSoft);
    ui.ProgressBar({r.x + 16 + textW * 0.6f, r.y + 36, textW * 0.4f, 14}, progress);
  } else {
    text.Draw(style::kSmall, r.x + 16, r.y + 34, text.Fit(style::kSmall, line, textW, true), colour::kInkSoft);
  }

  for (const auto& [action, rect] : placed) {
    if (!ui.Button(action->id, rect, action->label, action->kind, action->enabled, kBannerButton)) continue;
    const std::string id = action->id;
    if (id == "update/restart") {
      updater.Restart();
    } else if (id == "update/dismiss") {
      updater.Dismiss();
    } else if (id == "update/news") {
      // Held in a local because both the call and the failure message use it.
      const std::string url = updater.WhatsNewUrl();
      if (!SDL_OpenURL(url.c_str())) Say("Cannot open " + url + ": " + SDL_GetError());
    } else if (updater.Installed()) {
      // Reached by the one remaining id, update/update, and only for an installed launcher;
      // otherwise the user is told to download the version.
      updater.Update();
    } else {
      Say("This launcher was not installed by its install script, so it cannot update itself: download version " +
          updater.Found() + " from its page (What's new)");
    }
  }
}

}  // namespace kvl::ui
