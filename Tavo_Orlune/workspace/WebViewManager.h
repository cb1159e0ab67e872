#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

class DocumentSchemeHandler;
class QWebEngineProfile;
class QWidget;
class WorkspacePage;

// The one factory of the application's web views. Web pages share one named, persistent
// profile (cookies, caches and site storage, kept across runs); generated HTML documents are
// served each from its own origin in a separate off-the-record profile, so they never see the
// signed-in pages' cookies or storage. Every page made here is destroyed before the profiles.
//
// Register the document scheme (registerSchemes) before the QApplication exists, and end the
// manager after the event loop has ended, while the QApplication still exists.
//
// With web content off (WebEnginePolicy: as root without the user's choice to run the engine
// without its sandbox) the manager makes no profile, page or view at all, so no web engine
// process starts: its views are null, and whoever shows web content shows it as text instead
// (with offReason() on one line).
class WebViewManager : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Holds the profile's storage ("Storage") and HTTP cache ("Cache").
        QString dataDir;
        QString profileName = QStringLiteral("TavoOrlune");
        // False: no web engine object is ever made (see above).
        bool webContent = true;
    };

    explicit WebViewManager(Options options, QObject *parent = nullptr);
    ~WebViewManager() override;

    // The program's: over AppPaths' data folder, web content as WebEnginePolicy decides for this
    // process.
    static Options defaultOptions();
    // Registers the scheme documents are served under; call before QApplication is made.
    static void registerSchemes();
    static QByteArray documentScheme();
    // The one line shown where web content would be while it is off.
    static QString offReason();

    bool webContentAllowed() const { return m_options.webContent; }

    // The persistent profile every web page uses (made on first access). Other web views of
    // the application take it from here so that all of them share one sign-in. These four
    // answer null while web content is off, and the loads below do nothing then.
    QWebEngineProfile *webProfile();
    QWebEngineProfile *documentProfile();

    // A new view showing a web page on the shared profile; the caller keeps it.
    QWebEngineView *createWebView(QWidget *parent = nullptr);
    // A new view made for a generated document (its page already on the document profile),
    // so that showing the document needs no change of page.
    QWebEngineView *createDocumentView(QWidget *parent = nullptr);
    // Shows html in view as a generated document, in a page of the document profile with an
    // origin of its own (the view's page is replaced when it showed a web page). Loads every time.
    void loadDocument(QWebEngineView *view, const QString &html);
    // Shows url in view as a web page (the view's page is replaced when it showed a document).
    void loadPage(QWebEngineView *view, const QUrl &url);
    // Takes a torn-down view out of its parent and frees it with its page.
    void releaseWebView(QWebEngineView *view);
    // Readies the window that host is in, or is yet to be put in, for this manager's views: a
    // web view drawn through OpenGL makes its window compose through OpenGL, and the first one
    // added to a window that Qt made for drawing in software makes Qt replace the window's
    // native window (the screen blinks, and the new native window has lost the window manager's
    // states, full screen among them). Prepared, the window is made with the surface the views
    // need from the start. Call it before the window is first shown; it does nothing once the
    // window has its native window, while web content is off, nor where web views draw in
    // software (their windows need nothing then).
    void prepareHost(QWidget *host) const;

    // How every web view of the process draws, decided once, before the first web view or
    // profile. A web view draws through Qt Quick; drawn through OpenGL, it makes its window
    // compose all of that window's widgets through OpenGL at every repaint, however small: a
    // caret blink composes the whole full-screen canvas. Where OpenGL itself runs on the
    // processor (or is missing), that costs far more than drawing the pages in software, so
    // there web views draw in software and their windows stay plain ones. A Qt Quick back end
    // named in the environment (QT_QUICK_BACKEND) is followed as it is.
    static bool webViewsDrawInSoftware();
    // Whether an OpenGL renderer (its GL_RENDERER string) rasterizes on the processor.
    static bool isSoftwareRenderer(const QString &renderer);
    // The renderer of this process's OpenGL (read once); empty when no context can be made.
    static QString openGLRenderer();

    // Removes all website data but cookies. Files in use cannot be removed, so while the
    // profile is alive the removal is recorded and runs before the profile is next made (the
    // next launch at the latest); with no profile alive it runs at once.
    void clearWebsiteData();
    // Destroys every page still alive, then the profiles. The manager can make new ones after.
    void shutdown();

    int livePageCount() const;
    QString storagePath() const;
    QString cachePath() const;

private:
    WorkspacePage *makePage(QWebEngineView *view, bool document);
    QWebEngineView *makeView(QWidget *parent, bool document);
    void removeWebsiteDataExceptCookies();
    QString pendingClearMarker() const;

    Options m_options;
    QWebEngineProfile *m_webProfile = nullptr;
    QWebEngineProfile *m_documentProfile = nullptr;
    DocumentSchemeHandler *m_documents = nullptr;
    QList<QPointer<QWebEngineView>> m_views;
    QList<QPointer<QWebEnginePage>> m_pages;
};
