// launcher.ini: the launcher's settings file, one "key=value" a line.
//
// The file has several writers, in one process (the importer's state, the launcher's settings) and in
// several (a launcher window beside a command-line run). All of them go through UpdateLauncherIni,
// which holds the file's lock (an in-process mutex and "launcher.ini.lock" beside the file) while it
// reads the file afresh, applies its change and writes the result, so no writer loses what another
// saved before it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvl::assets {

struct LauncherIni {
  std::string data_folder;
  std::string last_choice;
  std::map<std::string, std::string> editions;  // "edition.<key>" lines by key
  // File order, duplicates kept. A line that holds no setting (the player's comment, a blank line, text
  // without "=") is a pair with an empty key and the line as it stands, so that it is written back
  // where it stood among the settings; no key a writer stores is empty.
  std::vector<std::pair<std::string, std::string>> others;
};

// A missing file reads as empty; false only when the file exists and cannot be read.
bool LoadLauncherIni(const std::string& path, LauncherIni& ini, std::string& error);
// Writes the whole file from ini through a temporary file of its own and one rename.
bool SaveLauncherIni(const std::string& path, const LauncherIni& ini, std::string& error);
// Under the launcher.ini lock: reads the file, lets change edit it, writes it back. The written
// contents are left in result when one is given. Nothing is written when the file cannot be read.
bool UpdateLauncherIni(const std::string& path, const std::function<void(LauncherIni&)>& change,
                       LauncherIni* result, std::string& error);

// Line breaks become spaces, so no value can break the line structure.
std::string OneLine(std::string text);
// The first pair with the key (later duplicates are kept but not read); nullptr when there is none.
const std::string* IniFirstValue(const LauncherIni& ini, const std::string& key);
// Gives every pair with the key the value, or appends one pair when there is none.
void StoreIniValue(LauncherIni& ini, const std::string& key, const std::string& value);

// The data folder for a launcher folder: its launcher.ini's data_folder, else the folder itself. A
// relative data_folder that names no folder with editions, in a launcher folder that has them, is the
// launcher folder itself (as an earlier version wrote it); note then says so, for the log.
std::string ResolveDataRoot(std::string root);
std::string ResolveDataRoot(std::string root, std::string* note);
// The folder that a data_folder value in the launcher.ini of the folder root names: an absolute value
// as it stands, a relative one under root, not under whatever folder the program was started in.
std::string DataFolderNamed(const std::string& root, const std::string& value);

}  // namespace kvl::assets
