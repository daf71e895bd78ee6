/*
 * Runs the QuickTime-style movie calls on small films written into a temporary user folder. A film
 * goes from a game path to a file spec, then to a reference number from OpenMovieFile, then to a
 * movie from NewMovieFromFile, which MoviesTask advances and DisposeMovie ends. Film time comes
 * from a clock that the tests step by hand, so playback is exact and needs no waiting. Refusals
 * are checked by error code and by the line they leave in a captured log. The last test covers the
 * box arithmetic without any film.
 */
#include "sound/device/movie.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "sound/device/sound_device.h"
#include "tests/host/fresh_process.h"
#include "tests/kit/films.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Nanoseconds, moved on by the tests alone. It is not reset between tests, so they rely on
// differences and not on its absolute value.
uint64_t gFakeNow = 1000000000;
uint64_t FakeClock() { return gFakeNow; }

// Films under the user folder's "Data/Movies", reached by their game paths; the clock is the test's.
class MovieTest : public testing::Test {
 protected:
  void SetUp() override {
    kvl::config().userFolder = dir_.path();
    // The configuration is shared by the whole process, and one test below switches films off
    // without switching them on again, so each test sets it anew.
    kvl::config().movies = 1;
    kvl::config().mute = 0;
    fs::create_directories(dir_ / "Data/Movies");
    kvl::gSoundClock = FakeClock;
  }
  void TearDown() override {
    // Later tests in this process would otherwise see a clock that stands still.
    kvl::gSoundClock = kvl::SoundSteadyNs;
    kvl::config().userFolder.clear();
  }
  fs::path Film(const std::string& name) const { return dir_ / "Data/Movies" / name; }
  FSSpec Spec(const std::string& name) const {
    std::string path = "Data:Movies:" + name;
    // The file call takes a Pascal string, whose first byte is the length: "Data:Movies:a.mov" is
    // stored as 17 and then its characters. A path must therefore stay within 255 bytes.
    std::basic_string<unsigned char> pascal(1, static_cast<unsigned char>(path.size()));
    pascal.append(path.begin(), path.end());
    FSSpec spec{};
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a spec.
    EXPECT_EQ(FSMakeFSSpec(0, 0, pascal.c_str(), &spec), noErr) << name;
    return spec;
  }
  // Opens and makes the movie; its result.
  OSErr Make(const std::string& name, Movie& movie) {
    FSSpec spec = Spec(name);
    int16_t ref = 0;
    OSErr err = OpenMovieFile(&spec, &ref, 1);
    // When opening fails, movie keeps the value the caller gave it; past this point
    // NewMovieFromFile decides it.
    if (err != 0) return err;
    return NewMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr);
  }

  kvl::test::TempDir dir_;
  kvl::test::LogCapture log_;
};

TEST_F(MovieTest, FilmsSwitchedOffAnswerMinusFourWithOneLogLine) {
  ASSERT_TRUE(kvl::kit::WriteFilm(Film("a.mov")));
  kvl::config().movies = 0;
  // The line is logged once and then held back, so what an earlier test already told must be
  // forgotten before counting.
  kvl::film::ForgetSwitchedOffToldForTests();
  FSSpec spec = Spec("a.mov");
  for (int i = 0; i < 2; ++i) {
    int16_t ref = 0;
    // The film exists and is valid, so the refusal can come from the switch alone.
    EXPECT_EQ(OpenMovieFile(&spec, &ref, 1), -4);
    EXPECT_EQ(ref, -1);
  }
  std::string text = log_.Text();
  const std::string line = "movies are switched off: the game skips them";
  ASSERT_NE(text.find(line), std::string::npos);
  // Searching again from one character past the first match shows that the second refusal added no
  // line.
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

TEST_F(MovieTest, ReferenceNumbersCountFromOneHundredAndServeOneMovie) {
  if (kvl::test::RanInFreshProcess()) return;  // the numbers count once per process
  // Opening does not look at the contents: this file gets a number, and making the movie from it
  // is what fails further down.
  std::ofstream(Film("a.mov")) << "x";
  fs::create_directories(Film("folder.mov"));
  FSSpec spec = Spec("a.mov");
  int16_t first = 0, second = 0;
  ASSERT_EQ(OpenMovieFile(&spec, &first, 1), 0);
  ASSERT_EQ(OpenMovieFile(&spec, &second, 1), 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(second, 101);

  // No FSMakeFSSpec call produced this spec, so it leads to no file. It gets the same -43, file
  // not found, as the folder below.
  FSSpec unknown{};
  unknown.parID = 12345;
  int16_t ref = 0;
  EXPECT_EQ(OpenMovieFile(&unknown, &ref, 1), -43);
  EXPECT_EQ(ref, -1);
  FSSpec folder = Spec("folder.mov");
  EXPECT_EQ(OpenMovieFile(&folder, &ref, 1), -43);

  // A pointer that is not null shows that the failing call itself clears it.
  Movie movie = reinterpret_cast<Movie>(1);
  EXPECT_EQ(NewMovieFromFile(&movie, 999, nullptr, nullptr, 0, nullptr), -43);
  EXPECT_EQ(movie, nullptr);
  // A failed attempt uses up the number as well, which is why the next call no longer finds it.
  EXPECT_EQ(NewMovieFromFile(&movie, first, nullptr, nullptr, 0, nullptr), -2048);  // "x" is no film
  EXPECT_EQ(NewMovieFromFile(&movie, first, nullptr, nullptr, 0, nullptr), -43);    // the number is spent
}

TEST_F(MovieTest, FilesFfmpegMustNotFollowAreRefused) {
  // The list below names this playable film. If FFmpeg followed the list, making the movie would
  // succeed, so the refusal proves that it does not.
  ASSERT_TRUE(kvl::kit::WriteFilm(Film("real.mov")));
  std::ofstream(Film("text.mov")) << "just some words\n";
  std::ofstream(Film("list.mov")) << "ffconcat version 1.0\nfile real.mov\n";
  for (const char* name : {"text.mov", "list.mov"}) {
    Movie movie = nullptr;
    EXPECT_EQ(Make(name, movie), -2048) << name;
    EXPECT_EQ(movie, nullptr);
    EXPECT_TRUE(log_.Has(std::string("movie: cannot read ") + Film(name).string())) << name;
  }
}

TEST_F(MovieTest, PicturesOfAnotherCodecOrOverTheLargestSizeAreRefused) {
  struct Case {
    const char* name;
    int width, height;
    const char* line;
  };
  // The first film has a modest size and fails on its codec. The other two are raw as well but log
  // a different line, so the size is refused before a decoder is sought. At 4112 by 2 they have
  // just 8224 pixels, which shows that each side is limited, not the area.
  const Case cases[] = {{"raw.mov", 32, 16, "movie: no decoder for the picture of "},
                        {"wide.mov", 4112, 2, "movie: cannot read "},
                        {"tall.mov", 2, 4112, "movie: cannot read "}};
  for (const Case& c : cases) {
    kvl::kit::FilmShape shape;
    shape.width = c.width;
    shape.height = c.height;
    shape.pictures = 1;
    shape.sound = kvl::kit::FilmSound::None;
    shape.rawPictures = true;
    ASSERT_TRUE(kvl::kit::WriteFilm(Film(c.name), shape)) << c.name;
    Movie movie = nullptr;
    EXPECT_EQ(Make(c.name, movie), -2048) << c.name;
    EXPECT_EQ(movie, nullptr);
    EXPECT_TRUE(log_.Has(c.line + Film(c.name).string())) << c.name;
  }
}

TEST_F(MovieTest, TheKitFilmShowsEveryPictureInOrderWithItsSound) {
  struct Case {
    kvl::kit::FilmSound sound;
    bool hasSound;
  };
  for (const Case& c : {Case{kvl::kit::FilmSound::ImaQtStereo, true}, Case{kvl::kit::FilmSound::PcmU8, false},
                        Case{kvl::kit::FilmSound::None, false}}) {
    kvl::kit::FilmShape shape;
    shape.sound = c.sound;
    ASSERT_TRUE(kvl::kit::WriteFilm(Film("kit.mov"), shape));
    Movie movie = nullptr;
    ASSERT_EQ(Make("kit.mov", movie), 0);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(log_.Has("movie: kit.mov"));
    Rect box{};
    GetMovieBox(movie, &box);
    EXPECT_EQ(box.right, 160);
    EXPECT_EQ(box.bottom, 120);
    EXPECT_EQ(box.top, 0);
    // Only QuickTime IMA sound is decoded: an 8-bit track is not on the codec list and plays silent.
    EXPECT_EQ((*movie)->soundStream != nullptr, c.hasSound);

    // The rate is not set yet, so repeated calls must not move past the first picture.
    for (int i = 0; i < 10; ++i) MoviesTask(movie, 0);  // stopped: the first picture stays
    EXPECT_EQ((*movie)->shownTime, 0.0);
    SetMovieRate(movie, GetMoviePreferredRate(movie));
    std::vector<double> shown;
    // The limit of 100 calls turns a film that never ends into a failure instead of a hang; 20
    // pictures of 0.1 seconds need about 21.
    for (int call = 0; call < 100 && !IsMovieDone(movie); ++call) {
      MoviesTask(movie, 0);
      // A call may show the same picture again, so a time is noted just when it changes.
      if ((*movie)->hasShownFrame && (shown.empty() || shown.back() != (*movie)->shownTime))
        shown.push_back((*movie)->shownTime);
      // At call n the film stands at n * 0.101 seconds. The lead over picture n grows to 19 ms at
      // the last one, 1.919 against 1.9, which is less than a picture, so none is skipped.
      gFakeNow += 101000000;  // a little over a picture, clear of rounding at the picture times
    }
    EXPECT_TRUE(IsMovieDone(movie));
    ASSERT_EQ(shown.size(), 20u) << testing::PrintToString(shown);
    for (size_t n = 0; n < shown.size(); ++n) EXPECT_NEAR(shown[n], n * 0.1, 1e-9) << n;
    if (c.hasSound) {
      EXPECT_GT(SDL_GetAudioStreamQueued((*movie)->soundStream), 0);
    }
    DisposeMovie(movie);
  }
}

TEST_F(MovieTest, FilmTimeFollowsTheClockAndRateAndVolumeSetsTheGain) {
  ASSERT_TRUE(kvl::kit::WriteFilm(Film("kit.mov")));
  Movie movie = nullptr;
  ASSERT_EQ(Make("kit.mov", movie), 0);
  EXPECT_EQ(GetMovieTime(movie, nullptr), 0);
  SetMovieRate(movie, 65536);
  gFakeNow += 2500000000ull;
  // Film time counts 600 units a second: 2.5 seconds at rate 65536, which is 1.0 in 16.16 fixed
  // point, make 1500.
  EXPECT_EQ(GetMovieTime(movie, nullptr), 1500);
  SetMovieRate(movie, 32768);
  gFakeNow += 2000000000ull;
  // Half rate adds 2 * 0.5 * 600 = 600 to the 1500 already reached. A rate change must keep the
  // time played so far and not rescale it.
  EXPECT_EQ(GetMovieTime(movie, nullptr), 2100);
  StopMovie(movie);
  gFakeNow += 2000000000ull;
  EXPECT_EQ(GetMovieTime(movie, nullptr), 2100);

  ASSERT_NE((*movie)->soundStream, nullptr);
  // Volume is 8.8 fixed point, so 256 is full gain and 128 is half. Negative volumes are legal in
  // QuickTime and count as silence.
  for (auto [volume, gain] : {std::pair<int16_t, float>{128, 0.5f}, {256, 1.0f}, {0, 0.0f}, {-5, 0.0f}}) {
    SetMovieVolume(movie, volume);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain((*movie)->soundStream), gain) << volume;
  }
  DisposeMovie(movie);

  // Without a movie every call has its no-movie answer.
  EXPECT_TRUE(IsMovieDone(nullptr));
  EXPECT_EQ(GetMovieTime(nullptr, nullptr), 0);
  MoviesTask(nullptr, 0);
}

TEST(FilmBox, ScalesTheGameBoxToPixelsOrTakesThePicturesOwnSize) {
  struct Case {
    Rect box;
    int aw, ah, pw, ph;
    kvl::film::Box want;
  };
  // Rect runs top, left, bottom, right, while the result is x, y, width, height. Row one doubles
  // 640x480 because 800x600 maps to 1600x1200; row two gives width 720 - 80 and height 540 - 60.
  // Row three is empty and takes the picture's 160x120 without scaling. Row four has width but no
  // height, which counts as empty too; it keeps its corner, and its zero game size must not be
  // divided by.
  const Case cases[] = {
      {{0, 0, 480, 640}, 800, 600, 1600, 1200, {0, 0, 1280, 960}},
      {{60, 80, 540, 720}, 800, 600, 800, 600, {80, 60, 640, 480}},
      {{0, 0, 0, 0}, 800, 600, 1600, 1200, {0, 0, 160, 120}},
      {{10, 10, 10, 300}, 0, 0, 640, 480, {10, 10, 160, 120}},
  };
  for (const Case& c : cases) {
    kvl::film::Box got = kvl::film::BoxInPixels(c.box, c.aw, c.ah, c.pw, c.ph, 160, 120);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
  }
}

}  // namespace
