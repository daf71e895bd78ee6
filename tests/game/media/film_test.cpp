// The film front end over the real film player: kit films under the user folder's "Data/Movies",
// played on the test's own sound clock so a film ends after a bounded number of frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/config.h"
#include "game/media/movie.h"
#include "game/shell/korvoland.h"
#include "sound/device/movie.h"
#include "sound/device/sound_device.h"
#include "tests/kit/films.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

uint64_t gFakeNow = 1000000000;
uint64_t FakeClock() { return gFakeNow; }

class FilmFrontEnd : public testing::Test {
 protected:
  void SetUp() override {
    kvl::config().userFolder = dir_.path();
    kvl::config().movies = 1;
    kvl::config().mute = 1;
    fs::create_directories(dir_ / "Data/Movies");
    kvl::gSoundClock = FakeClock;
    savedWidth_ = gScreenWidth;
    savedHeight_ = gScreenHeight;
    gScreenWidth = 1024;
    gScreenHeight = 768;
    MOVIE_SetVolume(1023);
  }
  void TearDown() override {
    MOVIE_Close();
    gScreenWidth = savedWidth_;
    gScreenHeight = savedHeight_;
    MOVIE_SetVolume(1023);
    kvl::gSoundClock = kvl::SoundSteadyNs;
    kvl::config().movies = 1;
    kvl::config().userFolder.clear();
  }
  fs::path Film(const std::string& name) const { return dir_ / "Data/Movies" / name; }

  kvl::test::TempDir dir_;
  kvl::test::LogCapture log_;
  int32_t savedWidth_ = 0, savedHeight_ = 0;
};

TEST_F(FilmFrontEnd, AKitFilmPlaysOverThePictureUntilItEnds) {
  ASSERT_TRUE(kvl::kit::WriteFilm(Film("logo.mov")));
  EXPECT_EQ(MOVIE_Tick(), 1);  // nothing open yet

  ASSERT_EQ(MOVIE_Play("Data:Movies:logo.mov", nullptr, 0, 102, 0), 1);
  ASSERT_NE(gMovie, nullptr);
  // A 4:3 picture of 1024 x 768: the film is 1024 wide and 768 x 352 / 480 high, 102 down.
  const Rect box = (*gMovie)->box;
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 102);
  EXPECT_EQ(box.right, 1024);
  EXPECT_EQ(box.bottom, 665);
  EXPECT_TRUE((*gMovie)->playing);
  EXPECT_EQ((*gMovie)->volume, 256);

  int frames = 0;
  for (; frames < 100; ++frames) {
    gFakeNow += 101000000;  // a little over one picture of the film a frame
    if (MOVIE_Tick()) break;
  }
  EXPECT_LT(frames, 100) << "the film never ended";
  EXPECT_GE(frames, 15) << "the film ended before its pictures were shown";
  EXPECT_EQ(MOVIE_Tick(), 1);  // an ended film stays ended

  // Playing again replaces the open film; stopping leaves none open.
  ASSERT_EQ(MOVIE_Play("Data:Movies:logo.mov", nullptr, 0, 102, 0), 1);
  EXPECT_EQ(MOVIE_Tick(), 0);
  MOVIE_Stop();
  EXPECT_EQ(gMovie, nullptr);
  EXPECT_EQ(MOVIE_Tick(), 1);
  EXPECT_FALSE(log_.Has("bailed"));
}

TEST_F(FilmFrontEnd, AFilmThatCannotBeOpenedGivesNothingAndTwoLogLines) {
  std::ofstream(Film("words.mov")) << "just some words\n";
  struct Case {
    std::string name;
    bool filmsOn;
    int error;
  };
  const Case cases[] = {
      {"Data:Movies:missing.mov", true, -43},
      {"Data:Movies:words.mov", true, -2048},
      {"Data:Movies:" + std::string(300, 'a') + ".mov", true, -43},  // longer than a length byte holds
      {"Data:Movies:words.mov", false, -4},
  };
  for (const Case& c : cases) {
    kvl::config().movies = c.filmsOn ? 1 : 0;
    kvl::test::LogCapture log;
    EXPECT_EQ(MOVIE_Play(c.name.c_str(), nullptr, 0, 0, 0), 0) << c.error;
    EXPECT_EQ(gMovie, nullptr);
    EXPECT_TRUE(log.Has("debug: bailed: error " + std::to_string(c.error) + "\n")) << log.Text();
    EXPECT_TRUE(log.Has("debug: bailed out")) << c.error;
    EXPECT_EQ(MOVIE_Tick(), 1);
  }
}

TEST_F(FilmFrontEnd, TheVolumeReachesTheNextFilm) {
  ASSERT_TRUE(kvl::kit::WriteFilm(Film("day.mov")));
  const struct {
    int32_t volume, movieVolume;
  } cases[] = {{0, 0}, {512, 128}, {1023, 256}};
  for (const auto& c : cases) {
    MOVIE_SetVolume(c.volume);
    EXPECT_EQ(gMovieVolume, c.movieVolume) << c.volume;
    ASSERT_EQ(MOVIE_Play("Data:Movies:day.mov", nullptr, 0, 102, 0), 1);
    EXPECT_EQ((*gMovie)->volume, c.movieVolume) << c.volume;
  }
}

}  // namespace
