/*
 * Assembles a script in one pass over its lines: directives fill header fields, labels record code
 * positions, and an instruction appends its opcode word followed by one word per operand. A label
 * operand is pushed as zero and noted in a fixup list, which is patched after the last line, so a
 * script may jump forward to a label defined later.
 */
#include "tests/kit/rse_assembler.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "game/rides/rsse.h"

namespace kvl::kit {

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Splits operands at commas outside quotes.
std::vector<std::string> Operands(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : text) {
    // The quotes stay in the operand, since the assembler tells a string by its first character.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A blank tail is no operand, so a bare mnemonic yields an empty list and matches an operand
  // count of zero.
  if (!Trim(cur).empty()) out.push_back(Trim(cur));
  return out;
}

int FindOp(const std::string& mnemonic) {
  // The table holds two entries per opcode, mnemonic first, so the index found is the opcode
  // number itself.
  for (int k = 0; k < kRSSEOpCount; ++k)
    if (mnemonic == kRSSEOpTable[2 * k]) return k;
  return -1;
}

}  // namespace

RseFile AssembleRse(const std::string& source, std::string* error) {
  RseFile file;
  std::map<std::string, uint32_t> labels;
  std::vector<std::pair<size_t, std::string>> fixups;  // code index, label
  std::map<std::string, uint32_t> strings;
  std::istringstream in(source);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    // Only the code is emptied; header fields and strings gathered so far stay in the returned
    // file.
    file.code.clear();
    return file;
  };
  while (std::getline(in, line)) {
    ++number;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == ';' && !quoted) {
        line.resize(i);
        break;
      }
    }
    line = Trim(line);
    if (line.empty()) continue;
    if (line.back() == ':') {
      // Positions count code words, operands included: after one instruction with two operands a
      // label stands at 3. A repeated name takes the later position.
      labels[line.substr(0, line.size() - 1)] = static_cast<uint32_t>(file.code.size());
      continue;
    }
    std::istringstream words(line);
    std::string head;
    words >> head;
    std::string rest;
    std::getline(words, rest);
    if (head[0] == '.') {
      std::istringstream v(rest);
      uint32_t a = 0;
      // Read as decimal; a directive without a number sets its field to 0.
      v >> a;
      if (head == ".vars") file.variables = a;
      else if (head == ".stack") file.stack = a;
      else if (head == ".budget") file.budget = a;
      else if (head == ".limbo") file.limbo = a;
      else if (head == ".bounce") file.bounce = a;
      else if (head == ".walk") file.walk = a;
      else if (head == ".version") file.version = a;
      else if (head == ".reserved") {
        file.reserved[0] = a;
        v >> file.reserved[1] >> file.reserved[2] >> file.reserved[3];
      } else return fail("unknown directive " + head);
      continue;
    }
    const int k = FindOp(head);
    if (k < 0) return fail("unknown instruction " + head);
    const std::vector<std::string> ops = Operands(rest);
    if (static_cast<int>(ops.size()) != RSSEOpOperands(k))
      return fail(head + " takes " + std::to_string(RSSEOpOperands(k)) + " operands");
    file.code.push_back(kRSSEWordInstr | static_cast<uint32_t>(k));
    for (size_t i = 0; i < ops.size(); ++i) {
      const std::string& op = ops[i];
      uint32_t word = 0;
      if (op.size() > 1 && op[0] == 'v' && op.find_first_not_of("0123456789", 1) == std::string::npos) {
        word = kRSSEWordVar | static_cast<uint32_t>(std::strtoul(op.c_str() + 1, nullptr, 10));
      } else if (op[0] == '@') {
        // The current code size is the index this operand's word gets when it is pushed below.
        fixups.emplace_back(file.code.size(), op.substr(1));
      } else if (op[0] == '"') {
        const std::string text = op.size() >= 2 ? op.substr(1, op.size() - 2) : std::string();
        // Equal strings share one copy, and the word carries its byte offset: "ab", "c", "ab" give
        // 0, 3, 0.
        auto it = strings.find(text);
        if (it == strings.end()) {
          it = strings.emplace(text, static_cast<uint32_t>(file.data.size())).first;
          file.data += text;
          file.data += '\0';
        }
        word = kRSSEWordString | it->second;
      } else if (op[0] == '=') {
        word = static_cast<uint32_t>(std::strtoul(op.c_str() + 1, nullptr, 0));
      } else {
        // Base 0 accepts decimal, 0x hex and leading-zero octal; -1 is kept as 0xFFFF.
        word = static_cast<uint32_t>(std::strtol(op.c_str(), nullptr, 0)) & 0xFFFF;
      }
      // The top byte 0x40 marks a variable word. A label fails here too, its word still being
      // zero.
      if (kRSSEOpKinds[k][i] == 'r' && op[0] != '=' && (word >> 24) != 0x40) return fail(head + " needs a variable");
      file.code.push_back(word);
    }
  }
  for (const auto& [at, name] : fixups) {
    auto it = labels.find(name);
    if (it == labels.end()) return fail("no label " + name);
    file.code[at] = kRSSEWordLabel | it->second;
  }
  if (error) error->clear();
  return file;
}

}  // namespace kvl::kit
