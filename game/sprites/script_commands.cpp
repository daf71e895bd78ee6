// The data and sprite commands of the sprite scripts. Variables 1 to 6 are floats, the rest integers;
// an index outside 0 to 18 reads as 0 and takes no write.
#include <climits>
#include <cstring>

#include "game/sprites/sprite_script.h"
#include "game/world/thing.h"
#include "game/world/world.h"

namespace {

bool IsFloat(int32_t i) { return i >= 1 && i <= 6; }
bool Valid(int32_t i) { return i >= 0 && i < kScriptVarCount; }
// Gives the raw 32-bit slot, with no float conversion and no range check; an index that comes from
// a program must pass Valid first.
int32_t& Var(int32_t i) { return gScriptCurrent->vars[i]; }
float F(int32_t i) { return ScriptFloatVar(*gScriptCurrent, i); }
void SetF(int32_t i, float v) { ScriptSetFloatVar(*gScriptCurrent, i, v); }
// Keeps the low 32 bits. The callers work in 64 bits, so overflow wraps instead of being
// undefined: 2147483647 + 1 gives -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// variable a op= v by the float rule.
template <typename FOp, typename IOp>
void Arith(int32_t a, int32_t v, FOp fop, IOp iop) {
  if (!Valid(a)) return;
  if (IsFloat(a)) SetF(a, fop(F(a), static_cast<float>(v)));
  else Var(a) = iop(Var(a), v);
}

// Zero leaves the value alone, and INT_MIN / -1, whose true result does not fit, stays INT_MIN.
// Otherwise division cuts towards zero: -7 by 2 gives -3.
int32_t IntDiv(int32_t a, int32_t v) {
  if (v == 0) return a;
  if (a == INT_MIN && v == -1) return INT_MIN;
  return a / v;
}
// The remainder keeps the sign of a: -7 by 3 gives -7 - 3 * -2 = -1. Divisor -1 is answered first
// because INT_MIN / -1 would overflow.
int32_t IntMod(int32_t a, int32_t v) {
  if (v == 0) return a;
  if (v == -1) return 0;
  return a - v * (a / v);
}

// Frame -1 hides the sprite unless always is set; either way the script is left waiting.
void Show(int32_t frame, bool always) {
  Var(13) = frame;
  ScriptSetShown(*gScriptCurrent, always || frame != -1 ? 1 : 0);
  gScriptCurrent->state = SCRIPT_WAITING;
}

void AddToFloat(int32_t i, float d) { SetF(i, F(i) + d); }

}  // namespace

void SCR_RunDataCommand(int32_t k) {
  tagSCRIPT& s = *gScriptCurrent;
  switch (k) {
    case CMD_SETTEXT: s.text = SCR_Operand(); break;
    case CMD_SETVAR: {
      // Operands are taken in separate initialisers, which run left to right, and before the index
      // test, so a rejected index still uses up both.
      const int32_t a = SCR_Operand(), v = SCR_Operand();
      if (!Valid(a)) break;
      if (IsFloat(a)) SetF(a, static_cast<float>(v));
      else Var(a) = v;
      break;
    }
    case CMD_ADD: {
      const int32_t a = SCR_Operand(), v = SCR_Operand();
      Arith(a, v, [](float x, float y) { return x + y; }, [](int32_t x, int32_t y) { return Wrap(int64_t{x} + y); });
      break;
    }
    case CMD_SUB: {
      const int32_t a = SCR_Operand(), v = SCR_Operand();
      Arith(a, v, [](float x, float y) { return x - y; }, [](int32_t x, int32_t y) { return Wrap(int64_t{x} - y); });
      break;
    }
    case CMD_AND: {
      const int32_t d = SCR_Operand(), src = SCR_Operand(), m = SCR_Operand();
      if (Valid(d) && Valid(src)) Var(d) = Var(src) & m;
      break;
    }
    case CMD_MUL: {
      const int32_t a = SCR_Operand(), v = SCR_Operand();
      Arith(a, v, [](float x, float y) { return x * y; }, [](int32_t x, int32_t y) { return Wrap(int64_t{x} * y); });
      break;
    }
    case CMD_MULVAR: {
      const int32_t src = SCR_Operand(), b = SCR_Operand();
      if (!Valid(b)) break;
      // The target is picked, not indexed: 1 selects variable 1 and any other first operand
      // selects variable 2.
      const int32_t target = src == 1 ? 1 : 2;
      SetF(target, F(target) * F(b));
      break;
    }
    case CMD_DIV:
    case CMD_DIVVAR: {
      const int32_t a = SCR_Operand(), operand = SCR_Operand();
      if (!Valid(a) || (k == CMD_DIVVAR && !Valid(operand))) break;
      if (IsFloat(a)) {
        const float divisor = k == CMD_DIV ? static_cast<float>(operand) : F(operand);
        if (k == CMD_DIV && operand == 0) break;
        SetF(a, F(a) / divisor);
      } else {
        Var(a) = IntDiv(Var(a), k == CMD_DIV ? operand : Var(operand));
      }
      break;
    }
    case CMD_MOD:
    case CMD_MODVAR: {
      const int32_t a = SCR_Operand(), operand = SCR_Operand();
      if (!Valid(a) || (k == CMD_MODVAR && !Valid(operand))) break;
      Var(a) = IntMod(Var(a), k == CMD_MOD ? operand : Var(operand));
      break;
    }
    case CMD_ADDVAR: {
      const int32_t a = SCR_Operand(), b = SCR_Operand();
      if (!Valid(a) || !Valid(b)) break;
      if (IsFloat(a)) SetF(a, F(a) + F(b));
      else Var(a) = Wrap(int64_t{Var(a)} + Var(b));
      break;
    }
    case CMD_COPYVAR: {
      const int32_t a = SCR_Operand(), b = SCR_Operand();
      if (Valid(a) && Valid(b)) Var(a) = Var(b);
      break;
    }
    case CMD_RANDOM: {
      const int32_t a = SCR_Operand(), n = SCR_Operand();
      int32_t r = gWorld ? gWorld->GetRand() : 0;
      // Maps -1 to 0 and INT_MIN to INT_MAX; plain negation would overflow on INT_MIN.
      if (r < 0) r = -(r + 1);  // never negative
      if (!Valid(a)) break;
      // For n of 0 or more the result runs from 0 to n inclusive: n = 5 takes r % 6. For n = -1
      // the modulus would be 0, so the raw number is kept; the 64-bit sum keeps n = INT_MAX from
      // overflowing.
      if (n == -1) Var(a) = r;
      else Var(a) = n + 1 == 0 ? r : static_cast<int32_t>(static_cast<int64_t>(r) % (int64_t{n} + 1));
      break;
    }
    case CMD_SPAWN: {
      const uint32_t target = static_cast<uint32_t>(SCR_Operand()) & ~3u;
      tagSCRIPT* parent = gScriptCurrent;
      SCR_SpawnScript(target, parent->vars[11], F(1), F(2), F(3));
      // The helpers here act on gScriptCurrent, so it is put back to the parent whatever the spawn
      // left in it.
      gScriptCurrent = parent;
      break;
    }
    case CMD_SET_OBJ_ID: Var(11) = SCR_Operand(); break;
    case CMD_SET_OBJ_ACT: Var(12) = SCR_Operand(); break;
    case CMD_PutSpriteVAR: {
      const int32_t a = SCR_Operand();
      Show(Valid(a) ? Var(a) : 0, false);
      break;
    }
    case CMD_PutSpriteIM: Show(SCR_Operand(), false); break;
    case CMD_Put3DSpriteIM: Show(SCR_Operand(), true); break;
    case CMD_RemoveSprite:
      ScriptSetFrameRef(s, 0);
      ScriptSetShown(s, 0);
      break;
    // Variables 8 and 9 hold floats that the draw pass reads as size and angle, yet IsFloat leaves
    // them out, so CMD_ADD would do integer arithmetic on them; these commands step them as floats
    // by 0.01.
    case CMD_ResetScale: SetF(8, 1.0f); break;
    case CMD_ReduceScale: AddToFloat(8, -0.01f); break;
    case CMD_IncreaseScale: AddToFloat(8, 0.01f); break;
    case CMD_ResetRotation: SetF(9, 1.0f); break;
    case CMD_ReduceRotation: AddToFloat(9, -0.01f); break;
    case CMD_IncreaseRotation: AddToFloat(9, 0.01f); break;
    default: break;
  }
}
