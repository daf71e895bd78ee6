// Films for the tests, written in-process with FFmpeg's own encoders: a QuickTime movie of Sorenson
// Video 1 pictures, 160 x 120 at 10 pictures a second, with or without a sound track.
#pragma once

#include <filesystem>

namespace kvl::kit {

enum class FilmSound {
  ImaQtStereo,  // stereo QuickTime IMA ADPCM at 22050 Hz
  PcmU8,        // mono unsigned 8-bit PCM, which the film player does not play
  None,
};

struct FilmShape {
  int width = 160;
  int height = 120;
  int pictures = 20;  // 2 s at 10 a second
  FilmSound sound = FilmSound::ImaQtStereo;
  bool rawPictures = false;  // uncompressed RGB pictures, of any size, which the film player refuses
};

// Writes the film; picture n is a flat grey of luma 16 + 10 x n (so it can be told apart). False
// when FFmpeg refused.
bool WriteFilm(const std::filesystem::path& path, const FilmShape& shape = {});

}  // namespace kvl::kit
