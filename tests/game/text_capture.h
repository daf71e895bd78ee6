// Reading the file a run's KVL_TEXT_CAPTURE names: a line "table<TAB>row<TAB>text" for each row of
// the game's text tables the run looked up, once. The window tests check with it that what the kit
// shows reads as words.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kvl::test {

// The rows looked up that do not read as words: the kit's fill-ins ("T<table> R<row>"), rows past a
// table's end and the ride database's "MISSING STRING". `rows` gets the number of rows looked up.
inline std::vector<std::string> FillInsLookedUp(const std::filesystem::path& capture, size_t* rows) {
  std::vector<std::string> bad;
  const std::string text = ReadFile(capture);
  *rows = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t', line.find('\t') + 1);
    if (tab == std::string::npos) continue;
    ++*rows;
    const std::string words = line.substr(tab + 1);
    unsigned table = 0, row = 0;
    char tail = 0;
    if (std::sscanf(words.c_str(), "T%u R%u%c", &table, &row, &tail) == 2 || words == "(no such row)" ||
        words.find("MISSING STRING") != std::string::npos)
      bad.push_back(line);
  }
  return bad;
}

}  // namespace kvl::test
