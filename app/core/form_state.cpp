/*
 * Each step of a request changes its fields inside setState, which schedules the redraw.
 */
#include "form_state.h"

void FormState::startRequest()
{
    setState([this] {
        isLoading = true;
        error.reset();
    });
}

void FormState::setError(const QString& text)
{
    setState([&] { error = text; });
}

void FormState::endRequest()
{
    setState([this] { isLoading = false; });
}
