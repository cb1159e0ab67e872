#pragma once
#include <QFont>
#include <QObject>

class PaintedAnimation;
class QLabel;
class QLineEdit;
class QWidget;

// A category column's title: the label, and the editor that takes its place while the title
// is being edited. The two cross-fade with the spring as editing starts and ends; neither can
// carry a graphics effect inside the canvas, so each paints its own opacity. At rest only the
// shown one stays: a hidden label takes no double click under the editor, and a hidden editor
// no focus. The column places both and owns this. Main thread only.
class CategoryTitleFade : public QObject {
    Q_OBJECT
public:
    // Makes the label and the editor as children of the column; the editor starts hidden.
    explicit CategoryTitleFade(QWidget *column);

    static QFont titleFont();

    QLabel *label() const { return m_label; }
    QLineEdit *editor() const { return m_editor; }
    // The change between label (0) and editor (1), following the spring.
    PaintedAnimation *editing() const { return m_editing; }
    // Starts the fade to the editor (true) or back to the label. Whichever is leaving takes no
    // input meanwhile.
    void fadeTo(bool editing);

private:
    // Whether the fade heads to the editor.
    bool isEditorShown() const;
    // Paints the label and the editor at the opacities the spring has reached.
    void applyOpacities();

    QLabel *m_label;
    QLineEdit *m_editor;
    PaintedAnimation *m_editing;
};
