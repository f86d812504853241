#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

// Material Icons, drawn by ligature name ("admin_panel_settings", "error_outline"...).
namespace icons {

inline const QString kFamily = QStringLiteral("Material Icons");

// Loads the icon font shipped in data/fonts; true when it is available.
bool loadFont();

// Registers the colour emoji font that a portable folder ships in data/fonts, where the
// system has none of its own: without it emoji in texts draw as empty boxes.
void loadEmojiFont();

QFont font(int pixelSize);

// A label that shows one icon; assistive technology passes over it (IconLabel).
QLabel* label(const QString& name, int pixelSize, const QColor& color, QWidget* parent = nullptr);

// An icon centred on a rounded tile of `tileSize` with a fill and, when given, a
// 1-pixel edge.
QLabel* tile(const QString& name, int iconSize, const QColor& color, int tileSize, int radius, const QColor& fill,
             const QColor& border = Qt::transparent);

void draw(QPainter& painter, const QRectF& rect, const QString& name, int pixelSize, const QColor& color);

// One icon as a QIcon for buttons, in its colour and, while disabled, in another.
QIcon icon(const QString& name, int pixelSize, const QColor& color, const QColor& disabledColor);

// The console's own icon at 64 pixels square, the desktop menu's picture of it (drawn
// by host/win/make_icon.py, as every size of the program's icon is).
QImage appImage();

} // namespace icons
