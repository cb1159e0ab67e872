// The integration platform's connect replies (the connect token, a connected account, the
// client-credentials token): any reply decodes or fails with a reason, without crashing, and a
// decoded account reads the same when decoded again from its own fields.
#include "FuzzSupport.h"
#include "integrations/ConnectTokenResponse.h"
#include "integrations/ConnectedAccount.h"
#include "integrations/TokenResponse.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString input = QString::fromUtf8(json);
    QString error;
    if (!ConnectTokenResponse::decode(json, &error) && error.isEmpty())
        Fuzz::fail("a connect token reply failed without a reason", input, QString(), QString());
    error.clear();
    if (!TokenResponse::decode(json, &error) && error.isEmpty())
        Fuzz::fail("a token reply failed without a reason", input, QString(), QString());
    error.clear();
    const std::optional<ConnectedAccount> account = ConnectedAccount::decode(json, &error);
    if (!account) {
        if (error.isEmpty())
            Fuzz::fail("an account reply failed without a reason", input, QString(), QString());
        return 0;
    }
    const QJsonObject fields{{QStringLiteral("id"), account->id},
                             {QStringLiteral("external_id"), account->externalId},
                             {QStringLiteral("app"), QJsonObject{{QStringLiteral("id"), account->app.id},
                                                                 {QStringLiteral("name"), account->app.name}}},
                             {QStringLiteral("created_at"), account->createdAt}};
    const QByteArray written = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    const std::optional<ConnectedAccount> again = ConnectedAccount::decode(written, &error);
    if (!again || !(*again == *account))
        Fuzz::fail("an account decoded from its own fields differs", input, QString::fromUtf8(written), error);
    return 0;
}
