#pragma once
#include <QUrl>
#include <QWebEnginePage>
#include <memory>

// The page of one workspace web view. A web page (on the shared persistent profile) may go to
// any http or https address. A generated document (on the isolated document profile) stays on
// its own origin: a link the user clicks (or activates from the keyboard) to an http or https
// address opens in the system browser, once per click; every other navigation away (a script
// setting the location, window.open, a meta refresh) is refused. Neither kind opens popups or
// windows, picks files, goes full screen, shows a JavaScript dialog (alert does nothing,
// confirm answers false, prompt null; a page objecting to being left is left) or is granted a
// device or feature, and a request for a password is refused.
class WorkspacePage : public QWebEnginePage {
    Q_OBJECT
public:
    enum class Kind { Web, Document };

    // documentUrl: the one address a document page may show (its own origin).
    WorkspacePage(QWebEngineProfile *profile, Kind kind, const QUrl &documentUrl, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    QUrl documentUrl() const { return m_documentUrl; }
    // Stops the page and shows an empty document, before the page is let go.
    void blank();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result) override;

private:
    bool isOwnDocument(const QUrl &url) const;
    // Opens url in the system browser when it is where the user's last click on a link in the
    // document pointed, and that click has not been used yet; otherwise drops it.
    void leaveIfUserClicked(const QUrl &url);
    // The first refused navigation of the page is logged, the rest are not.
    void logRefusal(const QString &line);
    // The words in which the engine asks whether a page that objects to being left may be.
    static QString leavePageQuestion();

    Kind m_kind;
    QUrl m_documentUrl;
    bool m_refusalLogged = false;
    // Ends with this class, before the base page's destructor answers pending script calls.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};
