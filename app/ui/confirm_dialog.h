#pragma once

#include "barrier_dialog.h"

#include <QRgb>

#include <QCoroTask>

#include <optional>

class QPushButton;

// A question with "Cancel" and one confirming button in the action's colour, as a card
// over the parent's dimmed window. "Cancel" has the focus first.
class ConfirmDialog : public BarrierDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmDialog)
public:
    enum class Answer { Confirm, Cancel, Dismiss };
    // The confirming button: raised on the colour, or a text button in it.
    enum class Emphasis { Raised, Text };

    ConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel, QRgb confirmColor,
                  QWidget* parent, Emphasis emphasis = Emphasis::Raised);

    // Opens it modally and waits for it to close: true only after the confirming
    // button; false after "Cancel" or when dismissed (Escape, the window's close, a
    // press outside the card).
    QCoro::Task<bool> ask();

    // For tests: the next dialog to open is answered at once, through its own button
    // or, for Dismiss, as Escape would.
    static void answerNextWith(Answer answer) { s_nextAnswer = answer; }

private:
    void answer(Answer answer);

    inline static std::optional<Answer> s_nextAnswer;

    QPushButton* _cancelButton;
    QPushButton* _confirmButton;
};
