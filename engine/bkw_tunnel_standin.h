// The tunnel-top records are real now (engine/bkw_tunnel.h); this name stays only for code written
// against it on other branches, until those land.
#pragma once

#include "engine/bkw_tunnel.h"
