// Upkeep of what an installation made by the install script leaves on the desktop: the shortcut's
// "icon.ico" in the installation's root and, on a Mac, the launcher's application bundle. Their icons
// are replaced only when their bytes change. On Linux nothing calls these yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvl::launcher {

// What keeping an icon file came to.
inline constexpr int kIconNothingToDo = 0;
inline constexpr int kIconUnchanged = 1;
inline constexpr int kIconWritten = 2;
inline constexpr int kIconWriteFailed = 3;

// The installation's "icon.ico" when the program folder is its "build" folder and the file is there;
// else empty.
std::string ShortcutIconFile(const std::string& programFolder);
// The first "VLA:KVL Launcher.app" in the candidate folders whose program belongs to the installation
// running from the program folder; else empty.
std::string InstallerApp(const std::vector<std::string>& folders, const std::string& programFolder);
// Writes the bytes to the file through a ".part" file and a rename, unless it holds them already.
int KeepIconFile(const std::string& file, const std::vector<uint8_t>& bytes, std::string& error);
// Keeps the bundle's Contents/Resources/icon.icns when its Info.plist names the icon file "icon".
int RefreshAppIcns(const std::string& bundle, const std::vector<uint8_t>& icns, std::string& error);

}  // namespace kvl::launcher
