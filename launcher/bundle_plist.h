// The Mac side of the game's own application: property-list text (read by a plain text search and
// written as fixed lines), the test whether a bundle runs a given program, and the game's icon as an
// icns file. Nothing on Linux calls these but the installed-application upkeep and the updater.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/icon.h"

namespace kvl::launcher {

// The string value of a key of an XML property list, exactly as written; empty when the key is
// missing or its value is not a string.
std::string PlistString(const std::string& plist, const std::string& key);
// The game bundle's property list, made from the launcher's; us is the edition flag.
std::string GamePlist(bool us, const std::string& launcherPlist);
// The launcher's property list with an icon-file entry ("icon") when it names none.
std::string LauncherBundlePlist(const std::string& launcherPlist);
// True when the bundle's own program (Contents/MacOS/ and its CFBundleExecutable) is the very file
// at the program path.
bool AppRunsProgram(const std::string& bundle, const std::string& program);
// A 16-digit hexadecimal fingerprint of the picture's size and pixels.
std::string IconKey(const assets::IconImage& image);
// The picture resampled to edge x edge, colour weighted by coverage and opacity; width and height 0
// for a bad source or edge.
assets::IconImage ResampleIcon(const assets::IconImage& image, int edge);
// An icns file of PNG elements from 16 to 1024 pixels; empty when the picture can't be encoded.
std::vector<uint8_t> EncodeIcns(const assets::IconImage& image);

}  // namespace kvl::launcher
