/*
 * Registers the fonts shipped in the data folder and turns ligature names into icons: labels,
 * tiles, direct painting and QIcons. loadFont() records the family name under which the bundled
 * file registers, and font() reads it on each call, so a QFont made earlier keeps the default
 * name. icon() paints through draw(), which takes its font from font().
 */
#include "icons.h"

#include "core/paths.h"
#include "icon_label.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace icons {

namespace {

QString& loadedFamily()
{
    // Holds the default name until loadFont() succeeds, so font() can still find a system copy
    // when the bundled file does not load.
    static QString family = kFamily;
    return family;
}

} // namespace

bool loadFont()
{
    // The bundled file is registered even when the system has the family, and after the
    // system's fonts: the system's copies may include a compressed web format (WOFF2)
    // that takes long to open, and of equal faces the one registered last is used.
    const bool systemHasIt = QFontDatabase::families().contains(kFamily);
    const int id =
        QFontDatabase::addApplicationFont(paths::dataDir() + QStringLiteral("/fonts/MaterialIcons-Regular.ttf"));
    // A file that fails to load gives id -1, whose family list is empty; the result then rests on
    // the system's copy.
    const QStringList registered = QFontDatabase::applicationFontFamilies(id);
    if (registered.isEmpty())
        return systemHasIt;
    loadedFamily() = registered.first();
    return true;
}

void loadEmojiFont()
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        QFontDatabase::addApplicationFont(paths::dataDir() + QStringLiteral("/fonts/NotoColorEmoji.ttf"));
}

QFont font(int pixelSize)
{
    QFont f(loadedFamily());
    f.setPixelSize(pixelSize);
    // A character the icon font lacks is not borrowed from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QLabel* label(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
{
    return new IconLabel(name, pixelSize, color, parent);
}

QLabel* tile(const QString& name, int iconSize, const QColor& color, int tileSize, int radius, const QColor& fill,
             const QColor& border)
{
    // Made without a parent, so the caller must place it in a layout or otherwise own it.
    QLabel* l = label(name, iconSize, color);
    l->setFixedSize(tileSize, tileSize);
    QString style = QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                        .arg(color.name(QColor::HexArgb), fill.name(QColor::HexArgb))
                        .arg(radius);
    if (border.alpha() > 0)
        style += QStringLiteral(" border: 1px solid %1;").arg(border.name(QColor::HexArgb));
    l->setStyleSheet(style);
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

QIcon icon(const QString& name, int pixelSize, const QColor& color, const QColor& disabledColor)
{
    const qreal ratio = qGuiApp->devicePixelRatio();
    const auto glyph = [&](const QColor& ink) {
        // At ratio 1.5 a 20-pixel icon gets a 30 x 30 pixmap, still painted in coordinates 0 to
        // 20.
        QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        draw(painter, QRectF(0, 0, pixelSize, pixelSize), name, pixelSize, ink);
        return pixmap;
    };
    QIcon result;
    result.addPixmap(glyph(color), QIcon::Normal);
    result.addPixmap(glyph(disabledColor), QIcon::Disabled);
    return result;
}

QImage appImage()
{
    return QImage(QStringLiteral(":/icons/drive-selvane-admin.png"));
}

} // namespace icons
