#include "record_list_panel.h"

#include "card_delegate.h"
#include "icons.h"
#include "palette.h"
#include "record_list_model.h"
#include "theme.h"

#include "core/shown_text.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A menu item names its row in at most this width, so that a long name cannot stretch the menu.
constexpr int kMenuTitleWidth = 300;

} // namespace

RecordListPanel::RecordListPanel(const QString& name, const QString& listName, const QString& emptyText,
                                 QWidget& host)
    : QWidget(&host), _stack(new QStackedLayout(this)), _empty(new QWidget), _view(new QListView),
      _actionLayer(new QWidget(this))
{
    auto* hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(this);

    auto* emptyLayout = new QVBoxLayout(_empty);
    emptyLayout->addStretch();
    _emptyMark = AppTheme::label(QString(), AppTheme::font(48), Qt::white);
    _emptyMark->setAlignment(Qt::AlignCenter);
    _emptyMark->hide();
    _emptyMark->setContentsMargins(0, 0, 0, 16);
    emptyLayout->addWidget(_emptyMark);
    QLabel* text = AppTheme::label(emptyText, AppTheme::bodyLarge(), QColor::fromRgba(palette::muted));
    text->setObjectName(name + QStringLiteral("Empty"));
    text->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(text);
    emptyLayout->addStretch();

    _view->setObjectName(name + QStringLiteral("List"));
    _view->setAccessibleName(listName);
    _view->setUniformItemSizes(true);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->verticalScrollBar()->setSingleStep(24);
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dashboard's own background shows between the cards.
    _view->viewport()->setAutoFillBackground(false);
    _view->setAttribute(Qt::WA_Hover);
    _view->installEventFilter(this);
    _view->viewport()->installEventFilter(this);
    connect(_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordListPanel::placeActions);

    _stack->addWidget(_empty);
    _stack->addWidget(_view);

    // Above the list, it takes input only where its buttons are.
    _actionLayer->setObjectName(name + QStringLiteral("Actions"));
    _actionLayer->hide();
    _actionLayer->installEventFilter(this);
    _actionLayer->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: none; }"
                                               "QToolButton:hover { background: %2; }"
                                               "QToolButton:pressed { background: %3; }"
                                               "QToolButton:focus { border: 2px solid %4; }")
                                    .arg(kActionSize / 2)
                                    .arg(palette::css(palette::bright, 0.08), palette::css(palette::bright, 0.16),
                                         palette::css(palette::accent)));
}

void RecordListPanel::setEmptyMark(const QString& mark)
{
    _emptyMark->setText(mark);
    _emptyMark->setVisible(!mark.isEmpty());
}

void RecordListPanel::setModel(QAbstractItemModel* model)
{
    _view->setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RecordListPanel::keepPlace);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        followRows();
        restorePlace();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecordListPanel::followRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordListPanel::followRows);
    connect(model, &QAbstractItemModel::dataChanged, this, &RecordListPanel::placeActions);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RecordListPanel::placeActions);
    followRows();
}

void RecordListPanel::addRowAction(RowAction action)
{
    _actions.push_back(std::move(action));
}

int RecordListPanel::actionsWidth() const
{
    const int count = int(_actions.size());
    return count == 0 ? 0 : count * kActionSize + (count - 1) * kActionSpacing;
}

void RecordListPanel::followRows()
{
    const bool hasRows = _view->model() && _view->model()->rowCount() > 0;
    _stack->setCurrentWidget(hasRows ? static_cast<QWidget*>(_view) : _empty);
    placeActions();
}

void RecordListPanel::placeActions()
{
    QWidget* viewport = _view->viewport();
    _actionLayer->setGeometry(QRect(viewport->mapTo(this, QPoint(0, 0)), viewport->size()));
    size_t used = 0;
    QRegion reach;
    if (!_actions.empty() && _stack->currentWidget() == _view) {
        for (QModelIndex index = _view->indexAt(QPoint(viewport->width() / 2, 0)); index.isValid();
             index = index.siblingAtRow(index.row() + 1)) {
            const QRect rect = _view->visualRect(index);
            if (rect.top() >= viewport->height())
                break;
            ButtonSet& set = buttonSet(used++);
            if (set.row != index.row())
                release(set);
            set.row = index.row();
            const QString title = shownTitle(index);
            int x = rect.right() + 1 - CardDelegate::kMargin - CardDelegate::kPadding - actionsWidth();
            const int y = rect.center().y() + 1 - kActionSize / 2;
            for (size_t a = 0; a < _actions.size(); ++a) {
                QToolButton* button = set.buttons[a];
                button->setGeometry(x, y, kActionSize, kActionSize);
                const QString name = _actions[a].nameFormat.arg(title);
                if (button->accessibleName() != name)
                    button->setAccessibleName(name);
                button->setEnabled(isEnabled(_actions[a], index));
                button->show();
                reach += button->geometry();
                x += kActionSize + kActionSpacing;
            }
        }
    }
    for (size_t n = used; n < _sets.size(); ++n) {
        release(_sets[n]);
        _sets[n].row = -1;
        for (QToolButton* button : _sets[n].buttons)
            button->hide();
    }
    // An empty mask would open the whole layer to input.
    if (!reach.isEmpty())
        _actionLayer->setMask(reach);
    _actionLayer->setVisible(!reach.isEmpty());
    // The stack raises the page it shows; the buttons stay above it.
    _actionLayer->raise();
}

RecordListPanel::ButtonSet& RecordListPanel::buttonSet(size_t number)
{
    while (_sets.size() <= number) {
        const size_t n = _sets.size();
        ButtonSet set;
        // Tab goes from the list to its buttons, row by row, before it leaves the panel.
        QWidget* before = n == 0 ? static_cast<QWidget*>(_view) : _sets.back().buttons.back();
        for (size_t a = 0; a < _actions.size(); ++a) {
            const RowAction& action = _actions[a];
            auto* button = new QToolButton(_actionLayer);
            button->setObjectName(action.objectName);
            button->setIcon(icons::icon(action.icon, 22, QColor::fromRgba(action.color),
                                        palette::withOpacity(palette::muted, 0.5)));
            button->setIconSize(QSize(22, 22));
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::TabFocus);
            button->setCursor(Qt::PointingHandCursor);
            button->installEventFilter(this);
            if (!action.toolTip.isEmpty())
                button->setToolTip(action.toolTip);
            connect(button, &QToolButton::clicked, this, [this, n, a] { trigger(int(a), _sets[n].row); });
            QWidget::setTabOrder(before, button);
            before = button;
            set.buttons.push_back(button);
        }
        _sets.push_back(std::move(set));
    }
    return _sets[number];
}

bool RecordListPanel::isEnabled(const RowAction& action, const QModelIndex& index) const
{
    return !action.enabled || action.enabled(index.data(RecordListModel::RecordRole).toJsonObject());
}

QString RecordListPanel::shownTitle(const QModelIndex& index)
{
    // The model has cut it already.
    return oneLine(index.data(Qt::DisplayRole).toString());
}

void RecordListPanel::trigger(int action, int row)
{
    const QModelIndex index = _view->model()->index(row, 0);
    if (!index.isValid() || !isEnabled(_actions[size_t(action)], index))
        return;
    emit actionTriggered(action, index.data(RecordListModel::RecordRole).toJsonObject(), shownTitle(index));
}

void RecordListPanel::showMenu(const QModelIndex& index, const QPoint& globalPos)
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
        QAction* item = menu->addAction(icons::icon(action.icon, 18, QColor::fromRgba(action.color),
                                                    palette::withOpacity(palette::muted, 0.5)),
                                        action.nameFormat.arg(title));
        item->setShortcut(action.key);
        item->setEnabled(isEnabled(action, index));
        connect(item, &QAction::triggered, this, [this, a, target] {
            if (target.isValid())
                trigger(int(a), target.row());
        });
    }
    menu->popup(globalPos);
}

QModelIndex RecordListPanel::selectedIndex() const
{
    // Focus alone makes a row current without selecting it; it must not be acted on unseen.
    const QModelIndex current = _view->currentIndex();
    return _view->selectionModel() && _view->selectionModel()->isSelected(current) ? current : QModelIndex();
}

bool RecordListPanel::answerKey(const QKeyEvent& key)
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

bool RecordListPanel::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* viewport = _view->viewport();
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == _view)
            return answerKey(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::ContextMenu:
        if (watched == viewport) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = _view->indexAt(menuEvent->pos());
            if (index.isValid())
                _view->setCurrentIndex(index);
            showMenu(index, menuEvent->globalPos());
            return true;
        }
        if (watched == _view) {
            // From the keyboard: the menu of the selected row, at that row.
            const QModelIndex selected = selectedIndex();
            showMenu(selected, viewport->mapToGlobal(_view->visualRect(selected).center()));
            return true;
        }
        break;
    case QEvent::Wheel:
        if (watched == _actionLayer || watched->parent() == _actionLayer) {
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
        if (watched == viewport || watched == _view)
            // After the list has laid its rows out for the new size.
            QMetaObject::invokeMethod(this, &RecordListPanel::placeActions, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RecordListPanel::release(ButtonSet& set)
{
    // A button held down while its row changes would act on the new row when let go.
    for (QToolButton* button : set.buttons)
        button->setDown(false);
}

void RecordListPanel::keepPlace()
{
    // The same row may hold another record after the reload.
    for (ButtonSet& set : _sets)
        release(set);
    const QModelIndex current = _view->currentIndex();
    _kept = {_view->verticalScrollBar()->value(), current.isValid() ? current.row() : -1,
             current.data(RecordListModel::KeyRole)};
}

void RecordListPanel::restorePlace()
{
    QAbstractItemModel* model = _view->model();
    const int rows = model->rowCount();
    if (_kept.row >= 0 && rows > 0) {
        QModelIndex index;
        if (_kept.key.isValid() && !_kept.key.isNull()) {
            const QModelIndexList found =
                model->match(model->index(0, 0), RecordListModel::KeyRole, _kept.key, 1, Qt::MatchExactly);
            if (!found.isEmpty())
                index = found.first();
        }
        if (!index.isValid())
            index = model->index(qMin(_kept.row, rows - 1), 0);
        // Selecting would scroll to the row, at once or, while the list is hidden, when
        // it is shown again; the reader's place is the scroll position kept.
        const bool autoScroll = _view->hasAutoScroll();
        _view->setAutoScroll(false);
        _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        _view->setAutoScroll(autoScroll);
    }
    _view->doItemsLayout();
    _view->verticalScrollBar()->setValue(_kept.scroll);
}
