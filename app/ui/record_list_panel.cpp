#include "record_list_panel.h"

#include "palette.h"
#include "theme.h"

#include <QLabel>
#include <QListView>
#include <QStackedLayout>
#include <QVBoxLayout>

RecordListPanel::RecordListPanel(const QString& name, const QString& emptyText, QWidget& host)
    : QWidget(&host), _stack(new QStackedLayout(this)), _empty(new QWidget), _view(new QListView)
{
    auto* hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->addWidget(this);

    auto* emptyLayout = new QVBoxLayout(_empty);
    emptyLayout->addStretch();
    _emptyMark = AppTheme::label(QString(), AppTheme::font(64), Qt::white);
    _emptyMark->setAlignment(Qt::AlignCenter);
    _emptyMark->hide();
    emptyLayout->addWidget(_emptyMark);
    QLabel* text = AppTheme::label(emptyText, AppTheme::bodyLarge(), QColor::fromRgba(palette::muted));
    text->setObjectName(name + QStringLiteral("Empty"));
    text->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(text);
    emptyLayout->addStretch();

    _view->setObjectName(name + QStringLiteral("List"));
    _view->setUniformItemSizes(true);
    _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    _view->setFrameShape(QFrame::NoFrame);

    _stack->addWidget(_empty);
    _stack->addWidget(_view);
}

void RecordListPanel::setEmptyMark(const QString& mark)
{
    _emptyMark->setText(mark);
    _emptyMark->setVisible(!mark.isEmpty());
}

void RecordListPanel::setModel(QAbstractItemModel* model)
{
    _view->setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &RecordListPanel::showRowsOrText);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RecordListPanel::showRowsOrText);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RecordListPanel::showRowsOrText);
    showRowsOrText();
}

void RecordListPanel::showRowsOrText()
{
    const bool hasRows = _view->model() && _view->model()->rowCount() > 0;
    _stack->setCurrentWidget(hasRows ? static_cast<QWidget*>(_view) : _empty);
}
