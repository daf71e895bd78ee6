// Short row makers for balance description tables, so each table reads as data. Include this last,
// in the one source file that holds a table: the names are macros.
#pragma once

#include "game/shell/balance.h"

namespace balance_rows {
constexpr BalanceDescription G0() { return {BALANCE_GROUP_START, "", 0, 0, 0, 0, 0, 0}; }
constexpr BalanceDescription T0() { return {BALANCE_TABLE_START, "", 0, 0, 0, 0, 0, 0}; }
constexpr BalanceDescription END() { return {BALANCE_END, "", 0, 0, 0, 0, 0, 0}; }
}  // namespace balance_rows

#define G1(name) BalanceDescription{BALANCE_GROUP_END, name, 0, 0, 0, 0, 0, 0}
#define T1(name, rows) BalanceDescription{BALANCE_TABLE_END, name, 0, 0, 0, 0, rows, 0}
#define I(name) BalanceDescription{BALANCE_INT, name, 0, 0, 0, 0, 0, 0}
#define U(name) BalanceDescription{BALANCE_UINT, name, 0, 0, 0, 0, 0, 0}
#define IR(name, low, high) BalanceDescription{BALANCE_INT_RANGE, name, low, high, 0, 0, 0, 0}
#define F(name) BalanceDescription{BALANCE_FLOAT, name, 0, 0, 0, 0, 0, 0}
#define UF(name) BalanceDescription{BALANCE_UFLOAT, name, 0, 0, 0, 0, 0, 0}
#define FR(name, low, high) BalanceDescription{BALANCE_FLOAT_RANGE, name, 0, 0, low, high, 0, 0}
#define S(name) BalanceDescription{BALANCE_STRING, name, 0, 0, 0, 0, 0, 0}
#define M(name, set) BalanceDescription{BALANCE_MAP, name, 0, 0, 0, 0, 0, set}
