#include "shown_text.h"

namespace {

// The embedding, override and isolate controls: each reorders the characters after it,
// so that one name can be made to look like another.
bool reordersText(QChar c)
{
    return (c >= QChar(0x202A) && c <= QChar(0x202E)) || (c >= QChar(0x2066) && c <= QChar(0x2069));
}

} // namespace

QString cutText(QString text, qsizetype limit)
{
    if (text.size() > limit) {
        qsizetype keep = limit - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text += u'…';
    }
    // After the cut, so that a long text is not walked whole; each control is one QChar.
    for (QChar& c : text)
        if (reordersText(c))
            c = QChar::ReplacementCharacter;
    return text;
}

QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}
