#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class TextField;

// A field that finds in a list, shown above it when asked for, with the count of rows
// shown beside it. Escape in the field clears it and hides the bar. Children:
// "<name>Find" for the field, called "Find in list", and "<name>FindCount" for the count.
class FindBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)
public:
    FindBar(const QString& name, QWidget* parent = nullptr);

    // Opens the bar and puts the focus in the field, its text selected.
    void open();
    // Whether its list is in sight: an open bar shows only then, and keeps its text
    // while it is not.
    void setListShown(bool shown);
    // "N of M": rows shown of the rows in the list.
    void setCount(int shown, int total);

signals:
    // The field's text, once the keystrokes already waiting are in: a burst of them
    // costs one find.
    void textChanged(const QString& text);
    // After Escape: the field is empty and the bar closed.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextField* _field;
    QLabel* _count;
    QTimer _pending;
    bool _open = false;
    bool _listShown = true;
};
