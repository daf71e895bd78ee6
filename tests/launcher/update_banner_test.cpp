// The update banner on Home, driven by clicks as a player meets it: Update runs the installation's
// script, Restart starts the switch and closes the launcher, and an answer with nothing to do is a
// passing notice.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/updater.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::ui::Updater;

// The surface and the layout share this size, so a rectangle from UpdateBannerRect can be used
// directly as surface pixels.
constexpr float kBannerW = 925, kBannerH = 685;

// The launcher's screen drawn by SDL's software renderer into memory, so that the test needs no
// window and can read the pixels back.
struct Home {
  Home(kvl::ui::ImportBackend& backend)
      : surface(SDL_CreateSurface(static_cast<int>(kBannerW), static_cast<int>(kBannerH), SDL_PIXELFORMAT_RGBA32)),
        renderer(SDL_CreateSoftwareRenderer(surface)),
        ui(std::make_unique<kvl::ui::LauncherUi>(renderer, backend)) {}
  // The reverse of the order of creation: the ui was given the renderer, and the renderer draws
  // into the surface, so each must go before what it uses.
  ~Home() {
    ui.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  void Frame() { ui->Frame(1.0f, kBannerW, kBannerH, 1); }
  // A click takes two frames, one with the press and one with the release, with the pointer at the
  // same place in both.
  void Click(float x, float y) {
    ui->input.x = x;
    ui->input.y = y;
    ui->input.down = ui->input.pressed = true;
    Frame();
    ui->input.down = false;
    ui->input.released = true;
    Frame();
  }
  // The banner's right-most button.
  void ClickBannerButton(const char* label) {
    const kvl::ui::Rect r = kvl::ui::UpdateBannerRect(kBannerW, kBannerH);
    // The centre of the button is half its width in from the banner's right margin of 14. The
    // width depends on the label, so the label passed in must be the one being shown.
    Click(r.x + r.w - 14 - ui->ui.ButtonWidth(label, 0) / 2, r.y + r.h / 2);
  }
  bool BannerDrawn() {
    const kvl::ui::Rect r = kvl::ui::UpdateBannerRect(kBannerW, kBannerH);
    // SDL queues drawing commands, so without the flush the surface could still hold an older
    // picture.
    SDL_FlushRenderer(renderer);
    kvl::ui::Rgba c;
    // A point 8 in from the lower left corner shows the banner's background, whose colour tells
    // whether it was drawn.
    SDL_ReadSurfacePixel(surface, static_cast<int>(r.x + 8), static_cast<int>(r.y + r.h - 8), &c.r, &c.g, &c.b, &c.a);
    return c.r == kvl::ui::colour::kYellowSoft.r && c.g == kvl::ui::colour::kYellowSoft.g &&
           c.b == kvl::ui::colour::kYellowSoft.b;
  }
  // Frames until the updater's job has ended.
  void Settle(Updater& updater) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Nothing here calls Poll, so the frames have to carry the updater on. At least one is drawn,
    // and after 20 seconds the loop gives up and leaves it to the caller's checks to fail.
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      Frame();
    } while ((updater.CurrentPhase() == Updater::Looking || updater.CurrentPhase() == Updater::Updating) &&
             std::chrono::steady_clock::now() < until);
  }

  SDL_Surface* surface;
  SDL_Renderer* renderer;
  std::unique_ptr<kvl::ui::LauncherUi> ui;
};

class UpdateBanner : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "build");
    fs::create_directories(root_ / "source");
    std::ofstream(root_ / "channel.txt") << "stable\n";
    std::ofstream(root_ / "source" / "install.sh") << "#!/bin/sh\n";
    // Set outright because the mode of a new file depends on the umask, and a script that its
    // group or others can write to is refused.
    chmod((root_ / "source" / "install.sh").c_str(), 0755);
    fs::create_directories(data_);
    // Newer than the 0.6.5 the tests pass as running, so the banner is there on the first frame
    // without any check.
    std::ofstream(data_ / "launcher.ini") << "update_found=0.7.0\n";
    backend_ = std::make_unique<kvl::ui::ImporterBackend>(data_.string());
    std::string error;
    ASSERT_TRUE(backend_->Open(error)) << error;
  }
  kvl::ui::UpdaterHooks Hooks(const std::string& newest) {
    kvl::ui::UpdaterHooks hooks;
    hooks.latestRelease = [newest](const kvl::net::Limits&) { return kvl::net::Release{true, newest, ""}; };
    hooks.onlinePointer = nullptr;
    // Takes the place of the script. It has to leave a program that can be started in build-next,
    // since a reported success without one does not end in Ready.
    hooks.run = [this](const kvl::proc::Options& options) {
      options.onLine("STEP 1/1 Building");
      fs::create_directories(root_ / "build-next");
      std::ofstream(root_ / "build-next" / "kvl_launcher") << "#!/bin/sh\n";
      fs::permissions(root_ / "build-next" / "kvl_launcher", fs::perms::owner_all);
      options.onLine("RESULT ok 0.7.0");
      kvl::proc::Result result;
      result.started = true;
      result.exitCode = 0;
      return result;
    };
    // Keeps the command line instead of starting a process.
    hooks.spawn = [this](const std::vector<std::string>& args, const std::string&, std::string&) {
      spawned_.push_back(args);
      return true;
    };
    return hooks;
  }

  // Must stay first: the two paths below are built from it, and being destroyed last it outlives
  // the backend that works in the folder.
  kvl::test::TempDir dir_;
  fs::path root_ = dir_ / "k";
  fs::path data_ = dir_ / "data";
  std::unique_ptr<kvl::ui::ImporterBackend> backend_;
  std::vector<std::vector<std::string>> spawned_;
};

TEST_F(UpdateBanner, UpdateThenRestart) {
  Updater updater(*backend_, {"0.6.5", {root_.string()}}, nullptr, Hooks("0.7.0"));
  Home home(*backend_);
  // The updater is declared before home and so outlives it. The test also detaches it before
  // either is destroyed.
  home.ui->SetUpdater(&updater);
  home.Frame();
  EXPECT_TRUE(home.BannerDrawn());
  home.ClickBannerButton("Update");
  // The job may already have moved from Looking to Updating, so the test asks only that it has
  // begun.
  EXPECT_NE(updater.CurrentPhase(), Updater::Idle);
  home.Settle(updater);
  ASSERT_EQ(updater.CurrentPhase(), Updater::Ready) << updater.Failure();
  EXPECT_FALSE(home.ui->TakeQuit());
  home.ClickBannerButton("Restart");
  EXPECT_TRUE(home.ui->TakeQuit());
  ASSERT_EQ(spawned_.size(), 1u);
  // The first two arguments are /bin/sh and the script's path, so the option is the third.
  EXPECT_EQ(spawned_[0][2], "--swap-and-launch");
  home.ui->SetUpdater(nullptr);
}

TEST_F(UpdateBanner, NothingNewerIsAPassingNotice) {
  // The remembered 0.7.0 brings up the banner, but the fresh answer is the running 0.6.5. Update
  // must trust the fresh answer and never reach the script.
  Updater updater(*backend_, {"0.6.5", {root_.string()}}, nullptr, Hooks("0.6.5"));
  Home home(*backend_);
  home.ui->SetUpdater(&updater);
  home.Frame();
  home.ClickBannerButton("Update");
  home.Settle(updater);
  EXPECT_EQ(home.ui->CurrentNotice(), "Already up to date");
  EXPECT_TRUE(spawned_.empty());
  home.Frame();
  EXPECT_FALSE(home.BannerDrawn());  // nothing newer to offer any more
  home.ui->SetUpdater(nullptr);

  // Without an updater, or with nothing found, there is no banner.
  Home plain(*backend_);
  plain.Frame();
  EXPECT_FALSE(plain.BannerDrawn());
}

}  // namespace
