#include "shown_text.h"

namespace {

// The embedding, override and isolate controls: each reorders the characters after it,
// so that one name can be made to look like another.
bool reordersText(QChar c)
{
    return (c >= QChar(0x202A) && c <= QChar(0x202E)) || (c >= QChar(0x2066) && c <= QChar(0x2069));
}

// No script stacks more marks on one letter; a name of a thousand of them would take
// tens of milliseconds to lay out at every paint.
constexpr int kMaxMarksInARun = 30;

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
    qsizetype kept = 0;
    int marks = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        marks = QChar::combiningClass(codePoint) != 0 ? marks + 1 : 0;
        if (marks > kMaxMarksInARun) {
            i += pair ? 1 : 0;
            continue;
        }
        text[kept++] = reordersText(text.at(i)) ? QChar(QChar::ReplacementCharacter) : text.at(i);
        if (pair)
            text[kept++] = text.at(++i);
    }
    text.truncate(kept);
    return text;
}

QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}
