// Layout scripts made by tests with the program's own encoder: a dialog box, two panels side by
// side, and a panel that uses every opcode.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::kit {

// A plain window 174, 500 to 1874, 1000 with id 90 and the "!frame" frame.
std::vector<int16_t> BankruptScript();
// Two top-level windows, ids 1 and 2.
std::vector<int16_t> TwoPanelScript();
// One panel holding a scroll bar with its arrows and thumb, a list control with its scroll bar,
// list rectangle, columns and header, a knob, a vary box with both buttons, a light panel with two
// lights, a client rectangle and every hit shape.
std::vector<int16_t> EveryOpcodeScript();
// The online login panel, 162 words: panel 72 (500, 233)-(1516, 830) holding the cancel button -2,
// the login button -1, the name box 73 with its label 74, the password box 75 with its label 76
// and the title 77, then the panel's frame.
std::vector<int16_t> OnlineLoginPanelScript();
// The names the scripts hash, in the order the scripts use them.
std::vector<const char*> ScriptObjectNames();

}  // namespace kvl::kit
