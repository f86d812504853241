#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QTimer>

#include <chrono>

class QLabel;

// Transient notices at the bottom centre of the parent: one at a time, each for the
// duration, in the order posted; green for success, red for errors; no action.
class Toast : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Toast)
public:
    Toast(std::chrono::milliseconds duration, QWidget* parent);

    void post(const QString& message, bool isError);

    // The notice on screen, empty when none.
    QString message() const;
    bool isError() const { return _isError; }

signals:
    // A notice has come on screen.
    void shown(const QString& message, bool isError);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Notice {
        QString message;
        bool isError;
    };

    void showNext();
    void place();

    QLabel* _label;
    QTimer _timer;
    QList<Notice> _waiting;
    bool _isError = false;
};
