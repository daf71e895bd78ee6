/*
 * Checks the game's text tables and fonts byte by byte, guesses the language of the text and
 * builds character maps for a second table layout. CheckTable gathers which bytes the text uses,
 * how often and on which lines; CheckFont holds the used bytes against the glyphs, and
 * TextLanguage weighs the counts. Letter, Used and Undrawn turn those same collections into words
 * for messages. No changing state is kept here: callers carry the collections from one step to the
 * next. Byte b has its character at 8 + 2 * (b - 1) in a forward map, so byte 0 never has one.
 */
#include "assets/translations/unofficial_language.h"

#include <algorithm>
#include <cstdio>

#include "assets/containers/sha256.h"
#include "assets/files/manifest.h"
#include "base/code_page_map.h"

namespace kvl::assets {

// Each row gives the file name, the number stored at byte 4 of that file and its number of lines.
// CheckTable holds a file against all three.
const std::array<Table, 21> kTables = {{
    {"errormsg.str", 1000, 89},          {"ingredient.str", 1001, 4},
    {"tag_system.str", 1002, 332},       {"thoughts.str", 1003, 18},
    {"kidstates.str", 1004, 22},         {"staffstates.str", 1005, 6},
    {"uitext.str", 1006, 474},           {"uihelptext.str", 1007, 589},
    {"chat_commands.str", 1008, 182},    {"themenames.str", 1009, 4},
    {"object_names.str", 1010, 374},     {"handyman_names.str", 1011, 35},
    {"mechanic_names.str", 1012, 35},    {"entertainer_names.str", 1013, 35},
    {"guard_names.str", 1014, 35},       {"researcher_names.str", 1015, 35},
    {"female_names.str", 1016, 21},      {"itemtypes.str", 1017, 26},
    {"loannames.str", 1018, 18},         {"staff_types.str", 1019, 10},
    {"keyboard.str", 1020, 21},
}};

namespace {

// Each byte is widened before it is shifted, so a high byte of 0x80 or more cannot run into the
// sign bit of an int. Callers check that four bytes are there.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
// Fills in a place that Put16 reserved earlier; WriteTree needs this for distances it learns only
// later.
void Set16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

bool UsableMap(const std::vector<uint8_t>& map) {
  CodePageMapHead head;
  return ReadCodePageMapHead(map.data(), map.size(), head);
}

bool AsciiLetter(uint32_t u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

}  // namespace

// Accepts relative paths with forward slashes only: "a/b" and "a/b/" pass, while "/a", "a//b",
// "../a" and "c:a" do not. Tabs and line breaks are refused too; they are what parts the fields
// and records of an inventory.
bool SafePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find_first_of(std::string("\\:\t\n\r")) != std::string::npos) return false;
  size_t from = 0;
  while (from < path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(from, slash - from);
    if (part.empty() || part == "." || part == "..") return false;
    from = slash + 1;  // one trailing '/' ends the walk here
  }
  return true;
}

// The name needs something before the extension, so ".wm4" alone is refused. The comparison is
// case-sensitive and expects lower case.
bool GeneralFont(const std::string& name) {
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".wm4") != 0) return false;
  if (name.rfind("date", 0) == 0 || name.rfind("cash", 0) == 0) return false;
  return name != "matisse36.wm4";
}

// The head is checked first, then each line is walked command by command. The three collections
// are added to as the walk goes, so after a failure they still hold what was read before the
// damage, and several tables can share them.
bool CheckTable(const std::string& name, const std::vector<uint8_t>& bytes, std::set<uint8_t>& used,
                ByteCounts& counts, LetterUses& uses, std::string& error) {
  const Table* row = nullptr;
  for (const Table& t : kTables)
    if (name == t.file) row = &t;
  if (!row || bytes.size() < 12 || !std::equal(bytes.begin(), bytes.begin() + 4, "WMST") ||
      Le32(bytes, 4) != row->number) {
    error = name + ": not a supported game text table";
    return false;
  }
  // Held in 64 bits so that 4 * n cannot wrap for a huge count from a damaged file.
  const uint64_t n = Le32(bytes, 8);
  const uint64_t rest = bytes.size() - 12;
  // Two tables have a second accepted length: 473 lines where the row says 474, and 176 where it
  // says 182.
  const bool second = (row->number == 1006 && n == 473) || (row->number == 1008 && n == 176);
  if (n != row->lines && !second) {
    error = name + ": its line count differs from the game's (" + std::to_string(n) + ")";
    return false;
  }
  if (rest < 4 * n) {
    error = name + ": truncated offset table";
    return false;
  }
  for (uint64_t i = 1; i <= n; ++i) {
    const uint64_t o = Le32(bytes, 12 + 4 * (i - 1));
    // Offsets count from the end of the 12-byte head and must lie past the offset table. With 4
    // lines the smallest is 16, which is byte 28 of the file.
    if (o < 4 * n || o % 4 != 0 || 12 + o >= bytes.size()) {
      error = name + ": invalid string offset";
      return false;
    }
    std::set<uint8_t> inLine;
    uint64_t at = 12 + o;
    for (;;) {
      // Leaving the loop by break means damage and reaches the error below it; the jump to
      // lineDone is the only good end. The position never passes the end, so the subtraction
      // cannot wrap.
      if (bytes.size() - at < 4) break;
      const uint32_t word = Le32(bytes, at);
      at += 4;
      // The low byte is the command and the upper 24 bits its argument. The word 0x00000501 is
      // command 1 with 5 text bytes, which take up 8 because text is padded to whole words.
      const uint32_t op = word & 0xFF, arg = word >> 8;
      if (op == 0) goto lineDone;
      if (op == 1) {
        const uint64_t padded = (uint64_t{arg} + 3) / 4 * 4;
        if (bytes.size() - at < padded) break;
        for (uint64_t k = 0; k < arg; ++k) {
          const uint8_t b = bytes[at + k];
          ++counts[b];
          // Control bytes are counted but need no glyph, so they are kept out of the used set.
          if (b <= 31) continue;
          used.insert(b);
          // The uses count lines and not occurrences: a letter that appears three times in one
          // line adds one. Only the first four line numbers are kept, while the count goes on, so
          // Used can tell how many are left out.
          if (!inLine.insert(b).second) continue;
          Uses& u = uses[b][name];
          if (u.lines.size() < 4) u.lines.push_back(static_cast<uint32_t>(i));
          ++u.count;
        }
        at += padded;
      } else if (op == 3) {
        if (bytes.size() - at < 4 * uint64_t{arg}) break;
        at += 4 * uint64_t{arg};
      } else if (op > 6) {
        break;
      }
    }
    error = name + ": a string is damaged or unterminated";
    return false;
  lineDone:;
  }
  return true;
}

// Returns false only for a damaged font. A letter that the text uses but an intact font leaves
// blank goes into the undrawn set, and the font still passes.
bool CheckFont(const std::string& name, const std::vector<uint8_t>& bytes, const std::set<uint8_t>& used,
               bool general, std::set<uint8_t>& undrawn, std::string& error) {
  if (bytes.size() < 8 || !std::equal(bytes.begin(), bytes.begin() + 4, "F4MW") || bytes[5] == 0) {
    error = name + ": damaged font";
    return false;
  }
  // The number at byte 6 is the last glyph's index: glyph k draws byte value k, from 0 to N.
  const uint64_t last = Le16(bytes, 6);
  const uint64_t glyphs = last + 1;
  if (last == 0 || bytes.size() - 8 < 4 * glyphs) {
    error = name + ": truncated font";
    return false;
  }
  for (uint64_t k = 0; k < glyphs; ++k) {
    const uint64_t g = Le32(bytes, 8 + 4 * k);
    // Glyph offsets count from the start of the file. With 256 glyphs the table ends at 8 + 1024,
    // so no offset may be below 1032, and 24 bytes of glyph head must fit behind it.
    if (g < 8 + 4 * glyphs || g > bytes.size() || bytes.size() - g < 24) {
      error = name + ": invalid glyph offset";
      return false;
    }
    const uint64_t length = Le32(bytes, g + 4), p = Le32(bytes, g + 8), flags = Le32(bytes, g + 12);
    const uint64_t width = Le16(bytes, g + 16), height = Le16(bytes, g + 18);
    // One unit of p stands for two pixels, so a glyph of 10 by 7 needs p of at least 35. The upper
    // bound on p also bounds the unpacking loop below.
    if (length > bytes.size() - g - 24 || p > 16777216 || flags > 3 || 2 * p < width * height) {
      error = name + ": damaged glyph data";
      return false;
    }
    const size_t data = g + 24;
    if (flags & 1) {
      const uint64_t nibbles = 2 * length;
      // High half first. A nonzero nibble is one pixel; a zero is followed by a count and one more
      // nibble, or by a second zero that ends the glyph. The bytes 0x50 0x37 0x00 are one pixel, a
      // run of three and the end, so 4 pixels.
      auto nibble = [&](uint64_t i) { return i % 2 ? bytes[data + i / 2] & 0xF : bytes[data + i / 2] >> 4; };
      uint64_t pixels = 0, i = 0;
      bool ended = false, bad = false;
      while (i < nibbles && !ended && !bad) {
        if (nibble(i++) != 0) {
          ++pixels;
        } else if (i >= nibbles) {
          bad = true;
        } else {
          const uint64_t count = nibble(i++);
          if (count == 0) {
            ended = true;
          } else if (i >= nibbles) {
            bad = true;
          } else {
            ++i;
            pixels += count;
          }
        }
        // Tested on every step, so a run cannot push the total beyond what the glyph declares.
        if (pixels > 2 * p) bad = true;
      }
      if (bad || !ended) {
        error = name + ": damaged compressed glyph";
        return false;
      }
    } else if (flags & 2) {
      // One bit per pixel: p of 35 means 70 pixels, for which 9 bytes are enough.
      if (8 * length < 2 * p) {
        error = name + ": truncated one-bit glyph";
        return false;
      }
    } else if (length < p) {
      error = name + ": truncated glyph pixels";
      return false;
    }
    // Values up to 32 are left out, since a space is rightly blank. The upper bound keeps the cast
    // to a byte from wrapping onto another letter.
    if (general && k >= 33 && k <= 255 && used.count(static_cast<uint8_t>(k)) &&
        (width * height == 0 || Le16(bytes, g + 22) == 0))
      undrawn.insert(static_cast<uint8_t>(k));
  }
  return true;
}

// Turns byte counts into character counts through the map and compares the shares of telling
// letters. An empty result means undecided: the map is unusable, there is too little text or the
// shares fit no language clearly.
std::string TextLanguage(const ByteCounts& counts, const std::vector<uint8_t>& mbtouni) {
  if (!UsableMap(mbtouni)) return "";
  const uint64_t n = std::min<uint64_t>(MapEntries(mbtouni), 255);
  uint64_t c = 0, d = 0;
  std::array<uint64_t, 256> t{};
  for (uint64_t v = 1; v <= n; ++v) {
    const uint32_t u = Le16(mbtouni, 8 + 2 * (v - 1));
    const uint64_t k = counts[v];
    if (AsciiLetter(u)) {
      c += k;
    } else if (u >= 0x80 && u <= 0xFF) {
      t[u] += k;
      // 0xD7 and 0xF7 are the multiplication and division signs, not letters.
      if (u >= 0xC0 && u != 0xD7 && u != 0xF7) d += k;
    }
  }
  auto sum = [&](std::initializer_list<int> codes) {
    uint64_t s = 0;
    for (int x : codes) s += t[x];
    return s;
  };
  auto range = [&](int from, int to) {
    uint64_t s = 0;
    for (int x = from; x <= to; ++x) s += t[x];
    return s;
  };
  // More letters from the upper range than ASCII ones points to a non-Latin alphabet, so only
  // Greek and the Cyrillic languages are tried here, and this branch never falls through to the
  // Latin ones.
  if (c < d) {
    const uint64_t G = range(0xC1, 0xFE) - t[0xD2];
    // Shares are compared by multiplying out, which avoids rounding: 1000 * x >= 50 * G asks for 5
    // percent, so with G at 1000 the sum must reach 50.
    if (G >= 200 && G >= 2 * c && 4 * (t[0xC0] + t[0xE0]) < t[0xC1] + t[0xE1] &&
        2 * (t[0xCE] + t[0xEE]) < t[0xCF] + t[0xEF] &&
        1000 * sum({0xDC, 0xDD, 0xDE, 0xDF, 0xFC, 0xFD, 0xFE}) >= 50 * G)
      return "Greek";
    if (t[0xC0] + t[0xE0] < t[0xC1] + t[0xE1]) return "";
    const uint64_t C = range(0xC0, 0xFF) + sum({0x80, 0x81, 0x83, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A,
                                               0x9C, 0x9D, 0x9E, 0x9F, 0xA1, 0xA2, 0xA3, 0xA5, 0xA8, 0xAA,
                                               0xAF, 0xB2, 0xB3, 0xB4, 0xB8, 0xBA, 0xBC, 0xBD, 0xBE, 0xBF});
    if (C < 200 || C < 2 * c) return "";
    const uint64_t S = sum({0x80, 0x81, 0x83, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D, 0x9E, 0x9F,
                            0xA3, 0xBC, 0xBD, 0xBE});
    if (1000 * S >= 10 * C) return "";
    const uint64_t B = t[0xA1] + t[0xA2];
    // Has to come before the Ukrainian test, because 0xB2 and 0xB3 count in both and Belarusian
    // text could pass for Ukrainian.
    if (1000 * B >= 5 * C) return 4 * (t[0xC8] + t[0xE8]) < t[0xB2] + t[0xB3] ? "Belarusian" : "";
    const uint64_t K = sum({0xA5, 0xAA, 0xAF, 0xB2, 0xB3, 0xB4, 0xBA, 0xBF});
    const uint64_t R = t[0xDB] + t[0xFB] + t[0xDD] + t[0xFD];
    if (1000 * K >= 20 * C) return 500 * (R + sum({0xA8, 0xB8, 0xDA, 0xFA})) < C ? "Ukrainian" : "";
    // Between the two thresholds no name is given. With C at 10000, Russian needs R of at least 50
    // and Bulgarian needs it below 10, so an R of 30 stays undecided.
    if (1000 * R >= 5 * C && 1000 * K < 5 * C) return "Russian";
    if (1000 * R < C && 1000 * (t[0xDA] + t[0xFA]) >= 10 * C) return "Bulgarian";
    return "";
  }
  const uint64_t T = c + range(0x80, 0xFF);
  // Also keeps T from being 0 in the division below.
  if (T < 1000) return "";
  // Thousandths rounded down: 19 of 4000 gives 4, which misses a limit of 5.
  auto P = [&](uint64_t x) { return 1000 * x / T; };
  const uint64_t rr = t[0xD8] + t[0xF8];
  if (P(t[0xA3] + t[0xB3]) >= 5 && P(t[0xA5] + t[0xB9]) >= 2 && sum({0x8C, 0x9C, 0x8F, 0x9F, 0xAF, 0xBF}) > 0 &&
      1000 * rr < T)
    return "Polish";
  if (1000 * (t[0xA3] + t[0xB3]) >= T) return "";
  if (P(rr) >= 4 && P(t[0xCC] + t[0xEC]) >= 4 && t[0xD9] + t[0xF9] > 0) return "Czech";
  const uint64_t A = t[0xC3] + t[0xE3];
  const uint64_t V = sum({0xC1, 0xE1, 0xC9, 0xE9, 0xCD, 0xED, 0xD3, 0xF3, 0xDA, 0xFA});
  const uint64_t W = sum({0xAA, 0xBA, 0xDE, 0xFE});
  if (P(A) >= 10 && P(W) >= 5 && t[0xCE] + t[0xEE] > 0 && 10 * V < A) return "Romanian";
  const uint64_t O = t[0xD5] + t[0xF5];
  if (P(O) >= 4 && t[0xDB] + t[0xFB] > 0 && t[0xD6] + t[0xF6] > 0 && 4 * A < O && 4 * (t[0xC7] + t[0xE7]) < O &&
      1000 * rr < T)
    return "Hungarian";
  const uint64_t I = t[0xFD], Gb = t[0xD0] + t[0xF0];
  if (P(I) >= 20 && P(W) >= 4 && Gb > 0 && 2 * Gb < I && 4 * V < I) return "Turkish";
  return "";
}

// Needs at least 100 words, a tenth of them from the common list, and 500 letters for each foreign
// one. Damage is not reported here; a damaged line or table just stops adding words.
bool EnglishText(const std::map<std::string, std::vector<uint8_t>>& tables, const std::vector<uint8_t>& mbtouni) {
  static const std::set<std::string> kCommon = {"the", "of",   "to",   "and", "you", "your", "this", "with",
                                                "for", "have", "will", "are", "be",  "it",   "not",  "can"};
  const uint64_t n = MapEntries(mbtouni);
  uint64_t words = 0, common = 0, letters = 0, foreign = 0;
  std::string word;
  auto endWord = [&] {
    if (word.empty()) return;
    ++words;
    if (kCommon.count(word)) ++common;
    word.clear();
  };
  for (const auto& [tableName, b] : tables) {
    if (b.size() <= 11) continue;
    const uint64_t rows = Le32(b, 8);
    for (uint64_t r = 0; r < rows; ++r) {
      // The number of rows comes from the file, so this keeps a false one from reading offsets
      // past the end.
      if (b.size() < 16 || (b.size() - 12) / 4 <= r) break;
      uint64_t at = 12 + uint64_t{Le32(b, 12 + 4 * r)};
      if (at >= b.size()) break;
      for (;;) {
        // Skipping by an argument can move the position beyond the end, where the subtraction
        // alone would wrap to a huge number.
        if (at > b.size() || b.size() - at < 4) break;
        const uint32_t word32 = Le32(b, at);
        at += 4;
        const uint32_t op = word32 & 0xFF, arg = word32 >> 8;
        if (op == 1) {
          for (uint64_t k = 0; k < arg && at + k < b.size(); ++k) {
            const uint8_t byte = b[at + k];
            uint32_t code = byte;
            // Without a usable map the byte itself is taken as the character code.
            if (n > 0) code = (byte == 0 || byte > n) ? 0 : Le16(mbtouni, 8 + 2 * (byte - 1));
            if (AsciiLetter(code)) {
              // Setting bit 0x20 makes an ASCII letter lower case: "T", 0x54, becomes 0x74.
              word += static_cast<char>((code & 0xFF) | 0x20);
              ++letters;
            } else {
              endWord();
              if ((code >= 0xC0 && code <= 0x24F && code != 0xD7 && code != 0xF7) ||
                  (code >= 0x370 && code <= 0x1FFF) || code > 0x2FFF)
                ++foreign;
            }
          }
          // A word never continues into the next text command.
          endWord();
          at += (uint64_t{arg} + 3) / 4 * 4;
        } else if (op == 3) {
          at += 4 * uint64_t{arg};
        } else if (op != 2 && op != 4 && op != 5 && op != 6) {
          break;
        }
      }
    }
  }
  return words >= 100 && letters >= 500 * foreign && 10 * common >= words;
}

// Looks the content up by size and hash. Content recorded for both regions, or for neither, tells
// nothing, so the result is empty.
std::string Origin(const std::vector<uint8_t>& data) {
  bool us = false, eur = false;
  for (const ManifestRecord* r : FindByContent(data.size(), Sha256::Of(data.data(), data.size()))) {
    if (r->editions & (static_cast<EditionSet>(Edition::Us) | static_cast<EditionSet>(Edition::UsPc))) us = true;
    if (r->editions & (static_cast<EditionSet>(Edition::Eur) | static_cast<EditionSet>(Edition::EurPc))) eur = true;
  }
  if (us && !eur) return "the US edition's";
  if (eur && !us) return "the European edition's";
  return "";
}

// Limited to the entries the file really holds, so a byte from 1 up to this number can be looked
// up without reading past the end. An unreadable map gives 0.
uint32_t MapEntries(const std::vector<uint8_t>& mbtouni) {
  CodePageMapHead head;
  if (!ReadCodePageMapHead(mbtouni.data(), mbtouni.size(), head)) return 0;
  return static_cast<uint32_t>(std::min<size_t>(head.SingleByteEntries(), (mbtouni.size() - kCodePageMapHead) / 2));
}

std::string Letter(uint8_t byte, const std::vector<uint8_t>& mbtouni) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", byte);
  std::string text = std::string("byte ") + hex;
  if (byte == 0 || byte > MapEntries(mbtouni)) return text;
  const uint16_t u = Le16(mbtouni, 8 + 2 * (byte - 1));
  if (!((u >= 0x21 && u <= 0x7E) || (u >= 0xA1 && u <= 0xFF))) return text;
  std::string character;
  if (u < 0x80) {
    character = static_cast<char>(u);
  } else {
    // Two-byte UTF-8, enough for the characters up to 0xFF that get here: 0xE9 becomes 0xC3 0xA9.
    character += static_cast<char>(0xC0 | u >> 6);
    character += static_cast<char>(0x80 | (u & 0x3F));
  }
  return text + " (\"" + character + "\")";
}

// Each table named in the uses must be among the candidate's files, since at() throws otherwise. A
// letter on 7 lines of a table lists the four that were kept and "3 others".
std::string Used(uint8_t byte, const LetterUses& uses, const Candidate& candidate) {
  const auto found = uses.find(byte);
  if (found == uses.end()) return "";
  std::vector<std::string> parts;
  for (const auto& [table, use] : found->second) {
    std::vector<std::string> items;
    for (uint32_t line : use.lines) items.push_back(std::to_string(line));
    if (use.count > use.lines.size()) items.push_back(std::to_string(use.count - use.lines.size()) + " others");
    parts.push_back(translation::FileName(*candidate.files.at(table)) + (use.count == 1 ? " line " : " lines ") +
                    translation::Listed(items));
  }
  return translation::Listed(parts);
}

// Describes at most three letters, so with five the text ends in "and 2 other letters". Above
// three fonts only the first is named: five become that one "and 4 other fonts".
std::string Undrawn(const std::map<uint8_t, std::vector<std::string>>& undrawn, uint64_t fontCount,
                    const LetterUses& uses, const Candidate& candidate, const std::vector<uint8_t>& mbtouni) {
  std::string text;
  size_t made = 0;
  for (const auto& [byte, fonts] : undrawn) {
    if (made == 3) {
      text += "; and " + std::to_string(undrawn.size() - 3) + " other letters";
      break;
    }
    std::string part;
    if (fonts.size() == fontCount) {
      part = "no font in it draws ";
    } else {
      part = fonts.size() <= 3 ? translation::Listed(fonts)
                               : fonts[0] + " and " + std::to_string(fonts.size() - 1) + " other fonts";
      part += fonts.size() == 1 ? " does" : " do";
      part += " not draw ";
    }
    part += Letter(byte, mbtouni) + ", used in " + Used(byte, uses, candidate);
    text += (made ? "; " : "") + part;
    ++made;
  }
  return text;
}

namespace {

// Writes the runs from lo up to but not including hi as a search tree, each node before its
// children, in the layout that ReverseByte walks. The distances start as 0, meaning no child, and
// are filled in once the child's position is known.
void WriteTree(const std::vector<std::pair<uint32_t, uint32_t>>& runs, const std::map<uint32_t, uint8_t>& byteOf,
               size_t lo, size_t hi, std::vector<uint8_t>& out) {
  if (lo == hi) return;
  // The lower middle keeps the tree balanced: of four runs the second becomes the root, with one
  // below and two above.
  const size_t mid = lo + (hi - lo - 1) / 2;
  const size_t node = out.size();
  Put16(out, static_cast<uint16_t>(runs[mid].first));
  Put16(out, 0);
  Put16(out, static_cast<uint16_t>(runs[mid].second));
  Put16(out, 0);
  for (uint32_t u = runs[mid].first; u <= runs[mid].second; ++u) Put16(out, byteOf.at(u));
  if (lo < mid) {
    Set16(out, node + 2, static_cast<uint16_t>(out.size() - node));
    WriteTree(runs, byteOf, lo, mid, out);
  }
  if (mid + 1 < hi) {
    Set16(out, node + 6, static_cast<uint16_t>(out.size() - node));
    WriteTree(runs, byteOf, mid + 1, hi, out);
  }
}

}  // namespace

// Converts between tables of 249 and 248 characters, which differ by the entry 0x2019 at index 20,
// and builds the matching reverse map. Removing it moves later characters down by one byte, so
// byte 22 becomes byte 21. The outputs are written only on success.
bool OtherCodePage(const std::vector<uint8_t>& mbtouni, std::vector<uint8_t>& mbtouniOut,
                   std::vector<uint8_t>& unitombOut) {
  CodePageMapHead head;
  if (!ReadCodePageMapHead(mbtouni.data(), mbtouni.size(), head)) return false;
  const uint64_t n = head.tableLength;
  if (n < 1 || mbtouni.size() < 2 * n + 8) return false;
  std::vector<uint16_t> entries;
  for (uint64_t k = 0; k < n; ++k) entries.push_back(Le16(mbtouni, 8 + 2 * k));
  if (n == 249) {
    // Another character at this place means a different table, and removing it would lose a
    // letter.
    if (entries[20] != 0x2019) return false;
    entries.erase(entries.begin() + 20);
  } else if (n == 248) {
    entries.insert(entries.begin() + 20, 0x2019);
  } else {
    return false;
  }
  // The head as the game's loader reads it: the same lead-byte count, the new table's length.
  std::vector<uint8_t> map(mbtouni.begin(), mbtouni.begin() + 6);
  uint8_t length[2];
  if (!CodePageMapLengthBytes(mbtouni[4], static_cast<uint16_t>(entries.size()), length)) return false;
  map.push_back(length[0]);
  map.push_back(length[1]);
  for (uint16_t u : entries) Put16(map, u);
  std::map<uint32_t, uint8_t> byteOf;
  // The first entry wins, so a character listed twice maps back to its lowest byte. At most 249
  // entries keep k + 1 within a byte.
  for (size_t k = 0; k < entries.size(); ++k) byteOf.emplace(entries[k], static_cast<uint8_t>(k + 1));
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (const auto& [u, b] : byteOf) {
    // The map is sorted by character, so neighbours come in sequence: 0x41, 0x42, 0x43 and 0x61
    // give the runs 0x41 to 0x43 and 0x61 alone.
    if (!runs.empty() && u == runs.back().second + 1)
      runs.back().second = u;
    else
      runs.emplace_back(u, u);
  }
  // The tag comes first so that the root lands at offset 4, where readers of the tree begin.
  std::vector<uint8_t> reverse = {'W', 'M', 'U', 'M'};
  WriteTree(runs, byteOf, 0, runs.size(), reverse);
  mbtouniOut = std::move(map);
  unitombOut = std::move(reverse);
  return true;
}

// True only if both built maps are known files of the given edition. After a mismatch the outputs
// already hold the built maps, so they mean something only when this returns true.
bool FittingCodePage(const std::vector<uint8_t>& mbtouni, const std::string& origin,
                     std::vector<uint8_t>& mbtouniOut, std::vector<uint8_t>& unitombOut) {
  if (origin.empty() || !OtherCodePage(mbtouni, mbtouniOut, unitombOut)) return false;
  return Origin(mbtouniOut) == origin && Origin(unitombOut) == origin;
}

}  // namespace kvl::assets
