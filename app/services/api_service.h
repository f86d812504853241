#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include "core/constants.h"
#include "hub_rows.h"

#include <QCoroTask>

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Query entries, sent in this order.
using Query = QList<std::pair<QString, QString>>;

// The console's one client of the hub's REST interface. Each request completes with
// the reply's JSON object (or, for a list, its rows) or raises: ApiException for a status of 400 or more,
// RedirectError for one of 300 to 399, TransportError, FormatError or TypeError
// otherwise (hub_errors.h), SessionRefused for a 401 to a request with the token.
// Each request is one HttpExchange, never sent twice (see there why not
// QNetworkAccessManager). A GET whose reply has the length and the hash (64 bits,
// seeded anew each run) of the last one for its URL completes with the object parsed
// then, not parsed again, so loads that find nothing new share one copy of it (a
// list's rows only while a load or the screen holds them); the bytes themselves are
// not kept to compare. Large blocks are mapped apart (heap.h),
// and once no request has been in flight for a moment the heap's free memory goes back
// to the system.
class ApiService {
    Q_DISABLE_COPY_MOVE(ApiService)
public:
    // A request fails once no byte of its reply has come for `silenceLimit`, and once its
    // whole reply has not come `answerLimit` after it was sent.
    explicit ApiService(QString baseUrl, Timings::ms silenceLimit = Timings{}.hubSilenceLimit,
                        Timings::ms answerLimit = Timings{}.hubAnswerLimit);
    ~ApiService();

    const QString& baseUrl() const { return _baseUrl; }

    // Carried by every request once set.
    const std::optional<QString>& token() const;
    // Stores the sign-in token, or raises TypeError, storing nothing, unless it can go
    // into a header as it is: visible ASCII of at most kTokenMaxLength characters.
    void setToken(const QString& token);

    // The one place that decides that the session has ended: a request that carried the
    // token is answered 401. The request raises SessionRefused; when the token it carried
    // is still the one held, the token is dropped and `handler` is called with the hub's
    // message, so that many refusals at once are told once. Called on the UI thread.
    using SessionRefusedHandler = std::function<void(const QString& message)>;
    void setSessionRefusedHandler(SessionRefusedHandler handler);

    QCoro::Task<QJsonObject> get(QString path, std::optional<Query> query = std::nullopt);
    // A GET whose reply holds a list under `key`, read into rows (hub_rows.h); it fails
    // as `get` does. Each kind of hub_rows is instantiated in api_service.cpp.
    template <class Row>
    QCoro::Task<hub_rows::ListReply<Row>> getList(QString path, QLatin1StringView key,
                                                  std::optional<Query> query = std::nullopt);
    QCoro::Task<QJsonObject> post(QString path, std::optional<QJsonObject> body = std::nullopt);
    QCoro::Task<QJsonObject> deleteResource(QString path);

    // The headers of every request.
    QHash<QByteArray, QByteArray> headers() const;

private:
    // What a reply of status below 400 is read into, on a worker thread, and what the
    // reply reuse keeps of it: all of it when keep is empty; recall gives it back, or
    // none when what was kept is gone.
    struct Read {
        std::function<std::any(const QByteArray& body)> read;
        std::function<std::any(const std::any& parsed)> keep = {};
        std::function<std::optional<std::any>(const std::any& kept)> recall = {};
    };
    // listKey: the key of the list a GET's reply is read for; empty: the reply's object.
    QCoro::Task<std::any> send(QByteArray method, QUrl url, std::optional<QByteArray> body, Read read,
                               QLatin1StringView listKey);
    QCoro::Task<QJsonObject> sendForObject(QByteArray method, QUrl url, std::optional<QByteArray> body);
    QUrl urlFor(const QString& path) const;
    QUrl urlFor(const QString& path, const std::optional<Query>& query) const;

    const QString _baseUrl;
    const Timings::ms _silenceLimit;
    const Timings::ms _answerLimit;
    // Held by each request too, which may finish after this object is gone.
    struct Shared;
    std::shared_ptr<Shared> _shared;
};
