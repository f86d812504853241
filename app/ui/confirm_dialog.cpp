/*
 * Asks a yes-or-no question on a card over the parent and hands the answer to a coroutine. The
 * constructor builds the card and ties its two buttons to accept() and reject(); ask() shows the
 * dialog, waits, and turns the result into a bool. Only acceptance gives true: Cancel and a press
 * on the barrier both end as false. An answer preset in s_nextAnswer goes through the same paths
 * as a user's.
 */
#include "confirm_dialog.h"

#include "modal.h"
#include "palette.h"
#include "theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel, QRgb confirmColor,
                             QWidget* parent, Emphasis emphasis)
    : BarrierDialog(parent), _cancelButton(new QPushButton(QStringLiteral("Cancel"))),
      _confirmButton(new QPushButton(confirmLabel))
{
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setBarrierDismissible(true);

    QLabel* heading = AppTheme::label(title, AppTheme::font(20, QFont::Bold), QColor::fromRgba(palette::bright));
    heading->setObjectName(QStringLiteral("confirmTitle"));
    QLabel* message = AppTheme::label(text, AppTheme::bodyMedium(), QColor::fromRgba(palette::bodyText));
    message->setObjectName(QStringLiteral("confirmText"));
    message->setWordWrap(true);

    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setFlat(true);
    _confirmButton->setObjectName(QStringLiteral("confirmButton"));
    if (emphasis == Emphasis::Text) {
        _confirmButton->setFlat(true);
        _confirmButton->setStyleSheet(QStringLiteral("QPushButton#confirmButton { color: %1; }"
                                                     "QPushButton#confirmButton:hover { background: %2; }"
                                                     "QPushButton#confirmButton:focus { border-color: %1; }")
                                          .arg(palette::css(confirmColor), palette::css(confirmColor, 0.08)));
    } else {
        _confirmButton->setStyleSheet(QStringLiteral("QPushButton#confirmButton { background: %1; color: %2; }"
                                                     "QPushButton#confirmButton:focus { border: 2px solid %2; }")
                                          .arg(palette::css(confirmColor), palette::css(palette::bright)));
    }
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirmButton, &QPushButton::clicked, this, &QDialog::accept);

    // The row and both buttons start without a parent; addLayout() below makes the buttons
    // children of the card, which then owns them.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancelButton);
    buttons->addSpacing(8);
    buttons->addWidget(_confirmButton);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("confirmCard"));
    card->setProperty("card", true);
    // Wide enough for a sentence on a line; a long one wraps.
    card->setFixedWidth(468);
    auto* layout = new QVBoxLayout(card);
    // The side margins leave the message at most 468 - 24 - 24 = 420 pixels before it wraps.
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);
    layout->addWidget(heading);
    layout->addSpacing(16);
    layout->addWidget(message);
    layout->addSpacing(24);
    layout->addLayout(buttons);
    setCard(card);
    // The safe answer is the one a stray Return, Enter or Space gives.
    setFirstFocus(_cancelButton);
}

QCoro::Task<bool> ConfirmDialog::ask()
{
    // The dialog may be destroyed during the wait. The pointer lives in the coroutine, so it can
    // be tested afterwards without touching the dialog, and a destroyed one counts as a refusal.
    QPointer self(this);
    // Taking the preset answer empties the slot, so it serves one question. The zero timer
    // delivers it from the event loop, after ask() has gone on to show the dialog, and is dropped
    // if the dialog dies first.
    if (const std::optional<Answer> next = std::exchange(s_nextAnswer, std::nullopt))
        QTimer::singleShot(0, this, [this, next] { answer(*next); });
    const int result = co_await ui::showModal(*this);
    co_return (self && result == QDialog::Accepted);
}

// Confirm and Cancel click the real buttons, so their connections are exercised too; Dismiss calls
// reject() directly, as a press on the barrier does.
void ConfirmDialog::answer(Answer answer)
{
    switch (answer) {
    case Answer::Confirm: _confirmButton->click(); break;
    case Answer::Cancel: _cancelButton->click(); break;
    case Answer::Dismiss: reject(); break;
    }
}
