#pragma once
#include "Platform/HttpExchange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Talking to the integration platform: the address rule and the encodings of its addresses;
// the exchange itself is HttpExchange's.
namespace IntegrationHttp {

// Every request ends within this time, whatever the server does.
constexpr qint64 kTimeoutMs = HttpExchange::kTimeoutMs;

// The address parsed strictly; only https, or plain http to a loopback host (the tests'
// stand-ins), is usable: credentials never travel in clear text (Platform/OutsideAddress,
// which logs a refused address).
std::optional<QUrl> usableUrl(const QString &text);
// Percent-encodes everything but the unreserved characters [A-Za-z0-9-._~].
QString encoded(const QString &value);
// One path segment of an address: percent-encodes (as UTF-8) everything a segment cannot hold
// as it is ("/", "?", "#", "%", "|", spaces, non-ASCII...); what it can hold stays unchanged.
QString pathSegment(const QString &value);

// One request, its one reply (Platform/HttpExchange).
using Outcome = HttpExchange::Outcome;
using Request = HttpExchange::Request;
using HttpExchange::send;

// The body as text when it is valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &body);

} // namespace IntegrationHttp
