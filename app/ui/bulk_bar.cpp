/*
 * Keeps a row of action buttons in step with a list's selection and with a running action. The
 * setters record the selected count, whether the list is in sight and whether an action runs;
 * follow() turns these into texts and visibility. Presses leave as signals only, so the owner does
 * the work, reports it through setProgress() and ends it with setIdle().
 */
#include "bulk_bar.h"

#include "card_delegate.h"
#include "palette.h"
#include "row_action_overlay.h"
#include "theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QPushButton* textButton(const QString& objectName, QRgb color, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // One arg() call fills all the places at once, so a repeated %1 or %2 takes the same value and
    // a percent sign in the name is not expanded again.
    button->setStyleSheet(QStringLiteral("QPushButton#%1 { color: %2; }"
                                         "QPushButton#%1:hover { background: %3; }"
                                         "QPushButton#%1:focus { border-color: %2; }")
                              .arg(objectName, palette::css(color), palette::css(color, 0.08)));
    return button;
}

} // namespace

BulkBar::BulkBar(const QString& name, std::vector<BulkAction> actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions)),
      _text(AppTheme::label(QString(), AppTheme::font(14, QFont::DemiBold), QColor::fromRgba(palette::bright), this)),
      _clear(textButton(name + QStringLiteral("BulkClear"), palette::muted, this)),
      _stop(textButton(name + QStringLiteral("BulkStop"), palette::warning, this))
{
    setObjectName(name + QStringLiteral("BulkBar"));
    _ignoredShown.setSingleShot(true);
    _ignoredShown.setInterval(1500);
    connect(&_ignoredShown, &QTimer::timeout, this, &BulkBar::follow);
    // A label's text is its accessible name, and a change of it is announced: the
    // progress is read out as it goes.
    _text->setObjectName(name + QStringLiteral("BulkText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(CardDelegate::kMargin, 8, CardDelegate::kMargin, CardDelegate::kGap);
    layout->setSpacing(8);
    layout->addWidget(_text, 1);
    for (size_t a = 0; a < _actions.size(); ++a) {
        QPushButton* button = textButton(_actions[a].objectName, _actions[a].color, this);
        connect(button, &QPushButton::clicked, this, [this, a, button] {
            // The same wait and words as a row's buttons.
            if (_sinceChanged.isValid() && _sinceChanged.elapsed() < RowActionOverlay::kSettleTime.count()) {
                button->setAccessibleDescription(RowActionOverlay::kPressAgain);
                _text->setText(RowActionOverlay::kPressAgain);
                // Starting the timer again while it runs gives each ignored press the full 1500 ms
                // before follow() restores the count.
                _ignoredShown.start();
                return;
            }
            button->setAccessibleDescription(QString());
            emit actionTriggered(int(a));
        });
        layout->addWidget(button);
        _buttons.push_back(button);
    }
    _clear->setText(QStringLiteral("Clear"));
    layout->addWidget(_clear);
    connect(_clear, &QPushButton::clicked, this, &BulkBar::clearRequested);
    _stop->setText(QStringLiteral("Stop"));
    layout->addWidget(_stop);
    connect(_stop, &QPushButton::clicked, this, &BulkBar::stopRequested);
    follow();
}

QList<QWidget*> BulkBar::focusOrder() const
{
    QList<QWidget*> order(_buttons.begin(), _buttons.end());
    return order << _clear << _stop;
}

void BulkBar::setSelection(int count)
{
    _sinceChanged.start();
    _count = count;
    // During a run the count is only stored; the follow() in setIdle() puts it to use.
    if (!_running)
        follow();
}

void BulkBar::setListShown(bool shown)
{
    _listShown = shown;
    follow();
}

// Can be called repeatedly during a run: keysHere is read before _running is set, so only the
// first call moves the focus.
void BulkBar::setProgress(int action, int done, int total)
{
    // The buttons go; the keyboard stays in the bar. Stop takes it once it is shown: a
    // hidden widget keeps no focus.
    const bool keysHere = !_running && isAncestorOf(focusWidget());
    _running = true;
    // The action indexes _actions, as in actionTriggered. With 3 done of 10, "Approving %1 of %2…"
    // becomes "Approving 3 of 10…".
    _text->setText(_actions[size_t(action)].progressFormat.arg(done).arg(total));
    follow();
    if (keysHere)
        _stop->setFocus(Qt::OtherFocusReason);
}

void BulkBar::setIdle()
{
    _running = false;
    follow();
}

void BulkBar::follow()
{
    if (!_running) {
        // While the notice of an ignored press is up its text stays, but the button labels still
        // take the new count.
        if (!_ignoredShown.isActive())
            _text->setText(QStringLiteral("%1 selected").arg(_count));
        for (size_t a = 0; a < _actions.size(); ++a)
            _buttons[a]->setText(_actions[a].labelFormat.arg(_count));
    }
    for (QPushButton* button : _buttons)
        button->setVisible(!_running);
    _clear->setVisible(!_running);
    // The action buttons are already visible here, so the first can take the focus before Stop is
    // hidden and Qt moves it elsewhere. If the bar hides too, the check below still finds the
    // keyboard inside.
    if (!_running && _stop->hasFocus() && !_buttons.empty())
        _buttons.front()->setFocus(Qt::OtherFocusReason);
    _stop->setVisible(_running);
    // A run keeps the bar up whatever the count: with 1 row selected it shows until setIdle(),
    // then hides.
    const bool shown = _listShown && (_running || _count >= 2);
    // Only while its list is in sight: another tab keeps the keys it was given.
    if (_listShown && !shown && isVisible() && isAncestorOf(QApplication::focusWidget()))
        emit keyboardLeaving();
    setVisible(shown);
}
