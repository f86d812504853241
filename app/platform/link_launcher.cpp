#include "link_launcher.h"

#include "platform.h"

#include "core/coro.h"

QCoro::Task<bool> SystemLinkLauncher::canLaunch(QUrl url)
{
    const bool can = co_await platform::canOpenLink(std::move(url));
    co_return can;
}

QCoro::Task<bool> SystemLinkLauncher::launch(QUrl url)
{
    const bool launched = co_await platform::openLink(std::move(url));
    co_return launched;
}

namespace link_launcher {

namespace {
std::shared_ptr<LinkLauncher>& registered()
{
    static std::shared_ptr<LinkLauncher> instance;
    return instance;
}
} // namespace

void registerNative(std::shared_ptr<LinkLauncher> launcher)
{
    registered() = std::move(launcher);
}

std::shared_ptr<LinkLauncher> native()
{
    return registered();
}

QCoro::Task<> launch(QString target)
{
    const QUrl url(target, QUrl::StrictMode);
    // The launcher stays alive for this launch even if another one is registered meanwhile.
    const std::shared_ptr<LinkLauncher> launcher = native();
    if (!url.isValid() || url.scheme().isEmpty() || !launcher)
        co_return;
    try {
        const bool can = co_await launcher->canLaunch(url);
        if (!can)
            co_return;
        co_await launcher->launch(url);
    } catch (...) {
        // Opening a link is a convenience: a failure leaves everything as it was.
    }
}

void startLaunch(const QString& target)
{
    coro::startDetached(launch(target), QStringLiteral("Open link"));
}

} // namespace link_launcher
