#pragma once

#include <QStyledItemDelegate>

class QListView;
class QTextLayout;

// Paints an activity-log entry as one line: its time in a column of its own, a dot and
// the description in the entry's colour, wrapping within the list's width.
class LogLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogLineDelegate)
public:
    explicit LogLineDelegate(QListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Columns {
        int time;
        int dot;
        int text;
        int textWidth;
    };
    Columns columns(const QString& time, int rowWidth) const;
    // Lays the description out in the given width; returns its height.
    int layOut(QTextLayout& layout, int width) const;

    QListView& _view;
    const QFont _timeFont;
    const QFont _textFont;
    const QFontMetrics _timeMetrics;
    const QFontMetrics _textMetrics;
    const int _timeWidth; // of the usual "[HH:MM:SS]"
};
