// Ride scripts assembled from text with the program's own instruction table (mnemonics, operand
// counts and kinds), so a test writes a script the way a compiler of script files would.
//
// One instruction a line, "MNEMONIC op, op, ..."; "name:" defines a label; ";" starts a comment.
// Directives: ".vars N", ".stack N", ".budget N", ".limbo N", ".bounce N", ".walk N", ".version N",
// ".reserved A B C D". Operands: vN a variable, @name a label, "text" a string in the data block,
// =W a whole code word (decimal or 0x hex), anything else a number kept in the word's low 16 bits.
#pragma once

#include <string>

#include "tests/kit/rse_files.h"

namespace kvl::kit {

// The file; on a mistake (unknown mnemonic, wrong operand count, a var operand that is not a
// variable unless given as a whole word, an undefined label) the error names the line and the code is left empty.
RseFile AssembleRse(const std::string& source, std::string* error = nullptr);

}  // namespace kvl::kit
