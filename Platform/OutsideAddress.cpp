/*
 * Classifies hosts and URLs for outgoing connections. isLoopbackHost and isLocalNetworkHost judge
 * a bare host string; isAllowed applies the scheme rule using isLoopbackHost; check wraps
 * isAllowed with a log line for refusals. isAllowed does not call isLocalNetworkHost.
 */
#include "Platform/OutsideAddress.h"

#include "Platform/Log.h"

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>

namespace OutsideAddress {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host name parses to a null address and gives false; only IPv4 and IPv6 literals are
    // checked for loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isLocalNetworkHost(const QString &host)
{
    // Case and surrounding spaces do not matter, and trailing dots are dropped: "Printer.LAN."
    // becomes "printer.lan".
    QString name = host.trimmed().toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // An empty host, or one made only of dots, counts as local.
    if (name.isEmpty())
        return true;
    const QHostAddress address(name);
    if (address.isNull()) {
        static const QStringList localSuffixes{QStringLiteral(".localhost"), QStringLiteral(".local"), QStringLiteral(".internal"),
                                               QStringLiteral(".lan"), QStringLiteral(".home.arpa")};
        // A single label such as "nas" counts as local.
        if (name == QLatin1String("localhost") || !name.contains(QLatin1Char('.')))
            return true;
        // A last label that is a number makes the resolver read the whole name as an IPv4
        // address in one of its old forms ("0x7f.1", "2130706433"): no such name is a host.
        const QString last = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
        // For example "example.123" counts as local, because its last label begins with a digit.
        if (!last.isEmpty() && last.front().isDigit())
            return true;
        return std::any_of(localSuffixes.begin(), localSuffixes.end(), [&name](const QString &suffix) { return name.endsWith(suffix); });
    }
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        static const QList<QPair<QHostAddress, int>> v4Local{
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),     QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")), QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")), QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.0.0.0/24")),  QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("198.18.0.0/15")), QHostAddress::parseSubnet(QStringLiteral("224.0.0.0/3"))};
        // Rebuilding from the 32-bit value gives a plain IPv4 address, which can be compared with
        // the IPv4 subnets.
        const QHostAddress plain(v4);
        return std::any_of(v4Local.begin(), v4Local.end(), [&plain](const QPair<QHostAddress, int> &net) { return plain.isInSubnet(net); });
    }
    static const QList<QPair<QHostAddress, int>> v6Local{
        QHostAddress::parseSubnet(QStringLiteral("::/127")),   QHostAddress::parseSubnet(QStringLiteral("fc00::/7")),
        QHostAddress::parseSubnet(QStringLiteral("fe80::/10")), QHostAddress::parseSubnet(QStringLiteral("fec0::/10")),
        QHostAddress::parseSubnet(QStringLiteral("ff00::/8")),  QHostAddress::parseSubnet(QStringLiteral("::/96"))};
    const QHostAddress plain(address.toIPv6Address());
    return std::any_of(v6Local.begin(), v6Local.end(), [&plain](const QPair<QHostAddress, int> &net) { return plain.isInSubnet(net); });
}

bool isAllowed(const QUrl &url)
{
    // A URL without a host, such as an empty setting or a file path, is refused before its scheme
    // is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Schemes are compared case-insensitively; https and wss pass for any host.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return isLoopbackHost(url.host());
    return false;
}

bool check(const QUrl &url, const QString &what)
{
    if (isAllowed(url))
        return true;
    if (url.host().isEmpty())
        return false; // nothing configured, or no address at all: not a refusal worth a line
    Log::line(QStringLiteral("🚫 [Transport] Refused the %1 address %2://%3: only https or wss, or plain http or ws to a loopback host")
                  .arg(what, url.scheme(), url.host()));
    return false;
}

}
