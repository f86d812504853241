/*
 * Shows files as a list of cards. setRecords passes the records to the model, which is built with
 * describe to turn a record into a row's title, subtitle and badge, and the panel shows that
 * model. A size goes through sizeText, which brings a JSON number into the signed 64-bit range,
 * and then through _formatSize, which rounds it to tenths in whole-number steps.
 */
#include "files_tab.h"

#include "record_fields.h"
#include "ui/card_delegate.h"
#include "ui/palette.h"
#include "ui/record_list_model.h"
#include "ui/record_list_panel.h"

#include <QListView>

#include <cmath>
#include <limits>

namespace {

// An absent or null size reads as "0 B", while a text, boolean, list or object gives "unknown
// size".
QString sizeText(const QJsonObject& record)
{
    const QJsonValue size = record.value(QStringLiteral("file_size"));
    if (size.isUndefined() || size.isNull())
        return FilesTab::_formatSize(0);
    if (!size.isDouble())
        return QStringLiteral("unknown size");
    // A fraction of a byte is dropped; a count beyond the signed 64-bit range is held at its end.
    const double bytes = std::trunc(size.toDouble());
    // As a double this literal is 2^63, one more than qint64 can hold. Equality must be caught
    // too, because converting 2^63 itself to qint64 is undefined.
    if (bytes >= 9223372036854775807.0)
        return FilesTab::_formatSize(std::numeric_limits<qint64>::max());
    if (bytes <= -9223372036854775808.0)
        return FilesTab::_formatSize(std::numeric_limits<qint64>::min());
    return FilesTab::_formatSize(qint64(bytes));
}

RecordRow describe(const QJsonObject& record)
{
    using namespace record_fields;
    // Only the JSON number 1 gives the badge; true or the text "1" does not.
    const QJsonValue locked = record.value(QStringLiteral("is_locked"));
    return {.title = shownText(record, QStringLiteral("filename"), QStringLiteral("Unnamed file")),
            .subtitle = QStringLiteral("%1 • %2")
                            .arg(shownText(record, QStringLiteral("owner_name"), QStringLiteral("Unknown")),
                                 sizeText(record)),
            .badge = locked.isDouble() && locked.toDouble() == 1 ? QStringLiteral("Locked") : QString()};
}

} // namespace

FilesTab::FilesTab(QWidget* parent)
    : QWidget(parent), _model(new RecordListModel(describe, QStringLiteral("id"), this)),
      _panel(new RecordListPanel(QStringLiteral("files"), QStringLiteral("Files"),
                                 QStringLiteral("No files uploaded yet"), *this))
{
    setObjectName(QStringLiteral("filesTab"));
    _panel->view()->setItemDelegate(new CardDelegate({.roundLeading = false,
                                                      .leadingFill = palette::withOpacity(palette::fileTile, 0.3),
                                                      .leadingInk = QColor::fromRgba(palette::accent),
                                                      .leadingIcon = QStringLiteral("description"),
                                                      .badgeIcon = QStringLiteral("lock"),
                                                      .badgeColor = QColor::fromRgba(palette::warning)},
                                                     _panel));
    _panel->setModel(_model);
}

void FilesTab::setRecords(const QJsonArray& files)
{
    _model->setRecords(files);
}

QString FilesTab::_formatSize(qint64 bytes)
{
    // Negative counts also end here and are printed as they are, so the unsigned arithmetic below
    // sees only values of 1024 or more.
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    struct Unit {
        quint64 size;
        QLatin1String name;
    };
    // The unit is chosen before rounding, so 1048575 bytes shows as "1024.0 KB".
    const Unit unit = bytes < 1048576      ? Unit{1024, QLatin1String("KB")}
                      : bytes < 1073741824 ? Unit{1048576, QLatin1String("MB")}
                                           : Unit{1073741824, QLatin1String("GB")};
    // The count is taken in double precision, as the division asks. Dividing that by a
    // power of two is exact, so whole-number steps on it give the quotient's tenths with
    // an exact half rounding up, where a binary-to-decimal print would round it to even.
    const auto value = static_cast<quint64>(static_cast<double>(bytes));
    // For 1280 bytes the rest is 256 * 10 = 2560, which gives 10 + 2 = 12 tenths and leaves 512.
    // Twice 512 reaches 1024, so the half rounds up to 13 and the text is "1.3 KB".
    const quint64 tenthsOfRest = value % unit.size * 10;
    quint64 tenths = value / unit.size * 10 + tenthsOfRest / unit.size;
    if (tenthsOfRest % unit.size * 2 >= unit.size)
        ++tenths;
    return QStringLiteral("%1.%2 %3").arg(tenths / 10).arg(tenths % 10).arg(unit.name);
}
