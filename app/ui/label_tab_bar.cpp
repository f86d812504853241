#include "label_tab_bar.h"

#include "painting.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>

namespace {

// Counts in the labels come and go; a few dozen sizes and pictures are plenty.
constexpr qsizetype kMaxKept = 64;

QHash<QString, QSize>& knownSizes()
{
    static QHash<QString, QSize> sizes;
    return sizes;
}

// What a label's picture depends on: the text and all that the style draws it with.
struct LabelKey {
    QString text;
    QFont font;
    QRgb ink;
    int flags;
    QSize size;
    qreal ratio;
    QRgb background;
    int hints;
    int direction;
    bool operator==(const LabelKey&) const = default;
    friend size_t qHash(const LabelKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.ink, key.flags, key.size.width(), key.size.height(), key.ratio,
                          key.background, key.hints, key.direction);
    }
};

// Glyphs may reach a little past the text's box; the picture takes them in. The tabs'
// padding, wider than this, holds only their background there.
constexpr int kGlyphOverhang = 4;

// The application's style, but for a label of a LabelTabBar drawn from its picture. The
// labels come through here in the style's own order, placed, coloured and set in the
// font of the style sheet. While the pointer is over the bar a tab's background may be
// the hover's, so the labels are then drawn as they are.
class LabelPictureStyle : public QProxyStyle {
public:
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const override
    {
        const auto* bar = dynamic_cast<const LabelTabBar*>(painter->device());
        const QBrush ink = textRole == QPalette::NoRole ? painter->pen().brush() : pal.brush(textRole);
        if (!bar || bar->underMouse() || !enabled || text.isEmpty() || ink.style() != Qt::SolidPattern
            || painter->opacity() != 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver
            || !painting::mapsToWholePixels(*painter)) {
            QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatio();
        const LabelKey key{text,
                           painter->font(),
                           ink.color().rgba(),
                           flags,
                           rect.size(),
                           ratio,
                           bar->labelBackground(),
                           int(painter->renderHints()),
                           int(painter->layoutDirection())};
        static QHash<LabelKey, QPixmap> pictures;
        auto known = pictures.constFind(key);
        if (known == pictures.cend()) {
            if (pictures.size() >= kMaxKept)
                pictures.clear();
            const QRect area = rect.adjusted(-kGlyphOverhang, -kGlyphOverhang, kGlyphOverhang, kGlyphOverhang);
            QPixmap picture(area.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            // Antialiased glyphs drawn on a see-through picture come out a shade off those
            // drawn on the background; the picture is made on the colour they lie on.
            picture.fill(QColor::fromRgba(key.background));
            QPainter on(&picture);
            on.setRenderHints(painter->renderHints());
            on.setLayoutDirection(painter->layoutDirection());
            on.setFont(painter->font());
            on.setPen(painter->pen());
            on.translate(-area.topLeft());
            QProxyStyle::drawItemText(&on, rect, flags, pal, enabled, text, textRole);
            on.end();
            known = pictures.insert(key, picture);
        }
        painter->drawPixmap(rect.topLeft() - QPoint(kGlyphOverhang, kGlyphOverhang), *known);
    }
};

QStyle* labelPictureStyle()
{
    // The application owns it; it outlives every bar.
    static QStyle* const style = [] {
        auto* made = new LabelPictureStyle;
        made->setParent(qApp);
        return made;
    }();
    return style;
}

} // namespace

LabelTabBar::LabelTabBar(QRgb background) : _background(background)
{
    setStyle(labelPictureStyle());
}

QSize LabelTabBar::tabSizeHint(int index) const
{
    const QString text = tabText(index);
    QHash<QString, QSize>& sizes = knownSizes();
    if (const auto known = sizes.constFind(text); known != sizes.cend())
        return *known;
    if (sizes.size() >= kMaxKept)
        sizes.clear();
    return *sizes.insert(text, QTabBar::tabSizeHint(index));
}

void LabelTabBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        knownSizes().clear();
    QTabBar::changeEvent(event);
}
