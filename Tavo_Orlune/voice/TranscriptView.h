#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class CircleButton;
class QLabel;
class QPlainTextEdit;
class QVariantAnimation;
class TranscriptCoordinator;

// The content of the transcript panel: a translucent card at the bottom of the panel with an
// editor of the coordinator's transcript text, a close button and a send button. The editor
// grows with its text from 44 to 300 points and posts "transcriptHeightChanged" after every
// change of the text. Return sends the text as a new task in "All Tasks"; Shift+Return adds a
// line. While the coordinator is starting up the card shows "Initializing…" instead; what is
// typed meanwhile is kept and reaches the editor, in order, once it shows.
class TranscriptView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxEditorHeight = 300;
    static constexpr qreal kEditorCornerRadius = 16;
    static inline const QString kSendCategory = QStringLiteral("All Tasks");

    // isVisible reads the window manager's visibility (kept for the manager; unused here);
    // onClose closes the panel with the source of the close.
    TranscriptView(TranscriptCoordinator *mainViewModel, std::function<bool()> isVisible,
                   std::function<void(const QString &source)> onClose, QWidget *parent = nullptr);
    ~TranscriptView() override;

    // The editor's height for a text: one 16-point line layout 312 points wide plus 28, at
    // least 44 and at most 300.
    static qreal measureTextHeight(const QString &text);

    qreal textEditorHeight() const { return m_textEditorHeight; }
    qreal animationScale() const { return m_animationScale; }
    qreal animationOpacity() const { return m_animationOpacity; }
    bool isEditorShown() const { return m_editorShown; }
    QPlainTextEdit *editor() const { return m_editor; }
    QLabel *placeholder() const { return m_placeholder; }
    CircleButton *closeButton() const { return m_closeButton; }
    CircleButton *sendButton() const { return m_sendButton; }
    QWidget *card() const { return m_card; }

    void send();
    void close();
    // Gives the keyboard focus to the editor, or while it is not shown to this view, which keeps
    // the keys typed until it is.
    void focusInput();
    // Stops following the coordinator (a replaced view, waiting for deletion).
    void detach();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateEditorRow();
    void onTranscriptInputChanged(const QString &text);
    void setFieldHeight(qreal height);
    void setCardOpacity(qreal opacity);
    void placeCard();
    void runEntranceAnimation();
    void applyLineSpacing();
    void typeHeldKeys();

    QPointer<TranscriptCoordinator> m_mainViewModel;
    std::function<bool()> m_isVisible;
    std::function<void(const QString &)> m_onClose;

    QWidget *m_card = nullptr;
    QWidget *m_field = nullptr;
    QPlainTextEdit *m_editor = nullptr;
    QLabel *m_placeholder = nullptr;
    CircleButton *m_closeButton = nullptr;
    CircleButton *m_sendButton = nullptr;
    QVariantAnimation *m_heightAnimation = nullptr;
    QVariantAnimation *m_entrance = nullptr;

    // Keys typed while the editor was not shown, for it (a bounded number).
    static constexpr int kMaxHeldKeys = 4096;
    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    QList<HeldKey> m_heldKeys;
    bool m_editorShown = false;
    bool m_updatingEditor = false;
    bool m_entranceStarted = false;
    qreal m_animationScale = 0.8;
    qreal m_animationOpacity = 0.0;
    qreal m_textEditorHeight = 60.0;
};
