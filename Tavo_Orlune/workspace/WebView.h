#pragma once
#include "Platform/Scheduler.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <optional>

class QVBoxLayout;
class WebContentTextView;
class WebViewCoordinator;
class WebViewManager;

// Shows one piece of web content, a web address or a generated HTML document, in a web view
// owned by its coordinator. The host sets the content on every update of its own; the view
// loads only what it has not loaded yet, so a host that re-evaluates often (every stored chat
// message) neither reloads a page nor wipes a running document's state. While the manager's web
// content is off, the content is shown as text instead (WebContentTextView) and no web view is
// ever made.
class WebView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        enum class Kind { Url, Html };
        Kind kind = Kind::Url;
        QUrl url;
        QString html;

        static Content fromUrl(const QUrl &url) { return {Kind::Url, url, {}}; }
        static Content fromHtml(const QString &html) { return {Kind::Html, {}, html}; }
        bool operator==(const Content &other) const
        {
            return kind == other.kind && (kind == Kind::Url ? url == other.url : html == other.html);
        }
        bool operator!=(const Content &other) const { return !(*this == other); }
    };

    // The manager is required and outlives the view.
    WebView(const Content &content, WebViewManager *manager, QWidget *parent = nullptr);
    ~WebView() override;

    const Content &content() const { return m_content; }
    // The host's update: loads content when it differs from what was last loaded into the
    // current web view, or when there is no web view yet; otherwise changes nothing.
    void setContent(const Content &content);
    WebViewCoordinator *coordinator() const { return m_coordinator; }
    // What shows the content while web content is off; null before it is first shown, and
    // always with web content on.
    WebContentTextView *textView() const { return m_textView; }

    // The redraws after content loaded: at once, then later and later (a busy machine
    // delivers the page's first frames late).
    static constexpr qint64 redrawDelaysMs[] = {0, 250, 1000, 3000, 6000};

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateHostedView();
    void showAsText();
    // The redraws after the first finished load of content this view loaded: a load the page
    // starts itself (a document that reloads itself every moment) adds none, and new content
    // replaces the redraws still waiting, so a view has one set at most.
    void redrawAfterLoad(const QPointer<QWebEngineView> &view);
    Scheduler::TimerId redrawSoon(const QPointer<QWebEngineView> &view, qint64 delayMs);

    Content m_content;
    WebViewCoordinator *m_coordinator;
    QVBoxLayout *m_layout;
    // Fixed at creation: the manager's web content is off.
    const bool m_asText;
    WebContentTextView *m_textView = nullptr;
    // What was last loaded, and into which web view: a new view has had nothing loaded.
    std::optional<Content> m_loaded;
    QPointer<QWebEngineView> m_loadedInto;
    // Content was loaded whose finished load has not been seen yet.
    bool m_redrawAwaited = false;
    QList<Scheduler::TimerId> m_redraws;
};
