// Rows of the Licences panel: the launcher's own licence and the libraries and fonts it uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvl::ui {

class Text;

struct MadeWith {
  std::string name;
  std::string version;
  std::string license;
  std::string notice;
};

MadeWith PortLicense();
// Nine rows in a fixed order; versions come from the libraries in use and the embedded fonts.
std::vector<MadeWith> MadeWithRows(const Text& text);

// The FFmpeg row's notice for the licence the library reports (avcodec_license()): the preface
// naming it and where this program's source is published, then its text.
std::string FfmpegNotice(std::string_view reported);
// The FFmpeg row for the licence the library reports; null when FFmpeg cannot be opened.
MadeWith FfmpegRow(const char* reported);

// major.minor.micro of SDL_GetVersion()'s number.
std::string SdlVersionText(int packed);
// libjpeg's JPEG_LIB_VERSION as the library names its releases: 62 is "6b".
std::string JpegVersionText(int libVersion);

}  // namespace kvl::ui
