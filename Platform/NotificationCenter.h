#pragma once
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <concepts>
#include <functional>
#include <optional>
#include <vector>

struct Notification {
    QString name;
    QVariant object;      // usually null; some notifications carry a value here (a prompt text)
    QVariantMap userInfo; // values keep their types: a QUuid stays a QUuid
};

// A notification's typed payload, declared beside its name: `name()` gives the name; the
// payload travels in the user info (toUserInfo / fromUserInfo) or, for a lone value, in the
// object (toObject / fromObject). from… gives nothing when the values are not what the
// payload needs, and then the typed observer does not run.
template <typename P>
concept NotificationPayload = requires(const P &p, const Notification &n) {
    { P::name() } -> std::convertible_to<QString>;
} && (requires(const P &p, const Notification &n) {
    { p.toUserInfo() } -> std::convertible_to<QVariantMap>;
    { P::fromUserInfo(n.userInfo) } -> std::same_as<std::optional<P>>;
} || requires(const P &p, const Notification &n) {
    { p.toObject() } -> std::convertible_to<QVariant>;
    { P::fromObject(n.object) } -> std::same_as<std::optional<P>>;
});

// Process-wide publish/subscribe by name. Delivery is synchronous when posted on the
// observer's own thread and queued to the observer's thread otherwise. Observers are tied
// to a context object and vanish with it.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter &defaultCenter();

    Token addObserver(const QString &name, QObject *context, Callback callback);
    void removeObserver(Token token);
    void removeObservers(QObject *context);
    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});
    int observerCount(const QString &name) const;

    template <NotificationPayload P>
    void post(const P &payload)
    {
        if constexpr (requires { payload.toObject(); })
            post(P::name(), payload.toObject());
        else
            post(P::name(), QVariant(), payload.toUserInfo());
    }

    template <NotificationPayload P>
    Token observe(QObject *context, std::function<void(const P &)> callback)
    {
        return addObserver(P::name(), context, [callback = std::move(callback)](const Notification &n) {
            if (const std::optional<P> payload = decode<P>(n))
                callback(*payload);
        });
    }

    template <NotificationPayload P>
    static std::optional<P> decode(const Notification &n)
    {
        if constexpr (requires { P::fromObject(n.object); })
            return P::fromObject(n.object);
        else
            return P::fromUserInfo(n.userInfo);
    }

Q_SIGNALS:
    // Emitted for every post, on the posting thread; tests use it to record traffic.
    void posted(const Notification &notification);

private:
    struct Observer {
        Token token;
        QString name;
        QPointer<QObject> context;
        std::shared_ptr<Callback> callback;
        // Ours, in the context's thread, alive while the entry is: posts from other threads
        // are queued to it, never to the context, which that thread may delete at any time.
        QObject *relay = nullptr;
    };
    void forgetContext(QObject *context);
    bool isRegistered(Token token) const;
    template <typename Pred>
    void eraseObservers(Pred pred);

    mutable QMutex m_mutex;
    std::vector<Observer> m_observers;
    QList<QObject *> m_watchedContexts;
    Token m_nextToken = 1;
};

Q_DECLARE_METATYPE(Notification)
