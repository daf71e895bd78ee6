// A fixed-length ring of recent values with one running value for the current period. Reads count
// steps back from the newest entry; nothing is allocated.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/save/save_vars.h"

namespace history_detail {
// An average as the ring's value type: ints and bytes saturate, NaN gives the lowest value.
inline void Convert(double v, int& out) {
  if (std::isnan(v) || v <= -2147483649.0) out = INT32_MIN;
  else if (v >= 2147483648.0) out = INT32_MAX;
  else out = static_cast<int>(v);
}
inline void Convert(double v, unsigned char& out) {
  if (std::isnan(v) || v <= -2147483649.0) out = 0;
  else if (v >= 2147483648.0) out = 255;
  else out = static_cast<unsigned char>(static_cast<int64_t>(v) & 0xFF);
}
inline void Convert(double v, unsigned int& out) {
  if (std::isnan(v) || v < 0) out = 0;
  else if (v >= 4294967296.0) out = 4294967295u;
  else out = static_cast<unsigned int>(v);
}
inline void Convert(double v, float& out) { out = static_cast<float>(v); }
}  // namespace history_detail

template <typename T, int N>
class CHistory {
 public:
  void SetAtEnd(T value) {
    ++mCurrentEntry;
    if (mCurrentEntry >= mNumEntries) {
      mCurrentEntry = 0;
      mWrappedAround = true;
    }
    mData[mCurrentEntry] = value;
  }
  // Callers clear mTemp themselves.
  void SetFromTemp() { SetAtEnd(mTemp); }

  bool GetValue(T& out, int k) const {
    if (k < 0 || k >= mNumEntries) return false;
    int index = mCurrentEntry - k;
    if (index < 0) {
      if (!mWrappedAround) return false;
      index += mNumEntries;
    }
    if (index < 0 || index >= N) return false;
    out = mData[index];
    return true;
  }

  int HowFarBack() const { return mWrappedAround ? mNumEntries : mCurrentEntry + 1; }

  int GetSumOfLast(double& sum, int n) const {
    sum = 0;
    if (n <= 0) return n;
    int count = n < HowFarBack() ? n : HowFarBack();
    if (count > 0 && mNumEntries > 0) {
      T v{};
      for (int k = 0; k < count; ++k)
        if (GetValue(v, k)) sum += static_cast<double>(v);
    }
    return count;
  }

  void GetAverageOfLast(T& out, int n) const {
    double sum = 0;
    int count = GetSumOfLast(sum, n);
    if (n <= 0 || count < 1) {
      out = T{};
      return;
    }
    history_detail::Convert(sum / count, out);
  }

  // The steps-back index of the newest strictly highest entry above start; -1 when none.
  int GetHighestValue(T start, int n) const { return Extreme(start, n, true); }
  int GetLowestValue(T start, int n) const { return Extreme(start, n, false); }

  // 0 on success, 1 at the first value that did not move. A loaded ring must have this ring's
  // length and a newest index inside it, so later reads stay inside the ring.
  int Serialise(void* stream, int saving, int loadKind, int /*flags*/ = 0) {
    if (loadKind > 1) return 0;
    int32_t current = mCurrentEntry, entries = mNumEntries;
    bool wrapped = mWrappedAround;
    T temp = mTemp;
    if (MOVEVAR(stream, current, "mCurrentEntry", saving) || MOVEVAR(stream, entries, "mNumEntries", saving) ||
        MOVEVAR(stream, wrapped, "mWrappedAround", saving) || MOVEVAR(stream, temp, "mTemp", saving))
      return 1;
    if (!saving && (entries != N || current < -1 || current >= N)) return 1;
    T data[N];
    for (int i = 0; i < N; ++i) data[i] = mData[i];
    for (int i = 0; i < N; ++i)
      if (MOVEVAR(stream, data[i], "mData[i]", saving)) return 1;
    if (!saving) {
      mCurrentEntry = current;
      mNumEntries = entries;
      mWrappedAround = wrapped;
      mTemp = temp;
      for (int i = 0; i < N; ++i) mData[i] = data[i];
    }
    return 0;
  }

  T mTemp{};
  T mData[N];
  int32_t mCurrentEntry = -1;
  int32_t mNumEntries = N;
  bool mWrappedAround = false;

 private:
  int Extreme(T start, int n, bool highest) const {
    if (n < 0 || mNumEntries <= 0) return -1;
    T best = start;
    int found = -1;
    int valid = HowFarBack();
    for (int k = 0; k <= n && k < valid && k < mNumEntries; ++k) {
      T v{};
      if (!GetValue(v, k)) break;
      if (highest ? v > best : v < best) {
        best = v;
        found = k;
      }
    }
    return found;
  }
};
