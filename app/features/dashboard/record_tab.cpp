#include "record_tab.h"

#include "ui/find_bar.h"
#include "ui/record_filter_model.h"
#include "ui/record_list_panel.h"
#include "ui/row_action_overlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QListView>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

RecordTab::RecordTab(TabDescription description, QWidget* parent, QWidget* findBarPlace)
    : QWidget(parent), _model(new RecordListModel(this)), _shown(new RecordFilterModel(this)),
      _findBar(new FindBar(description.name, findBarPlace ? findBarPlace : this)),
      _panel(new RecordListPanel(description.name, description.listName, description.emptyText, this))
{
    setObjectName(description.name + QStringLiteral("Tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    (findBarPlace ? findBarPlace->layout() : layout)->addWidget(_findBar);
    if (!description.bulkActions.empty()) {
        // Beside the find bar, so that a reload's placeholder leaves a run's progress in sight.
        _bulkBar =
            new BulkBar(description.name, std::move(description.bulkActions), findBarPlace ? findBarPlace : this);
        _bulkBar->setAccessibleName(QStringLiteral("Selected %1").arg(description.listName.toLower()));
        (findBarPlace ? findBarPlace->layout() : layout)->addWidget(_bulkBar);
        _panel->setManySelectable();
        connect(_panel, &RecordListPanel::selectionChanged, this, &RecordTab::followSelection);
        connect(_bulkBar, &BulkBar::clearRequested, this, [this] { selectKeys({}); });
        connect(_bulkBar, &BulkBar::keyboardLeaving, _panel->view(),
                [view = _panel->view()] { view->setFocus(Qt::OtherFocusReason); });
        connect(_bulkBar, &BulkBar::actionTriggered, this, [this](int action) {
            QStringList ids;
            QVariantList keys;
            for (const QModelIndex& index : _panel->selectedIndexes()) {
                const QString id = index.data(RecordListModel::IdRole).toString();
                if (!id.isEmpty()) {
                    ids << id;
                    keys << index.data(RecordListModel::KeyRole);
                }
            }
            emit bulkRequested(action, ids, keys);
        });
    }
    layout->addWidget(_panel);
    _panel->setEmptyMark(description.emptyMark);
    RowActionOverlay* actions = _panel->actions();
    for (RowAction& action : description.actions)
        actions->addAction(std::move(action));
    QListView* view = _panel->view();
    if (description.ownDelegate) {
        // Such rows wrap, so each has its own height and follows the list's width. They
        // are measured a batch at a time, so a long list never holds up the screen.
        view->setUniformItemSizes(false);
        view->setResizeMode(QListView::Adjust);
        view->setLayoutMode(QListView::Batched);
        view->setBatchSize(200);
        view->setItemDelegate(description.ownDelegate(*view));
    } else {
        description.card.trailingWidth = actions->actionsWidth();
        view->setItemDelegate(new CardDelegate(description.card, _panel));
    }
    _shown->setSourceModel(_model);
    _panel->setModel(_shown);
    connect(_shown, &QAbstractItemModel::modelReset, this, &RecordTab::followRows);
    connect(_shown, &QAbstractItemModel::layoutChanged, this, &RecordTab::followRows);
    connect(_shown, &QAbstractItemModel::rowsInserted, this, &RecordTab::followRows);
    connect(_shown, &QAbstractItemModel::rowsRemoved, this, &RecordTab::followRows);
    followRows();

    // The shortcut sits with the find bar, so it answers while a load's placeholder hides
    // the page too; only the page in sight has it enabled.
    _findShortcut = new QShortcut(findBarPlace ? findBarPlace : this);
    QList<QKeySequence> findKeys = QKeySequence::keyBindings(QKeySequence::Find);
    if (!findKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_F)))
        findKeys << QKeySequence(Qt::CTRL | Qt::Key_F);
    _findShortcut->setKeys(findKeys);
    connect(_findShortcut, &QShortcut::activated, this, &RecordTab::openFind);
    connect(_findBar, &FindBar::textChanged, this, &RecordTab::find);
    connect(_findBar, &FindBar::closed, this, &RecordTab::closeFind);
    connect(_findBar, &FindBar::resultsWanted, this, &RecordTab::toFirstResult);
    // The rows of a changed find are shown from the first; the view would keep the old
    // scroll position, where the first matches may be out of sight.
    connect(_shown, &QAbstractItemModel::layoutChanged, this, [this] {
        if (std::exchange(_findChanged, false))
            _panel->view()->scrollToTop();
    });
    // Escape in the list ends the find as it does in the field.
    view->installEventFilter(this);
    connect(actions, &RowActionOverlay::actionTriggered, this, &RecordTab::actionRequested);
}

bool RecordTab::event(QEvent* event)
{
    // A stack hides the pages out of sight; a page hidden with its whole stack (the
    // dashboard's tab area during a load) is still the page in sight.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        _findShortcut->setEnabled(event->type() == QEvent::ShowToParent);
        _findBar->setListShown(event->type() == QEvent::ShowToParent);
        if (_bulkBar)
            _bulkBar->setListShown(event->type() == QEvent::ShowToParent);
    }
    return QWidget::event(event);
}

void RecordTab::setRows(std::shared_ptr<const RecordRows> rows)
{
    _model->setRows(std::move(rows));
}

void RecordTab::reveal(const QVariantList& ids)
{
    _panel->reveal(ids);
}

void RecordTab::setBottomInset(int pixels)
{
    _panel->setBottomInset(pixels);
}

QList<QWidget*> RecordTab::focusOrder() const
{
    QList<QWidget*> order{_findBar};
    if (_bulkBar)
        order << _bulkBar->focusOrder();
    return order << _panel->view();
}

void RecordTab::selectKeys(const QVariantList& keys)
{
    _panel->selectKeys(keys);
}

void RecordTab::followSelection()
{
    QVariantList keys;
    for (const QModelIndex& index : _panel->selectedIndexes())
        keys << index.data(RecordListModel::KeyRole);
    // A reload that selects the same records again changes nothing the bar acts on.
    if (keys == _selectedKeys)
        return;
    _selectedKeys = keys;
    _bulkBar->setSelection(int(keys.size()));
}

bool RecordTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _panel->view() && event->type() == QEvent::KeyPress && _findBar->isOpen()
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        _findBar->dismiss();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RecordTab::find(const QString& text)
{
    _findChanged = true;
    _shown->setFindText(text);
}

void RecordTab::toFirstResult()
{
    QListView* view = _panel->view();
    view->setFocus(Qt::ShortcutFocusReason);
    if (_shown->rowCount() > 0) {
        view->selectionModel()->setCurrentIndex(_shown->index(0, 0), QItemSelectionModel::ClearAndSelect);
        view->scrollToTop();
    }
}

void RecordTab::openFind()
{
    _shown->setFinding(true);
    _findBar->open();
}

// Ends the find mode that openFind began and gives the focus back to the list, so the keyboard
// works on the rows again.
void RecordTab::closeFind()
{
    _shown->setFinding(false);
    _panel->view()->setFocus(Qt::ShortcutFocusReason);
}

// Compares the record model's rows with those the filter lets through. With 12 listed and 0 shown,
// the bar gets 0 and 12 and the panel is told that emptiness means no match; with 0 listed, the
// list is simply empty. The flag is set whenever rows are listed, even while some are shown.
void RecordTab::followRows()
{
    const int listed = _model->rowCount();
    _findBar->setCount(_shown->rowCount(), listed);
    // With rows in the list, none shown means the find matched none.
    _panel->setNoMatches(listed > 0);
}
