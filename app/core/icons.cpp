/*
 * Shows icons as text: the icon's name is written in the icon font, whose ligatures turn it into a
 * single glyph, in a label or through a painter. loadFont has to succeed before the names show as
 * glyphs.
 */
#include "icons.h"

#include "paths.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>

namespace icons {

bool loadFont()
{
    // A family that is already available is not registered a second time.
    if (QFontDatabase::families().contains(kFamily))
        return true;
    return QFontDatabase::addApplicationFont(paths::dataDir() + QStringLiteral("/fonts/MaterialIcons-Regular.ttf")) >= 0;
}

QFont font(int pixelSize)
{
    QFont f(kFamily);
    f.setPixelSize(pixelSize);
    // A character missing from the icon font is not borrowed from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QLabel* label(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(name, parent);
    l->setFont(font(pixelSize));
    l->setFixedSize(pixelSize, pixelSize);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    l->setAccessibleName(name);
    return l;
}

void draw(QPainter& painter, const QRectF& rect, const QString& name, int pixelSize, const QColor& color)
{
    painter.save();
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

} // namespace icons
