#include "label_tab_bar.h"

#include "painting.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionTab>

namespace {

// Counts in the labels come and go; a few dozen sizes and pictures are plenty.
constexpr qsizetype kMaxKept = 64;

// What a tab's size depends on: its text, the bar's font and its style sheet.
struct SizeKey {
    QString text;
    QFont font;
    QString styleSheet;
    bool operator==(const SizeKey&) const = default;
    friend size_t qHash(const SizeKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.styleSheet);
    }
};

// Everything a tab's style option is made of while the pointer is away from the bar (no
// tab hovered or pressed). The palette is compared but not hashed.
struct OptionKey {
    int index;
    int count;
    int current;
    bool focused;
    int widgetState;
    QString text;
    QRect rect;
    QFont font;
    QPalette palette;
    int direction;
    bool operator==(const OptionKey&) const = default;
    friend size_t qHash(const OptionKey& key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.index, key.count, key.current, key.focused, key.widgetState, key.text, key.rect.x(),
                          key.rect.width(), key.font, key.direction);
    }
};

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
        if (!bar || !bar->pointerAway() || !enabled || text.isEmpty() || ink.style() != Qt::SolidPattern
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
        auto known = pictures.find(key);
        if (known == pictures.end()) {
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

bool LabelTabBar::pointerAway() const
{
    return !underMouse() && QGuiApplication::mouseButtons() == Qt::NoButton;
}

void LabelTabBar::initStyleOption(QStyleOptionTab* option, int index) const
{
    // QTabBar shapes the text once more here to elide it, which this bar never does. The
    // option of a tab with the same text, place and state is the same on every such bar.
    QStyleOption widget;
    widget.initFrom(this);
    const bool plain = pointerAway() && index >= 0 && index < count() && isTabEnabled(index) && isTabVisible(index)
                       && !tabTextColor(index).isValid() && tabIcon(index).isNull() && !tabButton(index, LeftSide)
                       && !tabButton(index, RightSide);
    if (!plain) {
        QTabBar::initStyleOption(option, index);
        return;
    }
    static QHash<OptionKey, QStyleOptionTab> options;
    const OptionKey key{index,          count(),        currentIndex(), hasFocus(),     int(widget.state),
                        tabText(index), tabRect(index), font(),         widget.palette, int(widget.direction)};
    auto known = options.find(key);
    if (known == options.end()) {
        QTabBar::initStyleOption(option, index);
        if (option->state & (QStyle::State_MouseOver | QStyle::State_Sunken))
            return;
        if (options.size() >= kMaxKept)
            options.clear();
        known = options.insert(key, *option);
    }
    *option = *known;
    option->styleObject = const_cast<LabelTabBar*>(this);
}

QSize LabelTabBar::tabSizeHint(int index) const
{
    static QHash<SizeKey, QSize> sizes;
    const SizeKey key{tabText(index), font(), styleSheet()};
    if (const auto known = sizes.constFind(key); known != sizes.cend())
        return *known;
    if (sizes.size() >= kMaxKept)
        sizes.clear();
    return *sizes.insert(key, QTabBar::tabSizeHint(index));
}
