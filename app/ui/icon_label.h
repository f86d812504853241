#pragma once

#include <QLabel>

// One Material icon drawn by its ligature name. It is decoration to assistive
// technology: the ligature word is never read out. A control whose only content is
// an icon carries the name itself.
class IconLabel : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconLabel)
public:
    IconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent = nullptr);
};
