#pragma once

#include <QWidget>

class QAbstractItemModel;
class QLabel;
class QListView;
class QStackedLayout;

// A list of records, or a centred text in its place while the list has no rows.
// Child names: "<name>List" for the list view, "<name>Empty" for the text.
class RecordListPanel : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordListPanel)
public:
    // The panel is the whole content of host.
    RecordListPanel(const QString& name, const QString& emptyText, QWidget& host);

    // A large mark shown above the empty text.
    void setEmptyMark(const QString& mark);
    // The panel does not take the model; it follows its rows.
    void setModel(QAbstractItemModel* model);

    QListView* view() const { return _view; }

private:
    void showRowsOrText();

    QStackedLayout* _stack;
    QWidget* _empty;
    QLabel* _emptyMark;
    QListView* _view;
};
