/*
 * Builds the name, version, licence and notice strings of the licence panel. MadeWithRows
 * assembles the third-party list, taking some versions from the running library and others from
 * macros fixed at build time. Its last row comes from FfmpegRow, which branches on whether a
 * licence string was reported and passes a non-null one to FfmpegNotice for lookup in
 * kFfmpegLicences. PortLicense stands apart and supplies the launcher's own entry.
 */
#include "launcher/ui/versions.h"

#include <SDL3/SDL.h>
#include <archive.h>
#include <jpeglib.h>
#include <libavutil/version.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE

#include "launcher/net.h"
#include "launcher/program.h"
#include "launcher/ui/licence_data.h"
#include "launcher/ui/text.h"
#include "launcher/update_version.h"
#include "sound/device/movie.h"

namespace kvl::ui {

namespace {

constexpr char kJpegNotice[] =
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "Copyright (C) 1991-1998, Thomas G. Lane.\n"
    "It is provided \"as is\", without warranty of any kind.";

// The licences an FFmpeg build can report of itself (avcodec_license()), with the name its preface gives
// and the text that follows it.
struct FfmpegLicence {
  // Compared whole and case-sensitively, so a report that differs by one character counts as
  // unknown.
  const char* reported;
  const char* name;
  const char* text;
  const char* base;  // the licence a lesser one adds its permissions to, shown after it; may be null
};
// Only the LGPL 3 row has a base, because that licence is written as additions to GPL 3 and is
// incomplete without it.
constexpr FfmpegLicence kFfmpegLicences[] = {
    {"GPL version 2 or later", "GNU General Public License, version 2 or later", licensedata::kGpl2, nullptr},
    {"GPL version 3 or later", "GNU General Public License, version 3 or later", licensedata::kGpl3, nullptr},
    {"LGPL version 2.1 or later", "GNU Lesser General Public License, version 2.1 or later", licensedata::kLgpl,
     nullptr},
    {"LGPL version 3 or later", "GNU Lesser General Public License, version 3 or later", licensedata::kLgpl3,
     licensedata::kGpl3},
};

}  // namespace

// SDL 3 packs its version as major * 1000000 + minor * 1000 + micro, so 3002010 splits into 3, 2
// and 10.
std::string SdlVersionText(int v) {
  return update::Dotted(v / 1000000, (v / 1000) % 1000, v % 1000);
}

// The tens give the release and the units its letter, counted from 'a' as 1: 91 becomes "9a". A
// zero unit adds no letter, so 80 is plain "8".
std::string JpegVersionText(int libVersion) {
  std::string text = std::to_string(libVersion / 10);
  if (libVersion % 10 != 0) text += static_cast<char>('a' + libVersion % 10 - 1);
  return text;
}

// The notice is the short GPL statement with the project page filled in, followed by the full
// licence text, so the row can be read without a network.
MadeWith PortLicense() {
  std::string notice =
      "VLA/KVL Launcher\n"
      "Copyright (C) the VLA/KVL Launcher's contributors\n"
      "\n"
      "This program is free software: you can redistribute it and/or modify it under the terms of the GNU "
      "General Public License as published by the Free Software Foundation, either version 3 of the License, "
      "or (at your option) any later version.\n"
      "\n"
      "This program is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even "
      "the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public "
      "License for more details.\n"
      "\n"
      "Its complete source code is published at ";
  notice += net::kProjectPage;
  notice += ".\n\n";
  notice += licensedata::kGpl3;
  return MadeWith{"VLA/KVL Launcher", launcher::kVersionNumber, "GNU GPL version 3 or later", std::move(notice)};
}

// An unrecognised report still gives a usable notice: it quotes the string as it came and leaves
// out the licence text. The source offer in the middle is common to both cases.
std::string FfmpegNotice(std::string_view reported) {
  const FfmpegLicence* licence = nullptr;
  // The table's reported strings are all different, so at most one row matches and running on to
  // the end changes nothing.
  for (const FfmpegLicence& each : kFfmpegLicences) {
    if (reported == each.reported) licence = &each;
  }
  std::string notice = "This program uses FFmpeg to play the game's films.\n";
  if (licence != nullptr) {
    notice += "FFmpeg, as this program is linked with it, is licensed under the ";
    notice += licence->name;
    notice += ", whose text follows.\n";
  } else {
    notice += "FFmpeg, as this program is linked with it, reports its licence as: ";
    notice += reported;
    notice += ".\n";
  }
  notice +=
      "The complete corresponding source code and build files of this program, which let you build it again "
      "with a changed FFmpeg, are published with every release of the program at ";
  notice += net::kProjectPage;
  notice += "/releases.\n\n";
  if (licence != nullptr) {
    notice += licence->text;
    // The parentheses append the blank line first; the base text then goes onto the same string
    // after it.
    if (licence->base != nullptr) (notice += "\n\n") += licence->base;
  }
  return notice;
}

// The version comes from the libavutil headers used for the build, so it can be shown even when
// the library cannot be opened.
MadeWith FfmpegRow(const char* reported) {
  MadeWith row{"FFmpeg libavutil (the game's films)",
               update::Dotted(LIBAVUTIL_VERSION_MAJOR, LIBAVUTIL_VERSION_MINOR, LIBAVUTIL_VERSION_MICRO), "", ""};
  // This test must come before either use of the pointer: building a std::string or a string_view
  // from null is undefined.
  if (reported != nullptr) {
    row.license = reported;
    row.notice = FfmpegNotice(reported);
  } else {
    row.license = "not known: FFmpeg cannot be opened";
    row.notice =
        "This program uses FFmpeg to play the game's films.\n"
        "FFmpeg cannot be opened on this system, so the licence it was built under cannot be asked, and the "
        "game's films are skipped.";
  }
  return row;
}

std::vector<MadeWith> MadeWithRows(const Text& text) {
  std::vector<MadeWith> rows;
  // SDL and zlib are asked for their versions at run time; the libjpeg, libarchive and liblzma
  // rows below use header macros instead.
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
  // FFmpeg is opened here, when the panel is first drawn, not with the program.
  rows.push_back(FfmpegRow(film::FfmpegLicence()));
  return rows;
}

}  // namespace kvl::ui
