#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QToolButton;
class TextField;

// A field that finds in a list, shown above it when asked for, with the count of rows
// shown beside it and a button that closes it. Escape in the field, or the button,
// clears it and closes the bar; Down in the field asks for the list. Children:
// "<name>Find" for the field, called "Find in list", "<name>FindCount" for the count
// and "<name>FindClose" for the button, called "Close find".
class FindBar : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)
public:
    FindBar(const QString& name, QWidget* parent = nullptr);

    // Opens the bar and puts the focus in the field, its text selected.
    void open();
    // Clears the field and closes the bar.
    void dismiss();
    bool isOpen() const { return _open; }
    // Whether its list is in sight: an open bar shows only then, and keeps its text
    // while it is not.
    void setListShown(bool shown);
    // "N of M": rows shown of the rows in the list.
    void setCount(int shown, int total);

signals:
    // The field's text, once the keystrokes already waiting are in: a burst of them
    // costs one find.
    void textChanged(const QString& text);
    // After dismiss(): the field is empty and the bar closed.
    void closed();
    // Down in the field: the focus should go to the rows found.
    void resultsWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TextField* _field;
    QLabel* _count;
    QToolButton* _close;
    QTimer _pending;
    bool _open = false;
    bool _listShown = true;
};
