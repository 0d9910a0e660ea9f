#pragma once
// Sizes laid out for the standard font, grown with the font a widget really
// has (a larger system font, a larger text setting), never shrunk.
#include <QFontMetricsF>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vantorly {

// The line height of the font the sizes were laid out for.
inline constexpr double StandardLineHeight = 16.0;

inline double FontScale(const QWidget* w) {
    return std::max(1.0, QFontMetricsF(w->font()).height() / StandardLineHeight);
}
inline int FontScaled(const QWidget* w, int pixels) {
    return int(std::lround(pixels * FontScale(w)));
}
inline QSize FontScaled(const QWidget* w, QSize size) {
    return {FontScaled(w, size.width()), FontScaled(w, size.height())};
}

} // namespace vantorly
