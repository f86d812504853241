#pragma once

#include <QDialog>

class QAbstractButton;
struct ContactLink;

// The developer's credit and contact links; a click on a row opens its link, and
// the dialog stays open until "Close".
class SocialLinksDialog : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SocialLinksDialog)
public:
    explicit SocialLinksDialog(QWidget* parent = nullptr);

private:
    // One full-width link row that opens the link's target.
    static QAbstractButton* _socialButton(const ContactLink& link);
};
