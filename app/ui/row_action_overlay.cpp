#include "row_action_overlay.h"

#include "card_delegate.h"
#include "icons.h"
#include "palette.h"
#include "record_list_model.h"
#include "theme.h"

#include "core/shown_text.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QToolButton>

namespace {

// A menu item names its row in at most this width, so that a long name cannot stretch the menu.
constexpr int kMenuTitleWidth = 300;

} // namespace

RowActionOverlay::RowActionOverlay(QListView& list, const QString& name, QWidget& parent)
    : QWidget(&parent), _list(list), _viewport(*list.viewport()), _flash(new QWidget(list.viewport()))
{
    // A short highlight over a row whose press was ignored; it takes no input.
    _flash->setObjectName(name + QStringLiteral("RowFlash"));
    _flash->setAttribute(Qt::WA_TransparentForMouseEvents);
    _flash->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(palette::css(palette::accent, 0.25)));
    _flash->hide();
    _flashEnd.setSingleShot(true);
    _flashEnd.setInterval(300);
    connect(&_flashEnd, &QTimer::timeout, _flash, &QWidget::hide);

    // Above the list, it takes input only where its buttons are.
    setObjectName(name + QStringLiteral("Actions"));
    hide();
    installEventFilter(this);
    setStyleSheet(AppTheme::roundIconButtonStyle(kActionSize / 2));
    _list.installEventFilter(this);
    _viewport.installEventFilter(this);
    connect(_list.verticalScrollBar(), &QScrollBar::valueChanged, this, &RowActionOverlay::place);
}

void RowActionOverlay::addAction(RowAction action)
{
    _icons.push_back(
        icons::icon(action.icon, 22, QColor::fromRgba(action.color), palette::withOpacity(palette::muted, 0.5)));
    _actions.push_back(std::move(action));
}

int RowActionOverlay::actionsWidth() const
{
    const int count = int(_actions.size());
    return count == 0 ? 0 : count * kActionSize + (count - 1) * kActionSpacing;
}

void RowActionOverlay::rowsAboutToChange()
{
    for (ButtonSet& set : _sets)
        release(set);
}

void RowActionOverlay::rowsChanged()
{
    _sinceRowsChanged.start();
    place();
}

void RowActionOverlay::place()
{
    QWidget* viewport = _list.viewport();
    setGeometry(QRect(viewport->mapTo(parentWidget(), QPoint(0, 0)), viewport->size()));
    size_t used = 0;
    QRegion reach;
    std::unordered_map<int, Placed> placed;
    // A list out of sight (on a tab not shown) gets its buttons when it is shown.
    if (!_actions.empty() && _list.isVisible() && _list.model()) {
        for (QModelIndex index = _list.indexAt(QPoint(viewport->width() / 2, 0)); index.isValid();
             index = index.siblingAtRow(index.row() + 1)) {
            const QRect rect = _list.visualRect(index);
            if (rect.top() >= viewport->height())
                break;
            // A row that kept its record keeps its time; one new on screen has held its
            // record since the last change of rows at the latest.
            Placed& here = placed[index.row()] = {recordOf(index), _sinceRowsChanged};
            if (const auto before = _placed.find(index.row()); before != _placed.end()) {
                if (before->second.record == here.record)
                    here.since = before->second.since;
                else
                    here.since.start();
            }
            ButtonSet& set = buttonSet(used++);
            if (set.row != index.row()) {
                release(set);
                for (QToolButton* button : set.buttons)
                    button->setAccessibleDescription(QString());
            }
            set.row = index.row();
            const QString title = shownTitle(index);
            // Tab reaches the buttons of the list's current row only, not of every row on screen.
            const Qt::FocusPolicy focus = index == _list.currentIndex() ? Qt::TabFocus : Qt::NoFocus;
            int x = rect.right() + 1 - CardDelegate::kMargin - CardDelegate::kPadding - actionsWidth();
            const int y = rect.center().y() + 1 - kActionSize / 2;
            for (size_t a = 0; a < _actions.size(); ++a) {
                QToolButton* button = set.buttons[a];
                button->setGeometry(x, y, kActionSize, kActionSize);
                const QString name = _actions[a].nameFormat.arg(title);
                if (button->accessibleName() != name)
                    button->setAccessibleName(name);
                button->setEnabled(hasId(index));
                button->setFocusPolicy(focus);
                button->show();
                reach += button->geometry();
                x += kActionSize + kActionSpacing;
            }
        }
    }
    _placed = std::move(placed);
    for (size_t n = used; n < _sets.size(); ++n) {
        release(_sets[n]);
        _sets[n].row = -1;
        for (QToolButton* button : _sets[n].buttons)
            button->hide();
    }
    // An empty mask would open the whole layer to input.
    if (!reach.isEmpty())
        setMask(reach);
    setVisible(!reach.isEmpty());
    // The list's parent may raise the list; the buttons stay above it.
    raise();
}

RowActionOverlay::ButtonSet& RowActionOverlay::buttonSet(size_t number)
{
    while (_sets.size() <= number) {
        const size_t n = _sets.size();
        ButtonSet set;
        // Tab goes from the list to the buttons (the current row's only) before it leaves the list's parent.
        QWidget* before = n == 0 ? static_cast<QWidget*>(&_list) : _sets.back().buttons.back();
        for (size_t a = 0; a < _actions.size(); ++a) {
            const RowAction& action = _actions[a];
            auto* button = new QToolButton(this);
            button->setObjectName(action.objectName);
            button->setIcon(_icons[a]);
            button->setIconSize(QSize(22, 22));
            button->setAutoRaise(true);
            button->setCursor(Qt::PointingHandCursor);
            button->installEventFilter(this);
            if (!action.toolTip.isEmpty())
                button->setToolTip(action.toolTip);
            connect(button, &QToolButton::clicked, this, [this, n, a, button] {
                if (pressActs(_sets[n].row, *button))
                    trigger(int(a), _sets[n].row);
            });
            QWidget::setTabOrder(before, button);
            before = button;
            set.buttons.push_back(button);
        }
        _sets.push_back(std::move(set));
    }
    return _sets[number];
}

QVariant RowActionOverlay::recordOf(const QModelIndex& index)
{
    const QVariant key = index.data(RecordListModel::KeyRole);
    // A record with nothing to tell it by is told by all it shows.
    return key.isValid() ? key : index.data(Qt::AccessibleTextRole);
}

bool RowActionOverlay::pressActs(int row, QWidget& control)
{
    const QModelIndex index = _list.model() ? _list.model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return false;
    const auto settled = [](const QElapsedTimer& since) {
        return !since.isValid() || since.elapsed() >= kSettleTime.count();
    };
    const auto placed = _placed.find(row);
    // A row off screen when last placed has held its record since the last change of rows
    // at the latest; one whose record differs from then has changed since.
    const bool acts = placed == _placed.end()                    ? settled(_sinceRowsChanged)
                      : placed->second.record == recordOf(index) ? settled(placed->second.since)
                                                                 : false;
    if (acts) {
        control.setAccessibleDescription(QString());
        return true;
    }
    control.setAccessibleDescription(kPressAgain);
    flash(row);
    return false;
}

void RowActionOverlay::flash(int row)
{
    const QRect rect = _list.visualRect(_list.model()->index(row, 0));
    _flash->setGeometry(rect.adjusted(CardDelegate::kMargin, 0, -CardDelegate::kMargin, 0));
    _flash->show();
    _flash->raise();
    _flashEnd.start();
}

bool RowActionOverlay::hasId(const QModelIndex& index)
{
    return !index.data(RecordListModel::IdRole).toString().isEmpty();
}

QString RowActionOverlay::shownTitle(const QModelIndex& index)
{
    // The model has cut it already.
    return oneLine(index.data(Qt::DisplayRole).toString());
}

void RowActionOverlay::trigger(int action, int row)
{
    const QModelIndex index = _list.model()->index(row, 0);
    if (!index.isValid() || !hasId(index))
        return;
    emit actionTriggered(action, index.data(RecordListModel::IdRole).toString(), shownTitle(index));
}

void RowActionOverlay::showMenu(const QModelIndex& index, const QPoint& globalPos)
{
    if (_actions.empty() || !index.isValid())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowActionsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A reload while the menu is open invalidates the index: its items then do nothing.
    const QPersistentModelIndex target(index);
    // A tab would put the rest of the name in the shortcut column; "&&" shows one
    // ampersand rather than marking a mnemonic.
    QString title = menu->fontMetrics().elidedText(shownTitle(index), Qt::ElideRight, kMenuTitleWidth);
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (size_t a = 0; a < _actions.size(); ++a) {
        const RowAction& action = _actions[a];
        QAction* item = menu->addAction(
            icons::icon(action.icon, 18, QColor::fromRgba(action.color), palette::withOpacity(palette::muted, 0.5)),
            action.nameFormat.arg(title));
        item->setShortcut(action.key);
        item->setEnabled(hasId(index));
        connect(item, &QAction::triggered, this, [this, a, target] {
            if (target.isValid())
                trigger(int(a), target.row());
        });
    }
    menu->popup(globalPos);
}

QModelIndex RowActionOverlay::selectedIndex() const
{
    // Focus alone makes a row current without selecting it; it must not be acted on unseen.
    // Nor is one of several selected rows: those are acted on together or one by one.
    const QModelIndex current = _list.currentIndex();
    const QItemSelectionModel* selection = _list.selectionModel();
    const bool alone = selection && selection->isSelected(current) && selection->selection().size() == 1
                       && selection->selection().first().height() == 1;
    return alone ? current : QModelIndex();
}

bool RowActionOverlay::answerKey(const QKeyEvent& key)
{
    const QModelIndex current = selectedIndex();
    if (!current.isValid())
        return false;
    const QKeySequence pressed(key.keyCombination());
    for (size_t a = 0; a < _actions.size(); ++a) {
        if (!_actions[a].key.isEmpty() && _actions[a].key == pressed) {
            trigger(int(a), current.row());
            return true;
        }
    }
    return false;
}

bool RowActionOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The list may be on its way out (its parent deletes it before this layer), so it is
    // only compared against here, not called, until the event is one to answer.
    QWidget* viewport = &_viewport;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == &_list)
            return answerKey(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::ContextMenu:
        if (watched == viewport) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = _list.indexAt(menuEvent->pos());
            if (index.isValid())
                _list.setCurrentIndex(index);
            showMenu(index, menuEvent->globalPos());
            return true;
        }
        if (watched == &_list) {
            // From the keyboard: the menu of the selected row, at that row.
            const QModelIndex selected = selectedIndex();
            showMenu(selected, viewport->mapToGlobal(_list.visualRect(selected).center()));
            return true;
        }
        break;
    case QEvent::Wheel:
        if (watched == this || watched->parent() == this) {
            // The buttons move with the list, so the wheel over them scrolls it.
            auto* wheel = static_cast<QWheelEvent*>(event);
            QWheelEvent copy(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                             wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                             wheel->phase(), wheel->inverted());
            QCoreApplication::sendEvent(viewport, &copy);
            return true;
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        if (watched == viewport || watched == &_list)
            // After the list has laid its rows out for the new size.
            QMetaObject::invokeMethod(this, &RowActionOverlay::place, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void RowActionOverlay::release(ButtonSet& set)
{
    // A button held down while its row changes would act on the new row when let go.
    for (QToolButton* button : set.buttons)
        button->setDown(false);
}
