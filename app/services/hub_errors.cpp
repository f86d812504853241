/*
 * Gets at the exception by rethrowing it, as an exception_ptr offers no other way in.
 */
#include "hub_errors.h"

#include "core/failure_text.h"

QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureText(QString::fromStdString(e.what()));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
