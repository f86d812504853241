#pragma once

#include "ui/barrier_dialog.h"

class QAbstractButton;
struct ContactLink;

// The developer's credit and contact links, as a card over the parent's dimmed window;
// a click on a row opens its link, and the dialog stays open until "Close", Escape
// or a press outside the card.
class SocialLinksDialog : public BarrierDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SocialLinksDialog)
public:
    explicit SocialLinksDialog(QWidget* parent = nullptr);

private:
    // One full-width link row that opens the link's target.
    static QAbstractButton* _socialButton(const ContactLink& link);
};
