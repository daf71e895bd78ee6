#include "launcher/ui/versions.h"

#include <SDL3/SDL.h>
#include <archive.h>
#include <jpeglib.h>
#include <libavutil/version.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE

#include "launcher/program.h"
#include "launcher/ui/licence_data.h"
#include "launcher/ui/text.h"
#include "launcher/update_version.h"

namespace kvl::ui {

namespace {

constexpr char kJpegNotice[] =
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "Copyright (C) 1991-1998, Thomas G. Lane.\n"
    "It is provided \"as is\", without warranty of any kind.";

constexpr char kFfmpegPreface[] =
    "This program uses FFmpeg to play the game's films.\n"
    "FFmpeg is licensed under the GNU Lesser General Public License, version 2.1 or later, "
    "whose text follows.\n"
    "The complete corresponding source code and build files of this program, which let you "
    "build it again with a changed FFmpeg, are published with every release of the program.\n"
    "\n";

}  // namespace

std::string SdlVersionText(int v) {
  return update::Dotted(v / 1000000, (v / 1000) % 1000, v % 1000);
}

std::string JpegVersionText(int libVersion) {
  std::string text = std::to_string(libVersion / 10);
  if (libVersion % 10 != 0) text += static_cast<char>('a' + libVersion % 10 - 1);
  return text;
}

MadeWith PortLicense() {
  // No licence has been chosen for the launcher yet: the row names it with its version only.
  return MadeWith{"VLA/KVL Launcher", launcher::kVersionNumber, "", ""};
}

std::vector<MadeWith> MadeWithRows(const Text& text) {
  std::vector<MadeWith> rows;
  rows.push_back({"SDL", SdlVersionText(SDL_GetVersion()), "zlib License", licensedata::kSdl});
  rows.push_back({"zlib", zlibVersion(), "zlib License", licensedata::kZlib});
  rows.push_back({"libjpeg (the game's pictures)", JpegVersionText(JPEG_LIB_VERSION),
                  "IJG License", kJpegNotice});
  rows.push_back({"libarchive (7-Zip and RAR archives)", ARCHIVE_VERSION_ONLY_STRING,
                  "BSD-2-Clause License", licensedata::kLibarchive});
  rows.push_back({"liblzma (XZ Utils)", LZMA_VERSION_STRING, "Zero-Clause BSD", licensedata::kXz});
  rows.push_back({"stb_truetype, stb_rect_pack",
                  std::string(KVL_STB_TRUETYPE_VERSION) + ", " + KVL_STB_RECT_PACK_VERSION,
                  "MIT License or public domain", licensedata::kStb});
  rows.push_back({"Fredoka (headings)", text.FontVersion(Face::FredokaBold),
                  "SIL Open Font License 1.1", licensedata::kFredoka});
  rows.push_back({"Nunito (text)", text.FontVersion(Face::NunitoRegular),
                  "SIL Open Font License 1.1", licensedata::kNunito});
  rows.push_back({"FFmpeg libavutil (the game's films)",
                  update::Dotted(LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR,
                                 LIBAVUTIL_VERSION_MICRO),
                  "GNU LGPL 2.1 or later", std::string(kFfmpegPreface) + licensedata::kLgpl});
  return rows;
}

}  // namespace kvl::ui
