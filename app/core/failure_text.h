#pragma once

#include "constants.h"
#include "shown_text.h"

#include <exception>

// A failure's text as it is shown on screen or written to the debug console: its words
// may come from the hub, so it is cut to a readable length, with an ellipsis.
inline QString failureText(QString text)
{
    return cutText(std::move(text), constants::kFailureTextMaxLength);
}

// The text form of any caught failure, the same for every screen: what() of a standard
// exception, cut as above.
inline QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        return failureText(QString::fromStdString(e.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
