#include "card_delegate.h"

#include "icons.h"
#include "painting.h"
#include "palette.h"
#include "record_list_model.h"
#include "theme.h"

#include "core/shown_text.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace {

constexpr int kLeadingSize = 40;

// The first character as the reader sees it and as written, so that a name opening with
// an emoji or an accented letter keeps it whole.
QString firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two UTF-16 units: an emoji stored as a surrogate
    // pair gives 2, "A" gives 1. The size check keeps at(1) from reading past a one-unit text.
    const int length = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(length);
}

// A row's card: inside the row's rectangle, with room below it for the shade.
QRectF cardRect(const QRect& row)
{
    return QRectF(row).adjusted(CardDelegate::kMargin, CardDelegate::kGap, -CardDelegate::kMargin,
                                -CardDelegate::kGap - palette::cardShadeOffset);
}

// The shade, the card and its rings for a row in these states.
void drawCard(QPainter& painter, const QRect& row, QStyle::State state)
{
    using namespace palette;
    // Raised by a shade painted under its lower edge: cheap, unlike a blurred shadow.
    const QRectF card = cardRect(row);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(cardShade));
    painter.drawRoundedRect(card.translated(0, cardShadeOffset), 12, 12);
    painter.setPen(state & QStyle::State_Selected ? QPen(QColor::fromRgba(accent), 1.5) : Qt::NoPen);
    painter.setBrush(QColor::fromRgba(state & QStyle::State_MouseOver ? fieldFill : surface));
    painter.drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    // The keyboard's place in a focused list: a white ring, as round the buttons.
    if (state & QStyle::State_HasFocus) {
        painter.setPen(QPen(QColor::fromRgba(bright), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(-1, -1, 1, 1), 13, 13);
    }
}

// The colour the rows lie on: that of the first widget behind the view that fills its
// background, if it fills it with a plain opaque colour. A style sheet's background is
// not known here.
std::optional<QRgb> solidBackground(const QWidget* view)
{
    const auto* area = qobject_cast<const QAbstractScrollArea*>(view);
    for (const QWidget* widget = area ? area->viewport() : view; widget; widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_StyledBackground))
            return std::nullopt;
        if (widget->autoFillBackground() || widget->isWindow()) {
            const QBrush& brush = widget->palette().brush(widget->backgroundRole());
            if (brush.style() != Qt::SolidPattern || !brush.isOpaque())
                return std::nullopt;
            return brush.color().rgba();
        }
    }
    return std::nullopt;
}

} // namespace

CardDelegate::CardDelegate(CardLook look, QObject* parent) : QStyledItemDelegate(parent), _look(std::move(look)) {}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The width is only margins, paddings and the leading block, 32 + 32 + 40 = 104. Title and
    // subtitle add nothing, since paint() elides them to the room they get.
    return {kMargin * 2 + kPadding * 2 + kLeadingSize, kRowHeight};
}

void CardDelegate::paintBackground(QPainter& painter, const QStyleOptionViewItem& option) const
{
    constexpr QStyle::State kShown = QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus;
    const QStyle::State state = option.state & kShown;
    const std::optional<QRgb> background = solidBackground(option.widget);
    // Antialiased edges drawn on a see-through picture and then laid on the background come
    // out a shade off those drawn on it; the picture is made on the background itself.
    if (!background || !painting::mapsToWholePixels(painter)) {
        drawCard(painter, option.rect, state);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatio();
    const BackgroundKey key{option.rect.size(), int(state), *background, ratio};
    auto known = _backgrounds.find(key);
    if (known == _backgrounds.end()) {
        // Widths come and go as the window is resized; a few dozen pictures are plenty.
        if (_backgrounds.size() >= kMaxBackgrounds)
            _backgrounds.clear();
        QPixmap picture(option.rect.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(QColor::fromRgba(*background));
        QPainter on(&picture);
        on.setRenderHint(QPainter::Antialiasing);
        on.translate(-option.rect.topLeft());
        drawCard(on, option.rect, state);
        on.end();
        known = _backgrounds.insert(key, picture);
    }
    painter.drawPixmap(option.rect.topLeft(), *known);
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    using namespace palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const QRectF card = cardRect(option.rect);
    paintBackground(*painter, option);

    const QRect content = card.toRect().adjusted(kPadding, 0, -kPadding, 0);
    const QString title = oneLine(index.data(Qt::DisplayRole).toString());
    const QRect leading(content.left(), content.center().y() - kLeadingSize / 2 + 1, kLeadingSize, kLeadingSize);
    paintLeading(*painter, leading, title);

    int right = content.right() - _look.trailingWidth;
    const QString badge = oneLine(index.data(RecordListModel::BadgeRole).toString());
    if (!badge.isEmpty())
        right = paintBadge(*painter, badge, right, content.center().y()) - 12;

    const int left = leading.right() + 1 + kPadding;
    const int width = qMax(0, right - left);
    const QFont titleFont = AppTheme::font(16, _look.titleWeight);
    const QFont subtitleFont = AppTheme::font(13);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    int y = content.center().y() - textHeight / 2 + 1;

    painter->setFont(titleFont);
    painter->setPen(QColor::fromRgba(bright));
    painter->drawText(QRect(left, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, width));
    y += titleMetrics.height() + 2;
    painter->setFont(subtitleFont);
    painter->setPen(QColor::fromRgba(muted));
    const QString subtitle = oneLine(index.data(RecordListModel::SubtitleRole).toString());
    painter->drawText(QRect(left, y, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      subtitleMetrics.elidedText(subtitle, Qt::ElideRight, width));
    painter->restore();
}

void CardDelegate::paintLeading(QPainter& painter, const QRect& rect, const QString& title) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(_look.leadingFill);
    if (_look.roundLeading)
        painter.drawEllipse(rect);
    else
        painter.drawRoundedRect(rect, 8, 8);
    // An icon takes precedence, and the title's first character is then not drawn.
    if (!_look.leadingIcon.isEmpty()) {
        icons::draw(painter, rect, _look.leadingIcon, 22, _look.leadingInk);
        return;
    }
    painter.setFont(AppTheme::font(17, QFont::DemiBold));
    painter.setPen(_look.leadingInk);
    painter.drawText(rect, Qt::AlignCenter, firstCharacter(title));
}

int CardDelegate::paintBadge(QPainter& painter, const QString& text, int right, int centreY) const
{
    constexpr int kIconSize = 13;
    constexpr int kHeight = 24;
    const QFont font = AppTheme::font(11, QFont::DemiBold);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    // Padding, icon, gap, text, padding: a text 40 wide makes 77. With right at 500 the badge
    // begins at 423, and paint() ends the texts at 411. The text is not elided, so the badge grows
    // with it.
    const int width = 10 + kIconSize + 4 + textWidth + 10;
    const QRect badge(right - width, centreY - kHeight / 2 + 1, width, kHeight);
    painter.setPen(Qt::NoPen);
    // The fill is a faint copy; icon and text below still need the colour at full strength.
    QColor fill = _look.badgeColor;
    fill.setAlphaF(0.15f);
    painter.setBrush(fill);
    painter.drawRoundedRect(badge, 12, 12);
    icons::draw(painter, QRect(badge.left() + 10, badge.top(), kIconSize, kHeight), _look.badgeIcon, kIconSize,
                _look.badgeColor);
    painter.setFont(font);
    painter.setPen(_look.badgeColor);
    painter.drawText(QRect(badge.left() + 10 + kIconSize + 4, badge.top(), textWidth + 1, kHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
    return badge.left();
}
