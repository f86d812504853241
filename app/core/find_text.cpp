#include "find_text.h"

#include "constants.h"

#include <QList>

#include <algorithm>

namespace {

constexpr int kMaxNonStarters = 30;
constexpr char16_t kGraphemeJoiner = 0x034F;

// The canonical decomposition of a code point, all the way down.
void decompose(char32_t codePoint, std::u32string& into)
{
    if (QChar::decompositionTag(codePoint) != QChar::Canonical) {
        into += codePoint;
        return;
    }
    const QString parts = QChar::decomposition(codePoint);
    for (const char32_t part : parts.toUcs4())
        decompose(part, into);
}

struct NonStarters {
    int leading = 0;
    int trailing = 0;
    bool all = false; // the whole decomposition is non-starters
};

NonStarters nonStarters(char32_t codePoint)
{
    // Most characters are starters with no decomposition.
    if (QChar::decompositionTag(codePoint) != QChar::Canonical) {
        const bool nonStarter = QChar::combiningClass(codePoint) != 0;
        return {int(nonStarter), int(nonStarter), nonStarter};
    }
    std::u32string parts;
    decompose(codePoint, parts);
    const auto isNonStarter = [](char32_t c) { return QChar::combiningClass(c) != 0; };
    const auto leading = std::find_if_not(parts.cbegin(), parts.cend(), isNonStarter) - parts.cbegin();
    const auto trailing = std::find_if_not(parts.crbegin(), parts.crend(), isNonStarter) - parts.crbegin();
    return {int(leading), int(trailing), leading == qsizetype(parts.size())};
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString streamSafe(const QString& text)
{
    if (isAscii(text))
        return text;
    QString safe;
    safe.reserve(text.size());
    int run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text.at(i).unicode();
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        const NonStarters counts = nonStarters(codePoint);
        if (run + counts.leading > kMaxNonStarters) {
            safe += QChar(kGraphemeJoiner);
            run = 0;
        }
        safe += text.at(i);
        if (pair)
            safe += text.at(++i);
        run = counts.all ? run + counts.leading : counts.trailing;
    }
    return safe;
}

QString foldedForFind(const QString& text)
{
    QString folded;
    if (isAscii(text)) {
        // Nothing to decompose.
        folded = text.toCaseFolded();
    } else {
        folded = streamSafe(text).normalized(QString::NormalizationForm_D);
        folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        folded = std::move(folded).toCaseFolded();
    }
    if (folded.size() > constants::kFoldedTextMaxLength) {
        qsizetype keep = constants::kFoldedTextMaxLength;
        if (folded.at(keep - 1).isHighSurrogate())
            --keep;
        folded.truncate(keep);
    }
    return folded;
}

TextFinder::TextFinder(QString pattern) : _pattern(std::move(pattern)), _border(size_t(_pattern.size()), 0)
{
    qsizetype border = 0;
    for (qsizetype i = 1; i < _pattern.size(); ++i) {
        while (border > 0 && _pattern.at(i) != _pattern.at(border))
            border = _border[size_t(border - 1)];
        if (_pattern.at(i) == _pattern.at(border))
            ++border;
        _border[size_t(i)] = border;
    }
}

bool TextFinder::foundIn(QStringView text) const
{
    const qsizetype length = _pattern.size();
    if (length == 0)
        return true;
    qsizetype matched = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (matched == 0) {
            // With nothing matched, skip straight to the pattern's first character.
            i = text.indexOf(_pattern.at(0), i);
            if (i < 0)
                return false;
        }
        while (matched > 0 && text.at(i) != _pattern.at(matched))
            matched = _border[size_t(matched - 1)];
        if (text.at(i) == _pattern.at(matched) && ++matched == length)
            return true;
    }
    return false;
}
