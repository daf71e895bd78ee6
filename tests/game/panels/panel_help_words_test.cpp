// Every help row that a window of the park screen's panels names reads as words in the kit's help
// table: each panel a key opens is built over the kit's park, and every window in the interface's
// tree then (shown or hidden, up or pressed) is asked for its rows. Where the pointer cannot reach
// a window in a scripted run, this still reads its help. And every row of the text tables that the
// game's layout scripts and code name, of the park and of the lobby, reads as the kit's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_text.h"
#include "game/input/key_actions.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/load_save_panels.h"
#include "game/panels/options_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/year_end_panel.h"
#include "game/people/thoughts.h"
#include "game/postcards/postcard_address_book.h"
#include "game/postcards/postcard_panel.h"
#include "game/world/tag_system.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"
#include "tests/game/panels/park_screen_fixture.h"
#include "tests/game/panels/status_panel_fixture.h"
#include "tests/kit/playable_park.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

// The help rows of the window and every window under it, each with the first window that names it.
void HelpRowsOf(InterfaceWindow* window, const char* panel, std::map<int32_t, std::string>& rows) {
  for (; window; window = window->GetNext()) {
    for (const int32_t row : {window->mHelpId, window->mHelpId2})
      if (row >= 0) rows.try_emplace(row, std::string(panel) + ", window " + std::to_string(window->mId));
    HelpRowsOf(window->GetChild(), panel, rows);
  }
}

XnITable* TableOf(uint32_t id) {
  for (int i = 0; i < kTextTables; ++i)
    if (kTextTableSlots[i].id == id) return gText.mTables[i];
  return nullptr;
}

// Each row reads as words in the table: no empty row, no fill-in "T<table> R<row>".
void ExpectWords(uint32_t table, const std::map<int32_t, std::string>& rows) {
  XnITable* words = TableOf(table);
  ASSERT_NE(words, nullptr) << table;
  for (const auto& [row, where] : rows) {
    char16_t text[512] = {};
    // Values for the variables the rows take: a number or a name (1 to 7), an amount, so many of
    // so many.
    XnIntegerVTag v1(1, 3), v2(2, 30), v3(3, 500), v4(4, 2), v5(5, 12), v13(13, 4), v25(25, 1), v26(26, 2);
    XnUniStringVTag v6(6, u"Ride"), v7(7, u"Shop");
    words->FormatString(text, 512, static_cast<uint32_t>(row), static_cast<XnVTag*>(&v1), static_cast<XnVTag*>(&v2),
                        static_cast<XnVTag*>(&v3), static_cast<XnVTag*>(&v4), static_cast<XnVTag*>(&v5),
                        static_cast<XnVTag*>(&v6), static_cast<XnVTag*>(&v7), static_cast<XnVTag*>(&v13),
                        static_cast<XnVTag*>(&v25), static_cast<XnVTag*>(&v26), static_cast<XnVTag*>(nullptr));
    const std::string read(text, text + std::char_traits<char16_t>::length(text));
    unsigned t = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(read.empty() || std::sscanf(read.c_str(), "T%u R%u%c", &t, &number, &tail) == 2)
        << "row " << table << "/" << row << " (" << where << ") reads \"" << read << "\"";
  }
}

TEST_F(ParkScreen, EveryHelpRowThePanelsAKeyOpensNameReadsAsWords) {
  const struct {
    const char* name;
    int32_t (*open)();
  } panels[] = {{"main panel", nullptr},           {"ride list", Screen_BuyObject},   {"hire", Screen_BuyStaff},
                {"park status", Screen_ParkStatus}, {"attractions", Screen_AllItems},  {"staff", Screen_AllStaff},
                {"visitors", Screen_AllPeeps},      {"finance", Screen_Finance},      {"loans", Screen_Loans},
                {"staff costs", Screen_StaffCosts}, {"entry price", Screen_EntryPrice}, {"park map", Screen_Map},
                {"staff locator", Screen_StaffLoc}, {"visitor locator", Screen_PeepLoc},
                // The main menu (Escape) and the panels its items open.
                {"main menu", mainmenu},
                {"options", [] { return CreateOptionsPanel(), 1; }},
                {"save", [] { return CreateSavePanel(0), 1; }},
                {"load", [] { return CreateLoadPanel(0), 1; }},
                // The camera button's postcard and its address book.
                {"postcard", [] { return CreatePostcardPanel(), 1; }},
                {"address book", [] { return CreateAddressBook(), 1; }}};
  std::map<int32_t, std::string> rows;
  for (const auto& panel : panels) {
    if (panel.open) panel.open();
    UI_DispatchMessages(4096);
    HelpRowsOf(gUIRootWindow, panel.name, rows);
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  EXPECT_GT(rows.size(), 100u);
  ExpectWords(1007, rows);
}

// ---- Every row the game asks for ----

// A row the game asks for and the first place that asks for it.
using AskedRows = std::map<std::pair<uint32_t, int32_t>, std::string>;

// The help rows every layout script names (each script noted by the file that owns it), read without
// building a window: the panels of the park and of the lobby, those no key reaches in a scripted run
// among them.
void AskedByLayoutScripts(AskedRows& rows, std::set<std::string>& owners) {
  for (const UILayoutScripts& owner : UI_LayoutScripts()) {
    EXPECT_TRUE(owners.insert(owner.name).second) << owner.name << " is noted twice";
    const std::vector<std::vector<int16_t>> scripts = owner.scripts();
    for (size_t i = 0; i < scripts.size(); ++i) {
      const std::string where = std::string(owner.name) + " layout, script " + std::to_string(i + 1);
      for (const int32_t row : UI_ScriptHelpRows(scripts[i].data(), static_cast<int32_t>(scripts[i].size())))
        rows.try_emplace({1007, row}, where);
    }
  }
}

// The game's sources read as text: each file without its comments.
std::map<std::string, std::string> GameSources() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(KVL_SOURCE_DIR) / "game")) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    const std::string text = ReadFile(entry.path());
    std::string code;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"' || text[i] == '\'') {  // a literal, kept whole
        const size_t from = i;
        for (++i; i < text.size() && text[i] != text[from]; ++i)
          if (text[i] == '\\') ++i;
        code.append(text, from, i - from + 1);
      } else if (text.compare(i, 2, "//") == 0) {
        i = std::min(text.find('\n', i), text.size()) - 1;
      } else if (text.compare(i, 2, "/*") == 0) {
        i = std::min(text.find("*/", i + 2), text.size()) + 1;
      } else {
        code += text[i];
      }
    }
    files[std::filesystem::relative(entry.path(), KVL_SOURCE_DIR).string()] = code;
  }
  return files;
}

bool NamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The arguments of the call whose opening bracket is at `open`, each trimmed, with the place past
// its closing bracket; casts round an argument are taken off.
std::vector<std::string> Arguments(const std::string& code, size_t open, size_t* close) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  size_t i = open + 1;
  for (; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'') {
      const size_t from = i;
      for (++i; i < code.size() && code[i] != c; ++i)
        if (code[i] == '\\') ++i;
      arguments.back().append(code, from, i - from + 1);
      continue;
    }
    if (c == '(' || c == '{' || c == '[') ++depth;
    if ((c == ')' || c == '}' || c == ']') && depth-- == 0) break;
    if (c == ',' && depth == 0)
      arguments.emplace_back();
    else
      arguments.back() += c;
  }
  if (close) *close = i + 1;
  for (std::string& a : arguments) {
    a.erase(0, a.find_first_not_of(" \n\t"));
    a.erase(a.find_last_not_of(" \n\t") + 1);
    while (a.compare(0, 12, "static_cast<") == 0 && a.find(">(") != std::string::npos && a.back() == ')')
      a = a.substr(a.find(">(") + 2, a.size() - a.find(">(") - 3);
  }
  return arguments;
}

// A function that looks up a row of a text table: the place of the row among its arguments, and the
// table's id or (0) the place of the argument that names the table's member.
struct Lookup {
  size_t row;
  uint32_t table;
  size_t member = 0;
};

uint32_t TableOfMember(const std::string& literal) {
  for (const TextTableSlot& slot : kTextTableSlots)
    if (literal == std::string("\"") + slot.member + "\"") return slot.id;
  return 0;
}

// Each call of the lookup in the code: its arguments.
std::vector<std::vector<std::string>> CallsOf(const std::string& code, const std::string& name) {
  std::vector<std::vector<std::string>> calls;
  for (size_t at = code.find(name + "("); at != std::string::npos; at = code.find(name + "(", at + 1))
    if (at == 0 || !NamePart(code[at - 1])) calls.push_back(Arguments(code, at + name.size(), nullptr));
  return calls;
}

// The table a call of the lookup reads, 0 when the code does not say.
uint32_t TableRead(const Lookup& lookup, const std::vector<std::string>& arguments) {
  if (lookup.table) return lookup.table;
  return lookup.member < arguments.size() ? TableOfMember(arguments[lookup.member]) : 0;
}

// The functions of the file that hand a parameter named `row` on to a lookup as its row: lookups of
// their own, of the same table.
void WrappersIn(const std::string& code, const std::map<std::string, Lookup>& lookups,
                std::map<std::string, Lookup>& found) {
  const std::string parameter = "int32_t row";  // "uint32_t row" too
  for (size_t at = code.find(parameter); at != std::string::npos; at = code.find(parameter, at + 1)) {
    if (NamePart(code[at + parameter.size()])) continue;
    const size_t open = code.rfind('(', at);
    if (open == std::string::npos || code.find(')', open) < at) continue;
    size_t nameStart = open;
    while (nameStart > 0 && NamePart(code[nameStart - 1])) --nameStart;
    const std::string name = code.substr(nameStart, open - nameStart);
    if (name.empty() || name == "for" || name == "if" || name == "while" || name == "switch" || name == "catch")
      continue;
    size_t close = 0;
    const std::vector<std::string> parameters = Arguments(code, open, &close);
    const size_t brace = code.find_first_not_of(" \n\tconstoverride", close);
    if (brace == std::string::npos || code[brace] != '{') continue;  // a declaration or a call
    size_t bodyEnd = brace;
    for (int depth = 0; bodyEnd < code.size(); ++bodyEnd) {
      if (code[bodyEnd] == '{') ++depth;
      if (code[bodyEnd] == '}' && --depth == 0) break;
    }
    const std::string body = code.substr(brace, bodyEnd - brace);
    size_t place = 0;
    while (place < parameters.size() && parameters[place].find(parameter) == std::string::npos) ++place;
    for (const auto& [lookupName, lookup] : lookups)
      for (const std::vector<std::string>& arguments : CallsOf(body, lookupName)) {
        const uint32_t table = TableRead(lookup, arguments);
        if (lookup.row < arguments.size() && arguments[lookup.row] == "row" && table) found[name] = {place, table};
      }
  }
}

// The text between the bracket at `open` and its match, and the place of the match.
std::string Bracketed(const std::string& text, size_t open, size_t* close = nullptr) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{' || text[i] == '(') ++depth;
    if ((text[i] == '}' || text[i] == ')') && --depth == 0) {
      if (close) *close = i;
      return text.substr(open + 1, i - open - 1);
    }
  }
  return {};
}

// The pieces of a list between its top-level commas, each trimmed.
std::vector<std::string> Pieces(const std::string& list) {
  std::vector<std::string> pieces(1);
  int depth = 0;
  for (const char c : list) {
    if (c == '{' || c == '(' || c == '<') ++depth;
    if (c == '}' || c == ')' || c == '>') --depth;
    if (c == ',' && depth == 0)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  for (std::string& piece : pieces) {
    piece.erase(0, piece.find_first_not_of(" \n\t"));
    piece.erase(piece.find_last_not_of(" \n\t") + 1);
  }
  return pieces;
}

// The names of a struct's members in their order, from the text between its braces.
std::vector<std::string> MemberNames(const std::string& body) {
  std::vector<std::string> names;
  size_t from = 0;
  for (size_t end = body.find(';'); end != std::string::npos; from = end + 1, end = body.find(';', from))
    for (std::string declarator : Pieces(body.substr(from, end - from))) {
      declarator = declarator.substr(0, std::min(declarator.find('='), declarator.find('[')));
      declarator.erase(declarator.find_last_not_of(" \n\t") + 1);
      size_t start = declarator.size();
      while (start > 0 && NamePart(declarator[start - 1])) --start;
      if (start < declarator.size()) names.push_back(declarator.substr(start));
    }
  return names;
}

// The numbers in a text.
std::vector<int32_t> NumbersIn(const std::string& text) {
  std::vector<int32_t> numbers;
  for (size_t from = text.find_first_of("0123456789"); from != std::string::npos;) {
    const size_t to = text.find_first_not_of("0123456789", from);
    if (from == 0 || !NamePart(text[from - 1])) numbers.push_back(std::stoi(text.substr(from, std::min<size_t>(to - from, 6))));
    from = to == std::string::npos ? to : text.find_first_of("0123456789", to);
  }
  return numbers;
}

// The rows a member of a table's entries gives: "kKinds[kind].title", or "l.row" and "h.row[view]"
// where the loop "for (const auto& l : kLabels)" names the table; the table's entries written as
// braced lists in its file or header, its struct (named, or written before the table) there too.
std::vector<int32_t> MemberRows(const std::string& code, const std::string& header, const std::string& argument) {
  const size_t dot = argument.find('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string base = argument.substr(0, dot);
  std::string member = argument.substr(dot + 1);
  const bool whole = member.find('[') != std::string::npos;  // an array member: any of its entries
  member = member.substr(0, member.find('['));
  if (member.empty() || member.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                            std::string::npos)
    return {};
  std::string table = base.substr(0, base.find('['));
  if (base.find('[') == std::string::npos) {  // a loop's name for each entry
    const size_t loop = code.find("& " + base + " : ");
    if (loop == std::string::npos) return {};
    const size_t from = loop + base.size() + 5;
    table = code.substr(from, code.find(')', from) - from);
  }
  if (table.empty() || !NamePart(table[0])) return {};
  for (const std::string* text : {&code, &header})
    for (size_t at = text->find(table + "["); at != std::string::npos; at = text->find(table + "[", at + 1)) {
      const size_t open = text->find("] = {", at);
      if ((at > 0 && NamePart((*text)[at - 1])) || open == std::string::npos ||
          text->find_first_not_of("0123456789", at + table.size() + 1) != open)
        continue;
      // The struct: written just before the table's name, or named there.
      size_t before = text->find_last_not_of(" \n\t", at - 1);
      std::string body;
      if ((*text)[before] == '}') {
        int depth = 0;
        size_t start = before;
        for (; start > 0; --start) {
          if ((*text)[start] == '}') ++depth;
          if ((*text)[start] == '{' && --depth == 0) break;
        }
        body = text->substr(start + 1, before - start - 1);
      } else {
        size_t start = before + 1;
        while (start > 0 && NamePart((*text)[start - 1])) --start;
        const std::string type = text->substr(start, before + 1 - start);
        for (const std::string* where : {&code, &header}) {
          const size_t named = where->find("struct " + type + " {");
          if (named != std::string::npos && body.empty()) body = Bracketed(*where, where->find('{', named));
        }
      }
      const std::vector<std::string> names = MemberNames(body);
      const size_t place = std::find(names.begin(), names.end(), member) - names.begin();
      if (place == names.size()) return {};
      std::vector<int32_t> rows;
      for (const std::string& entry : Pieces(Bracketed(*text, open + 4))) {
        if (entry.empty() || entry[0] != '{') continue;
        const std::vector<std::string> values = Pieces(Bracketed(entry, 0));
        if (place >= values.size()) continue;
        const std::string& value = values[place];
        if (whole && !value.empty() && value[0] == '{') {
          for (const int32_t row : NumbersIn(value)) rows.push_back(row);
        } else if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 6) {
          rows.push_back(std::stoi(value));
        }
      }
      return rows;
    }
  return {};
}

// The rows a row argument gives: a number, a constant of the file or of its header ("kName = 12"),
// any entry of such a table of numbers ("kNames[3] = {12, 13, 14}") or any of those a choice can
// answer ("a ? 12 : b ? 13 : 14"); none for anything else.
std::vector<int32_t> RowNumbers(const std::string& code, const std::string& header, const std::string& argument) {
  const size_t choice = argument.find(" ? ");
  const size_t otherwise = argument.find(" : ", choice);
  if (choice != std::string::npos && otherwise != std::string::npos && otherwise > choice) {
    std::vector<int32_t> rows = RowNumbers(code, header, argument.substr(choice + 3, otherwise - choice - 3));
    for (const int32_t row : RowNumbers(code, header, argument.substr(otherwise + 3))) rows.push_back(row);
    return rows;
  }
  if (argument.find('.') != std::string::npos) return MemberRows(code, header, argument);
  const auto number = [](const std::string& text) -> std::vector<int32_t> {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return {};
    return {std::stoi(text)};
  };
  const bool constant = argument.size() > 1 && argument[0] == 'k' && std::isupper(static_cast<unsigned char>(argument[1]));
  const size_t index = argument.find('[');
  if (constant && index != std::string::npos && argument.back() == ']' && argument.find(']') == argument.size() - 1) {
    // An entry of a constant table of numbers ("kRows[] = {12, 13}"): any of them.
    const std::string name = argument.substr(0, index);
    for (const std::string* text : {&code, &header})
      for (size_t at = text->find(name + "["); at != std::string::npos; at = text->find(name + "[", at + 1)) {
        const size_t open = text->find("] = {", at);
        const size_t close = text->find('}', open);
        if ((at > 0 && NamePart((*text)[at - 1])) || open == std::string::npos || close == std::string::npos ||
            text->find_first_not_of("0123456789", at + name.size() + 1) != open)
          continue;
        const std::string numbers = text->substr(open + 5, close - open - 5);
        if (numbers.find_first_not_of("0123456789, \n") != std::string::npos) return {};
        std::vector<int32_t> rows;
        for (size_t from = numbers.find_first_of("0123456789"); from != std::string::npos;) {
          const size_t to = numbers.find_first_not_of("0123456789", from);
          rows.push_back(std::stoi(numbers.substr(from, to - from)));
          from = numbers.find_first_of("0123456789", to);
        }
        return rows;
      }
    return {};
  }
  if (constant) {
    for (const std::string* text : {&code, &header})
      for (size_t at = text->find(argument + " = "); at != std::string::npos; at = text->find(argument + " = ", at + 1)) {
        if (at > 0 && NamePart((*text)[at - 1])) continue;
        const size_t from = at + argument.size() + 3;
        const size_t to = text->find_first_not_of("0123456789", from);
        if (to != from && to != std::string::npos && ((*text)[to] == ',' || (*text)[to] == ';' || (*text)[to] == '\n'))
          return number(text->substr(from, to - from));
      }
    return {};
  }
  return number(argument);
}

// Every row the game's code asks for by a number it names: each call of the interface's text
// lookups, and of every function of the game that hands its row on to one, with a number or a
// constant of its file in the row's place.
void AskedByTheCode(AskedRows& rows) {
  // The interface's lookups: by the table's member name, or of one table.
  std::map<std::string, Lookup> lookups = {
      {"UI_TableRow", {1, 0, 0}},       {"TableRow", {1, 0, 0}},         {"TableRowNamed", {1, 0, 0}},
      {"UIMain_RowText", {2, 1006}},    {"UIMain_GetString", {0, 1006}}, {"StatusPanel_Row", {0, 1006}},
      {"StatusPanel_Row2", {0, 1006}},  {"PanelText", {0, 1006}},        {"PanelDressText", {8, 1006}},
      {"UI_FormatRowFromTable", {2, 1006}}, {"HelpRow", {0, 1007}}, {"MAKECOLUMNBUTTON", {6, 1007}},
  };
  const std::map<std::string, std::string> sources = GameSources();
  // The game's own lookups, found until no more are: those a header names are seen by every file,
  // the others by their own file only.
  std::map<std::string, std::map<std::string, Lookup>> own;
  for (size_t more = 1; more != 0;) {
    more = 0;
    for (const auto& [file, code] : sources) {
      std::map<std::string, Lookup> seen = own[file];  // a file's own come before those of the same name
      seen.insert(lookups.begin(), lookups.end());
      std::map<std::string, Lookup> found;
      WrappersIn(code, seen, found);
      for (const auto& [name, lookup] : found) {
        // Shared when a header declares it with its row.
        bool shared = false;
        for (const auto& [header, text] : sources)
          if (header.size() > 2 && header.compare(header.size() - 2, 2, ".h") == 0)
            for (const std::vector<std::string>& parameters : CallsOf(text, name))
              shared |= lookup.row < parameters.size() && parameters[lookup.row].find("row") != std::string::npos;
        more += shared ? lookups.emplace(name, lookup).second : own[file].emplace(name, lookup).second;
      }
    }
  }
  for (const auto& [file, code] : sources) {
    const auto found = sources.find(file.substr(0, file.rfind('.')) + ".h");
    const std::string& header = found != sources.end() && found->first != file ? found->second : std::string();
    std::map<std::string, Lookup> seen = own[file];
    seen.insert(lookups.begin(), lookups.end());
    for (const auto& [name, lookup] : seen)
      for (const std::vector<std::string>& arguments : CallsOf(code, name)) {
        const uint32_t table = TableRead(lookup, arguments);
        if (lookup.row >= arguments.size() || !table) continue;
        for (const int32_t row : RowNumbers(code, header, arguments[lookup.row]))
          rows.try_emplace({table, row}, file + ", " + name);
      }
    // A window given its help row in place of the script's.
    for (const std::string help : {"mHelpId = ", "mHelpId2 = "})
      for (size_t at = code.find(help); at != std::string::npos; at = code.find(help, at + 1)) {
        const size_t from = at + help.size();
        for (const int32_t row : RowNumbers(code, header, code.substr(from, code.find(';', from) - from)))
          rows.try_emplace({1007, row}, file + ", a window's help");
      }
  }
}

// The text of the row with a number for every variable it may name.
template <size_t... kVariables>
std::string Read(XnITable* table, int32_t row, std::index_sequence<kVariables...>) {
  XnIntegerVTag tags[] = {XnIntegerVTag(kVariables, 3)...};
  char16_t text[512] = {};
  table->FormatString(text, 512, static_cast<uint32_t>(row), static_cast<XnVTag*>(&tags[kVariables])...,
                      static_cast<XnVTag*>(nullptr));
  return std::string(text, text + std::char_traits<char16_t>::length(text));
}

// The park screen over the kit's own words: those of the park anyone can play.
class KitTexts : public ParkScreen {
 protected:
  void AddInterfaceData(kit::GameData& data) override { data.Language("English") = kit::PlayablePark().Language("English"); }
};

// Every row the game can ask for, whatever panel, box, list or help shows it, reads as the kit's
// words: no fill-in ("T<table> R<row>"), nothing empty, nothing past a table's end.
TEST_F(KitTexts, EveryRowTheGameAsksForReadsAsWords) {
  AskedRows rows;
  std::set<std::string> owners;
  AskedByLayoutScripts(rows, owners);
  // The park's panels and the lobby's are among the layout scripts.
  for (const char* owner : {"main panel", "ride list", "park status", "player login", "islands", "online login"})
    EXPECT_EQ(owners.count(owner), 1u) << owner;
  AskedByTheCode(rows);
  // Rows of the scripts (the ride list's hire button, the new player's name) and of the lookups the
  // code names, through the game's own functions too, are among them.
  for (const auto& row : {std::pair<uint32_t, int32_t>{1007, 153}, {1007, 356}, {1006, 31}, {1006, 396}, {1006, 241},
                          {1007, 579}})
    EXPECT_EQ(rows.count(row), 1u) << row.first << "/" << row.second;
  for (const auto& [asked, where] : rows) {
    const auto& [id, row] = asked;
    XnITable* table = TableOf(id);
    ASSERT_NE(table, nullptr) << id;
    if (static_cast<uint32_t>(row) >= table->GetRowCount()) {
      ADD_FAILURE() << "row " << id << "/" << row << " (" << where << ") is past the table's end";
      continue;
    }
    const std::string read = Read(table, row, std::make_index_sequence<32>());
    unsigned t = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(read.empty() || std::sscanf(read.c_str(), "T%u R%u%c", &t, &number, &tail) == 2)
        << "row " << id << "/" << row << " (" << where << ") reads \"" << read << "\"";
  }
}

// The tag system's notes that the game posts: the challenges' (offered, under way, won, lost) and
// the postcards'. The general tags are told only by the advisor, whose lines name none.
TEST_F(ParkScreen, EveryChallengeAndPostcardNoteReadsAsWords) {
  std::map<int32_t, std::string> rows;
  for (int i = 0; i < CTagTable::kEntries; ++i) {
    const TagTableElement& e = CTagTable::Entry(i);
    if (e.category == 4 || e.category == 5) rows.try_emplace(e.textRow, "tag " + std::to_string(e.id));
  }
  EXPECT_EQ(rows.size(), 33u * 4 + 3);
  ExpectWords(1002, rows);
}

// A window that keeps the text it is given.
class TextKeeper : public InterfaceWindow {
 public:
  TextKeeper() : InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, 100) {}
  int32_t SetText(const char16_t* text) override {
    kept = text ? text : u"";
    return 1;
  }
  std::u16string kept;
};

// The rows the game looks up by numbers of its own rather than by a panel's window: every state an
// attraction's state line can show (the game's own table of them, through the function the panels
// and lists call), every thought a visitor can have, and the shops' four special ingredients.
TEST_F(ParkScreen, EveryStateThoughtAndIngredientTheGameNamesReadsAsWords) {
  TextKeeper line;
  for (int32_t state = 0; state < 27; ++state) {
    if (state == 4 || state == 10 || state == 16) continue;  // states the game never gives an attraction
    line.kept.clear();
    UIMain_SetObjectStateText(&line, state);
    const std::string read(line.kept.begin(), line.kept.end());
    unsigned t = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(read.empty() || std::sscanf(read.c_str(), "T%u R%u%c", &t, &number, &tail) == 2)
        << "state " << state << " reads \"" << read << "\"";
  }
  std::map<int32_t, std::string> thoughts, ingredients;
  for (int32_t thought = 0; thought < CThoughts::kThoughts; ++thought)
    thoughts.try_emplace(thought, "thought " + std::to_string(thought));
  ExpectWords(1003, thoughts);
  for (int32_t kind = 1; kind <= 4; ++kind) ingredients.try_emplace(kind - 1, "ingredient " + std::to_string(kind));
  ExpectWords(1001, ingredients);
}

// The rows of the interface's table that the panels' labels and titles are given, with the panel.
std::map<int32_t, std::string> gLabelRows;
const char* gLabelPanel = "";
int32_t NotingRowFormatter(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  gLabelRows.try_emplace(static_cast<int32_t>(row), gLabelPanel);
  return UI_FormatRowFromTable(out, capacity, row, variable, value);
}

// The panels an attraction's click opens (a shop with and without an ingredient, a sideshow with and
// without a prize, a toilet, a staff room, a feature, an upgrade), the year-end panel and the coaster editor's
// tools: every help row their windows name and every label row they are given reads as words.
TEST_F(StatusPanels, EveryRowTheAttractionsYearEndAndCoasterPanelsNameReadsAsWords) {
  gUIRowFormatter = NotingRowFormatter;
  gLabelRows.clear();
  std::map<int32_t, std::string> help;
  const struct {
    const char* name;
    ObjectId type;
  } attractions[] = {{"shop", kShopType},       {"plain shop", kPlainShopType}, {"sideshow", kPrizeType},
                     {"no-prize sideshow", kNoPrizeType}, {"toilet", kToiletType}, {"staff room", kStaffRoomType},
                     {"feature", kFeatureType}, {"upgrade", kUpgradeType}};
  for (const auto& a : attractions) {
    gLabelPanel = a.name;
    UIMain_GotoStatusPanelForThing(Place(a.type));
    Refresh();
    HelpRowsOf(gUIRootWindow, a.name, help);
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  gLabelPanel = "year end";
  CreateYearEndPanel();
  UI_DispatchMessages(4096);
  HelpRowsOf(gUIRootWindow, "year end", help);
  RemoveYearEndPanel();
  UI_DispatchMessages(4096);
  // The coaster editor's tools; its special button names the loop or, on a water ride, the trough.
  ASSERT_NE(gCoasterPanel, nullptr);
  HelpRowsOf(gCoasterPanel, "coaster editor", help);
  help.try_emplace(306, "coaster editor, special button");
  help.try_emplace(308, "coaster editor, special button on water");
  gUIRowFormatter = NamingRowFormatter;
  // The customers of all who came by, which the shops' and sideshows' panels format themselves.
  gLabelRows.try_emplace(460, "customers of all who came by");
  EXPECT_GT(gLabelRows.size(), 20u);
  ExpectWords(1007, help);
  ExpectWords(1006, gLabelRows);
}

}  // namespace
}  // namespace kvl::test
