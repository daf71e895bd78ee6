#include "assets/bkw_copy/bkw_scripts.h"

#include <cstring>

namespace kvl::assets {

namespace {

constexpr uint32_t kVersion = 0x00010F51;
constexpr uint32_t kInstructionsPerTick = 50;
constexpr uint32_t kStartEffect = 0x80000008;
constexpr uint32_t kBinVariables = 16;
constexpr size_t kHead = 52;  // up to and with the code word count

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool IsTopLevelScript(const std::string& name) {
  if (name.find('/') != std::string::npos) return false;
  const std::string lower = LowerAscii(name);
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".rse") == 0;
}

// An operand the bin script can carry over: a plain number, or one of the bin script's own variables.
// Code positions and texts would point into the old script, variables from 16 up past the new one's.
bool CarriesOver(uint32_t operand) {
  if ((operand >> 28) == 0) return true;
  return operand >= 0x40000000 && operand - 0x40000000 < kBinVariables;
}

// The first effect instruction with its four operands in a script that holds its stated code.
bool FindEffect(const std::vector<uint8_t>& script, std::vector<uint32_t>& effect) {
  if (script.size() < kHead || std::memcmp(script.data(), "RSSE", 4) != 0) return false;
  const uint64_t n = Le32(script.data() + 48);
  if (script.size() - kHead < 4 * n) return false;
  for (uint64_t i = 0; i + 5 <= n; ++i) {
    if (Le32(script.data() + kHead + 4 * i) != kStartEffect) continue;
    std::vector<uint32_t> words;
    for (uint64_t k = 0; k < 5; ++k) words.push_back(Le32(script.data() + kHead + 4 * (i + k)));
    for (size_t k = 1; k < 5; ++k) {
      if (!CarriesOver(words[k])) return false;
    }
    effect = std::move(words);
    return true;
  }
  return false;
}

std::vector<uint32_t> LitterBinCode(const std::vector<uint32_t>& effect) {
  const uint32_t k = static_cast<uint32_t>(effect.size());
  std::vector<uint32_t> code = {
      0x80000025, 0x10000000,                          // 0: name the script
      0x80000011, 0,          0,                       // 2: play the item's animation
      0x80000006,                                      // 5: the waiting point
      0x80000026, 0x40000000,                          // 6: test variable 0
      0x80000021, 0x20000010,                          // 8: not zero: word 16
      0x80000026, 0x40000001,                          // 10: test variable 1
      0x80000021, 0x20000000 + 36 + k,                 // 12: not zero: the reset
      0x8000001F, 0x20000005,                          // 14: back to waiting
      0x8000002F, 0x40000004, 0x40000000,              // 16: variable 4 += variable 0
      0x80000003, 0x40000000, 0,                       // 19: variable 0 = 0
      0x80000027, 0x40000004, 0x4000000B,              // 22: test variable 4 - variable 11
      0x80000022, 0x20000005,                          // 25: negative: back to waiting
      0x80000026, 0x4000000E,                          // 27: test variable 14
      0x80000021, 0x20000005,                          // 29: started already: back to waiting
      0x80000003, 0x4000000E, 1,                       // 31: variable 14 = 1
  };
  code.insert(code.end(), effect.begin(), effect.end());  // 34: start the flies
  const std::vector<uint32_t> tail = {
      0x8000001F, 0x20000005,                          // 34 + k: back to waiting
      0x80000003, 0x40000001, 0,                       // 36 + k: variable 1 = 0
      0x80000003, 0x40000004, 0,                       // 39 + k: variable 4 = 0
      0x8000000A, 2,                                   // 42 + k: stop the effects tagged 2
      0x80000003, 0x4000000E, 0,                       // 44 + k: variable 14 = 0
      0x8000001F, 0x20000005,                          // 47 + k: back to waiting
  };
  code.insert(code.end(), tail.begin(), tail.end());
  return code;
}

}  // namespace

std::vector<uint8_t> ScriptFile(uint32_t variables, const std::vector<uint32_t>& code, const std::string& text) {
  std::vector<uint8_t> out = {'R', 'S', 'S', 'E'};
  Put32(out, kVersion);
  Put32(out, variables & 0xFF);
  Put32(out, 0);
  Put32(out, kInstructionsPerTick);
  for (int i = 0; i < 3; ++i) Put32(out, 0);
  for (int i = 0; i < 4; ++i) out.insert(out.end(), {'P', 'a', 'd', ' '});
  Put32(out, static_cast<uint32_t>(code.size()));
  for (uint32_t word : code) Put32(out, word);
  Put32(out, static_cast<uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

std::vector<uint8_t> BuildAnimationScript(const std::string& itemName) {
  return ScriptFile(0, {0x80000025, 0x10000000, 0x80000011, 0, 0, 0x80000006, 0x8000001F, 0x20000005}, itemName);
}

bool GiveLitterBinScript(std::vector<BkwWadMember>& files, const std::string& itemName) {
  std::vector<uint32_t> effect;
  std::vector<BkwWadMember> kept;
  for (BkwWadMember& file : files) {
    if (!IsTopLevelScript(file.name)) {
      kept.push_back(std::move(file));
      continue;
    }
    if (effect.empty()) FindEffect(file.bytes, effect);
  }
  kept.push_back({itemName + ".RSE", ScriptFile(kBinVariables, LitterBinCode(effect), itemName)});
  files = std::move(kept);
  return !effect.empty();
}

}  // namespace kvl::assets
