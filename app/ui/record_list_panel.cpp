/*
 * Shows a model's rows in a list view, or a centred text when there are none, with the row buttons
 * laid over both. Changes that can alter the number of rows end in followRows, which picks the
 * page and renews the buttons. Around a model reset, keepPlace stores scroll position, current row
 * and selection in _kept while the old rows can still be read, and restorePlace finds them again
 * by key among the new ones. Methods that look up or select rows need setModel to have been called
 * first.
 */
#include "record_list_panel.h"

#include "accessible.h"
#include "palette.h"
#include "record_list_model.h"
#include "row_action_overlay.h"
#include "theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A list whose rows can be kept off a band along its edges, and whose first arrow key
// selects the row that has the focus mark. Focus alone makes a row current without
// selecting it (Tab into the list marks its first row); the arrow that follows goes
// there, not past it.
class InsetListView : public QListView {
public:
    using QListView::QListView;
    using QListView::setViewportMargins;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // With row 0 current but not selected, the first Down selects row 0 and the second moves
        // on to row 1. Without a current row, or with a modifier held, the key is the base
        // class's.
        const QModelIndex current = currentIndex();
        const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
        if (arrow && event->modifiers() == Qt::NoModifier && current.isValid()
            && !selectionModel()->isSelected(current)) {
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            // The current row does not change here, so the view would not scroll to it by itself.
            scrollTo(current);
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

RecordListPanel::RecordListPanel(const QString& name, const QString& listName, const QString& emptyText,
                                 QWidget* parent)
    : QWidget(parent), _emptyWording(emptyText), _stack(new QStackedLayout(this)), _empty(new QWidget(this)),
      _view(new InsetListView(this))
{
    accessible::provide<QListView, accessible::List>();
    auto* emptyLayout = new QVBoxLayout(_empty);
    emptyLayout->addStretch();
    _emptyMark = AppTheme::label(QString(), AppTheme::font(48), Qt::white, _empty);
    _emptyMark->setAlignment(Qt::AlignCenter);
    _emptyMark->hide();
    _emptyMark->setContentsMargins(0, 0, 0, 16);
    emptyLayout->addWidget(_emptyMark);
    _emptyText = AppTheme::label(emptyText, AppTheme::bodyLarge(), QColor::fromRgba(palette::muted), _empty);
    _emptyText->setObjectName(name + QStringLiteral("Empty"));
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(_emptyText);
    emptyLayout->addStretch();

    _view->setObjectName(name + QStringLiteral("List"));
    _view->setAccessibleName(listName);
    // The view takes one row's size for all, which keeps a long list cheap to lay out; the
    // delegate must give every row the same height.
    _view->setUniformItemSizes(true);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->verticalScrollBar()->setSingleStep(24);
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The dashboard's own background shows between the cards.
    _view->viewport()->setAutoFillBackground(false);
    _view->setAttribute(Qt::WA_Hover);

    // The page added first is the current one, so the empty text shows until followRows finds
    // rows.
    _stack->addWidget(_empty);
    _stack->addWidget(_view);
    // The overlay keeps references to the view and its viewport, so the view has to exist by now.
    // It is a child of the panel but no page of the stack, and so can lie over the list.
    _actions = new RowActionOverlay(*_view, name, *this);
}

void RecordListPanel::setEmptyMark(const QString& mark)
{
    _emptyMark->setText(mark);
    _emptyMark->setVisible(!mark.isEmpty());
}

void RecordListPanel::setBottomInset(int pixels)
{
    // The cast holds because the constructor makes _view an InsetListView, which opens up this
    // otherwise protected method.
    static_cast<InsetListView*>(_view)->setViewportMargins(0, 0, 0, pixels);
}

void RecordListPanel::setNoMatches(bool noMatches)
{
    _emptyText->setText(noMatches ? QStringLiteral("No matches") : _emptyWording);
    // The label keeps its text while hidden, so the mark comes back once noMatches is false again.
    _emptyMark->setVisible(!noMatches && !_emptyMark->text().isEmpty());
}

void RecordListPanel::setModel(QAbstractItemModel* model)
{
    // Comes before the connections: it gives the view a new selection model, and the view's own
    // reset handling, connected earlier, then runs before restorePlace.
    _view->setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &RecordListPanel::keepPlace);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        followRows();
        restorePlace();
        // A selection model reset by its model emits nothing, so listeners are told here.
        emit selectionChanged();
    });
    connect(_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RecordListPanel::selectionChanged);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecordListPanel::followRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordListPanel::followRows);
    connect(model, &QAbstractItemModel::rowsMoved, _actions, &RowActionOverlay::rowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, _actions, &RowActionOverlay::place);
    // Which row's buttons Tab reaches follows the current row.
    connect(_view->selectionModel(), &QItemSelectionModel::currentChanged, _actions, &RowActionOverlay::place);
    // A find changes which rows are shown in a change of layout.
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, _actions, &RowActionOverlay::rowsAboutToChange);
    // Only the page and the buttons are renewed here; keepPlace and restorePlace run for resets
    // alone.
    connect(model, &QAbstractItemModel::layoutChanged, this, &RecordListPanel::followRows);
    followRows();
}

void RecordListPanel::followRows()
{
    const bool hasRows = _view->model() && _view->model()->rowCount() > 0;
    _stack->setCurrentWidget(hasRows ? static_cast<QWidget*>(_view) : _empty);
    // Comes after the page is chosen, since the overlay places buttons only over a visible list.
    _actions->rowsChanged();
}

void RecordListPanel::keepPlace()
{
    // Lets go of any button held down, before its row number can stand for another record.
    _actions->rowsAboutToChange();
    const QModelIndex current = _view->currentIndex();
    // With no current row, or with the last one current, the sibling index is invalid and yields
    // an invalid key, which rowOf later answers with no row. The values follow the order of
    // Place's members, and the empty last one drops the keys of an earlier reset.
    _kept = {_view->verticalScrollBar()->value(),
             current.isValid() ? current.row() : -1,
             current.data(RecordListModel::KeyRole),
             current.siblingAtRow(current.row() + 1).data(RecordListModel::KeyRole),
             _view->selectionModel()->isSelected(current),
             {}};
    if (_view->selectionMode() == QAbstractItemView::ExtendedSelection) {
        for (const QModelIndex& index : selectedIndexes())
            _kept.selectedKeys << index.data(RecordListModel::KeyRole);
    }
}

void RecordListPanel::restorePlace()
{
    QAbstractItemModel* model = _view->model();
    const int rows = model->rowCount();
    // When no row was current, only the scroll position is restored.
    if (_kept.row >= 0 && rows > 0) {
        // A row without a key cannot be known to be gone, so whatever now stands in its place
        // takes over its selection too.
        const bool keyed = _kept.key.isValid() && !_kept.key.isNull();
        QModelIndex index = rowOf(_kept.key);
        // The record gone, the keyboard goes on to the one that followed it (the next
        // undecided after rows decided together), else stays in its place, and selects
        // nobody: a key pressed again must not act on the next person.
        const bool selected = _kept.selected && (index.isValid() || !keyed);
        // From here on the index may be another record's, so selected had to be settled before.
        // With A, B, C listed and B current, a reload without B makes C current, unselected.
        if (!index.isValid() && keyed)
            index = rowOf(_kept.nextKey);
        // If row 7 was current and 5 rows are left, row 4 becomes current.
        if (!index.isValid())
            index = model->index(qMin(_kept.row, rows - 1), 0);
        // Selecting would scroll to the row, at once or, while the list is hidden, when
        // it is shown again; the reader's place is the scroll position kept.
        const bool autoScroll = _view->hasAutoScroll();
        _view->setAutoScroll(false);
        _view->selectionModel()->setCurrentIndex(index, selected ? QItemSelectionModel::ClearAndSelect
                                                                 : QItemSelectionModel::Clear);
        // Replaces the single selection with all the kept records still listed; the current row
        // stays as just set.
        if (_kept.selectedKeys.size() > 1)
            selectKeys(_kept.selectedKeys);
        _view->setAutoScroll(autoScroll);
    }
    // Laying out now gives the scroll bar the new rows' range; setValue would otherwise cut the
    // kept position to an outdated one. In a list grown shorter it ends at the new maximum.
    _view->doItemsLayout();
    _view->verticalScrollBar()->setValue(_kept.scroll);
}

QModelIndex RecordListPanel::rowOf(const QVariant& key) const
{
    if (!key.isValid() || key.isNull())
        return {};
    QAbstractItemModel* model = _view->model();
    // Searches from the first row and stops at the first hit, so each call may pass over the whole
    // list.
    const QModelIndexList found = model->match(model->index(0, 0), RecordListModel::KeyRole, key, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void RecordListPanel::reveal(const QVariantList& keys)
{
    // The order of the keys decides, not that of the rows: for keys 7 and 3, row 3's record is
    // revealed only if 7 is not listed.
    for (const QVariant& key : keys) {
        if (const QModelIndex found = rowOf(key); found.isValid()) {
            _view->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
            _view->scrollTo(found, QAbstractItemView::PositionAtTop);
            _view->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The current row and the selection stay as they were.
    _view->scrollToTop();
    _view->setFocus(Qt::OtherFocusReason);
}

void RecordListPanel::setManySelectable()
{
    _view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Of several event filters the one installed last is asked first, so Space and Escape get here
    // before the overlay's filter on the same view.
    _view->installEventFilter(this);
}

QModelIndexList RecordListPanel::selectedIndexes() const
{
    QModelIndexList selected = _view->selectionModel()->selectedRows();
    // The selection model gives rows in the order of its ranges, which follows the user's clicks.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return selected;
}

void RecordListPanel::selectKeys(const QVariantList& keys)
{
    // Keys are compared as text, so that each row costs one look in the set; records whose keys
    // read the same are selected together.
    QSet<QString> wanted;
    for (const QVariant& key : keys)
        if (key.isValid())
            wanted.insert(key.toString());
    const auto isWanted = [&](int row) {
        const QVariant key = _view->model()->index(row, 0).data(RecordListModel::KeyRole);
        return key.isValid() && wanted.contains(key.toString());
    };
    // One pass over the rows, each run of selected rows one range.
    QAbstractItemModel* model = _view->model();
    QItemSelection selection;
    const int rows = model->rowCount();
    for (int row = 0; row < rows;) {
        if (!isWanted(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && isWanted(row))
            ++row;
        // The inner loop stops one past the run: with rows 1, 2 and 4 wanted, the ranges are 1 to
        // 2 and 4 to 4.
        selection.select(model->index(first, 0), model->index(row - 1, 0));
    }
    // A single call replaces the old selection, even when nothing was found, and listeners hear of
    // one change rather than one per range.
    _view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool RecordListPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Qt asks with ShortcutOverride before it lets a shortcut have the key; accepting that brings
    // the key here as a KeyPress.
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    if (watched != _view || !key)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    QItemSelectionModel* selection = _view->selectionModel();
    const QModelIndex current = _view->currentIndex();
    if (press->key() == Qt::Key_Space && press->modifiers() == Qt::NoModifier && current.isValid()) {
        // Space alone adds or drops the current row; the list's own would only add it.
        event->accept();
        // One press can arrive as both events; toggling on each would undo itself.
        if (event->type() == QEvent::KeyPress)
            selection->select(current, QItemSelectionModel::Toggle);
        return true;
    }
    // With nothing selected, Escape passes on to whatever else uses it.
    if (press->key() == Qt::Key_Escape && press->modifiers() == Qt::NoModifier && selection->hasSelection()) {
        event->accept();
        // The current row stays, so the arrows go on from there.
        if (event->type() == QEvent::KeyPress)
            selection->clearSelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
