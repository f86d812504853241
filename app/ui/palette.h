#pragma once

#include <QColor>

// The console's colours as ARGB values, named by role.
namespace palette {

inline constexpr QRgb accent = 0xFF00B4D8;
inline constexpr QRgb accentHover = 0xFF33C3E0;
inline constexpr QRgb accentPressed = 0xFF0096B4;
inline constexpr QRgb pageBackground = 0xFF111827;
inline constexpr QRgb surface = 0xFF1F2937;
inline constexpr QRgb fieldFill = 0xFF374151; // also dividers
inline constexpr QRgb muted = 0xFF6B7280;
inline constexpr QRgb bodyText = 0xFFD1D5DB;
inline constexpr QRgb bright = 0xFFFFFFFF;
inline constexpr QRgb navy = 0xFF1E2A4A;
inline constexpr QRgb schemeError = 0xFFCF6679;
inline constexpr QRgb schemeBackground = 0xFF121212;
inline constexpr QRgb black = 0xFF000000;
// The painted shadow under a card, offset below it.
inline constexpr QRgb cardShade = 0x99000000;
inline constexpr int cardShadeOffset = 2;

// Status colours, set by the screens themselves.
inline constexpr QRgb danger = 0xFFE74C3C;
inline constexpr QRgb success = 0xFF2ECC71;
inline constexpr QRgb warning = 0xFFF39C12;

// Behind the dashboard's file and lock icons.
inline constexpr QRgb fileTile = 0xFF2D3F6B;
inline constexpr QRgb paleYellow = 0xFFFFF3CD;
// The blocks of the loading placeholder.
inline constexpr QRgb placeholder = 0xFF424242;

// A colour at reduced opacity: alpha is the nearest integer to opacity x 255.
inline QColor withOpacity(QRgb rgb, double opacity)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlpha(qRound(opacity * 255.0));
    return c;
}

// "#AARRGGBB" for style sheets.
inline QString css(QRgb rgb, double opacity = 1.0)
{
    return withOpacity(rgb, opacity * qAlpha(rgb) / 255.0).name(QColor::HexArgb);
}

} // namespace palette
