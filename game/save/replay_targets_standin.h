// Until the swear filter lands: what a replay calls of it. gReplayCalls keeps notes (as text) for
// tests to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern std::vector<std::string> gReplayCalls;

// The master save's swear filter: masks nothing yet.
void SwearFilter_Filter(char16_t* text, bool mask);
