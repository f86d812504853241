#pragma once

#include "constants.h"
#include "shown_text.h"

// A failure's text as it is shown on screen or written to the debug console: its words
// may come from the hub, so it is cut to a readable length, with an ellipsis.
inline QString failureText(QString text)
{
    return cutText(std::move(text), constants::kFailureTextMaxLength);
}
