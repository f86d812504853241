#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

// How the rows of one list look as cards.
struct CardLook {
    bool roundLeading = true; // a circle; else a block with corner radius 8
    QColor leadingFill = {};
    QColor leadingInk = {};
    QString leadingIcon = {}; // empty: the first character of the title
    QFont::Weight titleWeight = QFont::Normal;
    QString badgeIcon = {}; // beside the badge text of a row that has one
    QColor badgeColor = {};
    int trailingWidth = 0; // kept free at the right end for the row's buttons
};

// Paints each row of a record list as a card on the surface colour: a leading avatar
// or icon, the title over the subtitle, and the row's badge at the right end.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardDelegate)
public:
    // A row's card lies this far inside its rectangle, and its content this far inside the card.
    static constexpr int kMargin = 16;
    static constexpr int kGap = 4;
    static constexpr int kPadding = 16;
    static constexpr int kRowHeight = 76;

    explicit CardDelegate(CardLook look, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // What a card's background picture depends on.
    struct BackgroundKey {
        QSize size;
        int state; // selected, under the mouse, focused
        QRgb background;
        qreal ratio;
        bool operator==(const BackgroundKey&) const = default;
        friend size_t qHash(const BackgroundKey& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.size.width(), key.size.height(), key.state, key.background, key.ratio);
        }
    };

    // The shade, card and rings of a row, from a picture made once per size and state.
    void paintBackground(QPainter& painter, const QStyleOptionViewItem& option) const;
    void paintLeading(QPainter& painter, const QRect& rect, const QString& title) const;
    // Paints the badge ending at `right`; returns where it begins.
    int paintBadge(QPainter& painter, const QString& text, int right, int centreY) const;

    const CardLook _look;
    static constexpr qsizetype kMaxBackgrounds = 32;
    mutable QHash<BackgroundKey, QPixmap> _backgrounds;
};
