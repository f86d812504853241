#include "card_delegate.h"

#include "icons.h"
#include "palette.h"
#include "record_list_model.h"
#include "theme.h"

#include "core/shown_text.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLeadingSize = 40;

// The first character as the reader sees it and as written, so that a name opening with
// an emoji or an accented letter keeps it whole.
QString firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("?");
    const int length = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(length);
}

} // namespace

CardDelegate::CardDelegate(CardLook look, QObject* parent) : QStyledItemDelegate(parent), _look(std::move(look)) {}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {kMargin * 2 + kPadding * 2 + kLeadingSize, kRowHeight};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    using namespace palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Raised by a shade painted under its lower edge: cheap, unlike a blurred shadow.
    const QRectF card = QRectF(option.rect).adjusted(kMargin, kGap, -kMargin, -kGap - cardShadeOffset);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(cardShade));
    painter->drawRoundedRect(card.translated(0, cardShadeOffset), 12, 12);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? QPen(QColor::fromRgba(accent), 1.5) : Qt::NoPen);
    painter->setBrush(QColor::fromRgba(option.state & QStyle::State_MouseOver ? fieldFill : surface));
    painter->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    // The keyboard's place in a focused list: a white ring, as round the buttons.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QColor::fromRgba(bright), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(-1, -1, 1, 1), 13, 13);
    }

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
    const int width = 10 + kIconSize + 4 + textWidth + 10;
    const QRect badge(right - width, centreY - kHeight / 2 + 1, width, kHeight);
    painter.setPen(Qt::NoPen);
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
