#include "log_line_delegate.h"

#include "ui/palette.h"
#include "ui/record_list_model.h"
#include "ui/theme.h"

#include <QListView>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kPaddingX = 16;
constexpr int kPaddingY = 6;
constexpr int kGap = 10;
constexpr int kDot = 6;

} // namespace

// The initializers depend on the member order in the header: the fonts first, then their metrics,
// then the time width measured with them. The view is also the parent, so it deletes the delegate.
LogLineDelegate::LogLineDelegate(QListView& view)
    : QStyledItemDelegate(&view), _view(view), _timeFont(AppTheme::monospace(11)), _textFont(AppTheme::monospace(12)),
      _timeMetrics(_timeFont), _textMetrics(_textFont),
      _timeWidth(_timeMetrics.horizontalAdvance(QStringLiteral("[00:00:00]")))
{
}

// Places are offsets from the row's left edge. With a time width of 70 in a row of 400, the dot
// starts at 16 + 70 + 10 = 96, the text at 96 + 6 + 10 = 112, and 400 - 112 - 16 = 272 is left for
// the text.
LogLineDelegate::Columns LogLineDelegate::columns(const QString& time, int rowWidth) const
{
    // Times line up in one column; a longer odd stamp pushes only its own line.
    const int timeWidth = time.size() <= 10 ? _timeWidth : qMax(_timeWidth, _timeMetrics.horizontalAdvance(time));
    const int dot = kPaddingX + timeWidth + kGap;
    const int text = dot + kDot + kGap;
    // The floor of 40 keeps the wrapping width positive when the row is very narrow or the stamp
    // very long; the text may then run past the row.
    return {kPaddingX, dot, text, qMax(40, rowWidth - text - kPaddingX)};
}

int LogLineDelegate::layOut(QTextLayout& layout, int width) const
{
    layout.setFont(_textFont);
    QTextOption option;
    // A word longer than the column is broken inside rather than running out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Rounded up so that a fractional height does not cut off the last line.
    return qCeil(height);
}

QSize LogLineDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = _view.viewport()->width();
    const Columns at = columns(index.data(Qt::DisplayRole).toString(), width);
    QString text = index.data(RecordListModel::SubtitleRole).toString();
    // Most entries fit on one line; only the others are laid out, which costs far more.
    if (!text.contains(QLatin1Char('\n')) && _textMetrics.horizontalAdvance(text) <= at.textWidth)
        return {width, _textMetrics.height() + 2 * kPaddingY};
    // QTextLayout breaks a line at the separator character, not at a newline. paint makes the same
    // replacement, or its lines would differ from those measured here.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text);
    return {width, qMax(layOut(layout, at.textWidth), _textMetrics.height()) + 2 * kPaddingY};
}

void LogLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette::withOpacity(palette::fieldFill, option.state & QStyle::State_Selected ? 0.9 : 0.5));
        painter->drawRoundedRect(QRectF(rect).adjusted(8, 1, -8, -1), 6, 6);
    }
    // The keyboard's place in a focused list: a white ring, as round the buttons.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(QColor::fromRgba(palette::bright), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(rect).adjusted(8.75, 1.75, -8.75, -1.75), 6, 6);
    }

    const QString time = index.data(Qt::DisplayRole).toString();
    const Columns at = columns(time, rect.width());
    const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
    const int lineHeight = _textMetrics.height();
    const int top = rect.top() + kPaddingY;

    painter->setFont(_timeFont);
    painter->setPen(QColor::fromRgba(palette::muted));
    painter->drawText(QRect(rect.left() + at.time, top, at.dot - at.time, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      time);

    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawEllipse(QRectF(rect.left() + at.dot, top + (lineHeight - kDot) / 2.0, kDot, kDot));

    QString text = index.data(RecordListModel::SubtitleRole).toString();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text);
    layOut(layout, at.textWidth);
    painter->setPen(color);
    layout.draw(painter, QPointF(rect.left() + at.text, top));
    painter->restore();
}
