#include "host/float_to_int.h"

namespace {

// Below 0 gives 0; 2^32 and above, and NaN (every comparison fails), give 0xFFFFFFFF.
template <typename Real>
uint32_t ToUnsigned(Real x) {
  if (x < Real(0)) return 0;
  if (!(x < Real(4294967296.0))) return 0xFFFFFFFFu;
  if (x < Real(2147483648.0)) return static_cast<uint32_t>(static_cast<int32_t>(x));
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(x) - 2147483648.0)) + 0x80000000u;
}

}  // namespace

uint32_t FloatToCell(double x) { return ToUnsigned(x); }
uint32_t FloatToIntGlue(float x) { return ToUnsigned(x); }
uint32_t FLY_FloatToInt(float x) { return ToUnsigned(x); }
