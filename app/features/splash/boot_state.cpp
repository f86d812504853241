/*
 * Groups both changes in one setState call; an omitted progress keeps its value.
 */
#include "boot_state.h"

void AdminSplashScreenState::setStatus(const QString& text, std::optional<double> progress)
{
    setState([&] {
        statusText = text;
        if (progress)
            downloadProgress = *progress;
    });
}
