/*
 * Builds the contents of small profile files in memory and returns them as byte strings, leaving
 * the writing to the caller.
 */
#include "tests/kit/profiles.h"

#include "tests/kit/sam_text.h"

namespace kvl::kit {

namespace {
void PutBigEndian(std::string& out, char16_t unit) {
  out += static_cast<char>(unit >> 8);
  out += static_cast<char>(unit & 0xFF);
}
// The complement is computed as int, so the cast cuts it back to 16 bits: 'A' (0x0041) becomes
// 0xFFBE, stored FF BE.
void PutWord(std::string& out, std::u16string_view word) {
  for (char16_t c : word) PutBigEndian(out, static_cast<char16_t>(~c));
}
}  // namespace

std::string SwearList(const std::vector<std::u16string>& words, bool crlf, std::u16string_view unterminated) {
  std::string out;
  for (const std::u16string& word : words) {
    PutWord(out, word);
    // Line ends are stored plain, not complemented like the words.
    if (crlf) PutBigEndian(out, u'\r');
    PutBigEndian(out, u'\n');
  }
  PutWord(out, unterminated);
  return out;
}

std::string GlobalSam(const GlobalParkValues& values) {
  SamText text;
  text.Set("Tickets.CanEarnTicketsInTheme", values.canEarnTickets)
      .Set("Tickets.CanSpendTicketsInTheme", values.canSpendTickets)
      .Set("Keys.CostToEnter", values.costToEnter)
      .Set("ParkName.GateObjectId", values.gateObjectId);
  return text.Render();
}

std::string QuickloadIndex(const std::vector<std::string>& names) {
  std::string out;
  // Each name ends in a line break, the last one too; an empty list gives an empty string.
  for (const std::string& name : names)
    out += (name.find(' ') == std::string::npos ? name : "\"" + name + "\"") + "\r\n";
  return out;
}

std::string EasyModePark(const SaveHead& head, std::string_view stream) { return SaveFile(head, stream); }

}  // namespace kvl::kit
