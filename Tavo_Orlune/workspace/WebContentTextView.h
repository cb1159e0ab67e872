#pragma once
#include <QUrl>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Web content shown as text, where WebView shows it while web content is off (see
// WebViewManager): one line saying why, then a generated document's source (read-only,
// selectable, scrollable, in a fixed-width font) or a web page's address, which opens in the
// system browser on a click and never without one. Nothing here starts a web engine.
class WebContentTextView : public QWidget {
    Q_OBJECT
public:
    explicit WebContentTextView(QWidget *parent = nullptr);

    void showDocumentSource(const QString &html);
    void showAddress(const QUrl &url);
    // Drawn at this factor, as a page is at its zoom factor: the workspace frames its content
    // smaller with the canvas's scale, and the text must shrink with it.
    void setZoomFactor(qreal factor);
    qreal zoomFactor() const { return m_zoom; }

    // The one line; its full text also when the width elides it.
    QString reason() const { return m_reason; }
    QPlainTextEdit *source() const { return m_source; }
    QPushButton *address() const { return m_address; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    void applyZoom();

    QString m_reason;
    QUrl m_url;
    qreal m_zoom = 1.0;
    QLabel *m_reasonLine;
    QPlainTextEdit *m_source;
    QPushButton *m_address;
};
