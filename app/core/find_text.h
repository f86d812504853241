#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// How a find in a list compares texts: both sides folded alike, then searched in time
// linear in the text, whatever either holds.

// Unicode's stream-safe text format: a combining grapheme joiner (U+034F) goes in
// before a run of non-starters would pass 30, so that putting a text's marks in
// canonical order, which takes time quadratic in a run, stays bounded.
QString streamSafe(const QString& text);

// The text as a find compares it: stream-safe, decomposed, without its accents (and
// the joiners above), case-folded; at most 1,024 characters of that.
QString foldedForFind(const QString& text);

// Whether a text holds a pattern, by Knuth–Morris–Pratt: each character of the text is
// looked at a bounded number of times, so a periodic pattern over a periodic text
// ("baaa…" in "aaaa…") costs no more than any other.
class TextFinder {
public:
    explicit TextFinder(QString pattern = {});

    const QString& pattern() const { return _pattern; }
    bool isEmpty() const { return _pattern.isEmpty(); }
    bool foundIn(QStringView text) const;

private:
    QString _pattern;
    // For each prefix of the pattern, the length of its longest proper border.
    std::vector<qsizetype> _border;
};
