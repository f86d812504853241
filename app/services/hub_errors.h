#pragma once

#include "core/failure_text.h" // errorText, the text form that screens show

#include <QString>

#include <exception>
#include <stdexcept>

// Failures of hub requests. Each one's what() is its text form, the text that
// screens show.
class HubError : public std::runtime_error {
public:
    explicit HubError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// The hub reported a failure (status 400 or more): its "error" text or "Request failed".
class ApiException : public HubError {
public:
    explicit ApiException(const QString& message) : HubError(message) {}
    QString message() const { return text(); }
};

// The hub refused the sign-in token of a request that carried one (status 401): the
// session has ended, and nothing more should be sent with that token. ApiService tells
// its session-refused handler once per token (ApiService::setSessionRefusedHandler).
class SessionRefused : public ApiException {
    using ApiException::ApiException;
};

// The hub answered with a redirect (status 300 to 399), which is never followed.
class RedirectError : public HubError {
    using HubError::HubError;
};

// The hub could not be reached or the connection broke; the HTTP client's own text.
class TransportError : public HubError {
    using HubError::HubError;
};

// The reply body is not valid UTF-8 or not JSON; the reader's own text.
class FormatError : public HubError {
    using HubError::HubError;
};

// The reply is JSON of an unexpected kind (a list, an "error" that is no text...).
class TypeError : public HubError {
    using HubError::HubError;
};
