/*
 * Shows an icon as the text of a square label, which the icon font turns into a glyph.
 */
#include "icon_label.h"

#include "accessible.h"
#include "icons.h"

IconLabel::IconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent) : QLabel(name, parent)
{
    accessible::provide<IconLabel, accessible::Hidden>();
    // Keeps a name from being taken for markup.
    setTextFormat(Qt::PlainText);
    setFont(icons::font(pixelSize));
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    setFixedSize(pixelSize, pixelSize);
    setAlignment(Qt::AlignCenter);
}
