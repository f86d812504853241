#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QFrame;
class QLabel;
class QWidget;

// The console's one theme: dark, accent cyan, as a palette plus a style sheet.
struct Theme {
    QPalette palette;
    QString styleSheet;
    QFont font;
};

class AppTheme {
public:
    // Builds a new theme value on each call.
    static Theme darkTheme();
    static void apply(QApplication& app, const Theme& theme);

    // A font of the console: pixel size, weight and letter spacing in pixels.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
    // The system's fixed-width font at a pixel size, for addresses and log lines.
    static QFont monospace(int pixelSize);
    // The theme's text styles.
    static QFont headlineLarge() { return font(32, QFont::Bold); }
    static QFont headlineMedium() { return font(28, QFont::Bold); }
    static QFont bodyLarge() { return font(16); }
    static QFont bodyMedium() { return font(14); }
    static QFont bodySmall() { return font(12); }

    // The style sheet of a round icon-only tool button of `radius`: a faint disc on hover,
    // a darker one pressed, an accent ring when focused. The border is always there, so
    // the ring does not move the icon.
    static QString roundIconButtonStyle(int radius);
    // Turns a frame into a card of the theme: surface fill, radius 12, a shade below.
    static void makeCard(QFrame& frame);
    // A horizontal divider line of the theme.
    static QFrame* divider();
    // Fills the widget's background with one colour of its own.
    static void setBackground(QWidget& widget, QRgb color);
    // A text in one font and colour on a transparent background.
    static QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    // Shows a text of the hub's on one line: cut to `maxLength` characters, then elided
    // to `width` pixels.
    static void setFittedText(QLabel& label, const QString& text, qsizetype maxLength, int width);
};
