/*
 * Builds the whole card once, in the constructor, from the current settings: logo tile, credit,
 * description, email, one row for each contact link and a "Close" button. Nothing is refreshed
 * afterwards, so later changes to the settings do not reach an open dialog. A row's click goes to
 * the link launcher and leaves the dialog open, while "Close" ends it through accept(). For a row
 * to get its clicks, the labels lying on it have to let the mouse through.
 */
#include "social_links_dialog.h"

#include "core/settings.h"
#include "platform/link_launcher.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"
#include "ui/tile_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts inside a link row leave its clicks to the row.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color)
{
    QLabel* label = AppTheme::label(text, font, color);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget* logoTile()
{
    QLabel* tile = icons::tile(QStringLiteral("code"), 36, QColor::fromRgba(palette::accent), 72, 20,
                               palette::withOpacity(palette::accent, 0.15), palette::withOpacity(palette::accent, 0.3));
    tile->setObjectName(QStringLiteral("developerLogo"));
    return tile;
}

} // namespace

SocialLinksDialog::SocialLinksDialog(QWidget* parent) : BarrierDialog(parent)
{
    const Settings& settings = Settings::current();
    // One string serves as both the window title and the heading on the card, so the two cannot
    // drift apart.
    const QString credit = QStringLiteral("Developed by %1").arg(settings.developerName);
    setObjectName(QStringLiteral("socialLinksDialog"));
    setWindowTitle(credit);
    setBarrierDismissible(true);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("socialLinksCard"));
    card->setFixedWidth(400);
    // The selector names the card because QLabel is itself a QFrame: a bare "QFrame" rule would
    // also paint this background and radius on the labels inside.
    card->setStyleSheet(QStringLiteral("QFrame#socialLinksCard { background: %1; border-radius: 20px; }")
                            .arg(palette::css(palette::surface)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    // The layout adds no gaps of its own; each distance below is an explicit addSpacing.
    layout->setSpacing(0);
    layout->addWidget(logoTile(), 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    layout->addWidget(textLabel(credit, AppTheme::font(20, QFont::Bold), QColor::fromRgba(palette::bright)), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(textLabel(settings.developerDescription, AppTheme::font(13), QColor::fromRgba(palette::muted)), 0,
                      Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(
        textLabel(settings.developerEmail, AppTheme::font(11), palette::withOpacity(palette::accent, 0.7)), 0,
        Qt::AlignHCenter);
    layout->addSpacing(20);
    // The 10 pixel gap goes between rows only: three links get two gaps. With no links the loop
    // adds nothing, and the two 20 pixel spacings around it meet.
    for (qsizetype i = 0; i < settings.contactLinks.size(); ++i) {
        if (i > 0)
            layout->addSpacing(10);
        layout->addWidget(_socialButton(settings.contactLinks[i]));
    }
    layout->addSpacing(20);

    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(palette::css(palette::muted)));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    setCard(card);
}

QAbstractButton* SocialLinksDialog::_socialButton(const ContactLink& link)
{
    auto* row = new TileButton(palette::withOpacity(link.color, 0.08), palette::withOpacity(link.color, 0.2), 12,
                               QColor::fromRgba(link.color));
    // The label is copied because remove() edits in place and the link is const. A label "Live
    // Chat" gives "linkRow_LiveChat"; labels that differ only in spaces would share a name.
    row->setObjectName(QStringLiteral("linkRow_") + QString(link.label).remove(u' '));
    row->setAccessibleName(link.label);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(link.label, AppTheme::font(14, QFont::DemiBold), QColor::fromRgba(palette::bright)));
    texts->addWidget(textLabel(link.subtitle, AppTheme::font(11), QColor::fromRgba(palette::muted)));

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(16);
    QLabel* icon = icons::label(link.icon, 24, QColor::fromRgba(link.color));
    // The icons are not made by textLabel(), so they need the same attribute, or a press on one
    // would miss the row.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    // The stretch gives the texts all spare width, which keeps the trailing icon at the right
    // edge.
    layout->addLayout(texts, 1);
    QLabel* open = icons::label(QStringLiteral("open_in_new"), 16, QColor::fromRgba(palette::muted));
    open->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(open);

    // Copied because the handler runs long after this call, when the referenced link may no longer
    // exist.
    const QString target = link.target;
    connect(row, &QAbstractButton::clicked, row, [target] { link_launcher::startLaunch(target); });
    return row;
}
