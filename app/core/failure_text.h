#pragma once

#include "constants.h"

#include <QString>

// A failure's text as it is shown on screen or written to the debug console: its words
// may come from the hub, so it is cut to a readable length, with an ellipsis.
inline QString failureText(QString text)
{
    if (text.size() <= constants::kFailureTextMaxLength)
        return text;
    qsizetype keep = constants::kFailureTextMaxLength - 1;
    // A character outside the basic plane is kept whole or not at all.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + u'…';
}
