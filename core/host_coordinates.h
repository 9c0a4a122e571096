#pragma once
// Host coordinates are any 32-bit values. An edge worked out from one (a position plus a size,
// a rectangle moved by an offset, a width) is computed in 64 bits and held to what a RECT can
// take: a shape past the end of the range stays there, off-screen, instead of wrapping round
// onto the window.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/win32/win32_types.h"

namespace lumi {

inline LONG SaturateToLong(std::int64_t value) {
    return static_cast<LONG>(
        std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// `from` + `by`, held to a RECT's range.
inline LONG EdgeAt(std::int64_t from, std::int64_t by) { return SaturateToLong(from + by); }

// `width` x `height` with its top-left corner at (x, y).
inline RECT RectAt(LONG x, LONG y, std::int64_t width, std::int64_t height) {
    return RECT{x, y, EdgeAt(x, width), EdgeAt(y, height)};
}

inline RECT Shifted(const RECT& rect, std::int64_t dx, std::int64_t dy) {
    return RECT{EdgeAt(rect.left, dx), EdgeAt(rect.top, dy), EdgeAt(rect.right, dx), EdgeAt(rect.bottom, dy)};
}

inline std::int64_t WidthOf(const RECT& rect) { return std::int64_t{rect.right} - rect.left; }
inline std::int64_t HeightOf(const RECT& rect) { return std::int64_t{rect.bottom} - rect.top; }

}  // namespace lumi
