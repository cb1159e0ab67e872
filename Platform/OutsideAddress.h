#pragma once
#include <QString>
#include <QUrl>

// The one rule for every address the application reaches outside the machine: https or wss to
// any host; plain http or ws only to a loopback host (localhost, 127.0.0.0/8, ::1), which is
// where the tests' stand-ins listen. Tokens, keys and recordings never travel in clear text.
namespace OutsideAddress {
bool isLoopbackHost(const QString &host);
// Whether host names this machine or its local network rather than a host on the internet:
// localhost and *.localhost, a name of one label (completed by the local search domains) or
// under .local, .internal, .lan or .home.arpa, and literal addresses that are loopback,
// unspecified, private (10/8, 172.16/12, 192.168/16), shared (100.64/10), link-local
// (169.254/16, fe80::/10), unique local (fc00::/7), site-local (fec0::/10), multicast or
// reserved, IPv4 ones also in their IPv6-mapped form. A trailing dot changes nothing.
bool isLocalNetworkHost(const QString &host);
bool isAllowed(const QUrl &url);
// isAllowed, and a refused address is logged with the scheme and host only (never the path or
// query, which may carry a key). `what` names the service ("assistant socket").
bool check(const QUrl &url, const QString &what);
}
