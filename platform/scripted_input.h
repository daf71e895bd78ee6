// Scripted input of test runs.
#pragma once

namespace kvl {

// The SDL scancode of a key name of the command line; 0 for a name nobody knows.
int ScancodeFromKeyName(const char* name);

}  // namespace kvl
