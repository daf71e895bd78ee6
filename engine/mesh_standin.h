// Stand-ins until their subsystems are built: the theme path and file roots (game shell).
#pragma once

#include <cstdint>

#include "engine/mesh.h"
#include "engine/v3e2.h"

// The current theme's folder, without a closing ':' (the game object keeps it).
const char* get_theme_path();
// The data root that holds a game file; null when none does (the file lookup is not built).
const char* FindFileRoot(const char* gamePath);
