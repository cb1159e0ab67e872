#pragma once
#include <QUrl>
#include <functional>

// Opens links in the user's browser. Only http, https and mailto links are opened; a mailto
// link only with its addresses and subject.
namespace UrlOpener {
bool isAllowed(const QUrl &url);
// What open() hands the browser or mail program for an allowed link: the link itself, a mailto
// link with its addresses and subject only. A copy of a link carries this address too.
QUrl target(const QUrl &url);
// Answers false for a refused scheme or when the desktop could not open it.
bool open(const QUrl &url);
// Tests replace the browser; pass an empty function to restore it.
void setHandler(std::function<bool(const QUrl &)> handler);
}
