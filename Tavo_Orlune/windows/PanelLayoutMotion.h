#pragma once
#include <QHash>
#include <QObject>
#include <functional>

class QVariantAnimation;
class QWidget;
struct Spring;

// The floating panel's layout in motion: the height of the list area, the height of the
// backdrop under it and each stacked card's offset, scale and opacity. A new target is reached
// along a spring (from where the layout is at that moment) or at once. Main thread only.
class PanelLayoutMotion : public QObject {
    Q_OBJECT
public:
    struct Row {
        double offset = 0;
        double scale = 1;
        double opacity = 1;
    };
    struct Params {
        double listHeight = 0;
        double backdropHeight = 0;
        QHash<QWidget *, Row> rows;
    };

    // The layout at progress p from `from` to `to`: a row `from` lacks starts at rest (no
    // offset, full size and opacity); a row `to` lacks is left out.
    static Params between(const Params &from, const Params &to, double p);

    // onChange: runs whenever current() changed.
    explicit PanelLayoutMotion(std::function<void()> onChange, QObject *parent = nullptr);

    const Params &current() const { return m_current; }
    // Moves to target along the spring, or, without one, at once (onChange has run on return).
    void moveTo(const Params &target, const Spring *spring);

private:
    std::function<void()> m_onChange;
    Params m_current, m_from, m_to;
    QVariantAnimation *m_animation;
};
