#pragma once
#include <QList>
#include <QVariantAnimation>

// A damped spring described as the design gives it: a response (seconds per oscillation of
// the undamped spring) and a damping fraction (1 = critically damped).
struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;

    // Progress from 0 to 1 at time t seconds (may overshoot 1 when underdamped).
    double value(double t) const;
    // Time until the motion stays within 0.1 % of its end.
    int settleMs() const;
    // Sets the animation's duration and key values so it follows the spring from its start
    // value to its end value. Works for any interpolable type (numbers, points, rects, colours).
    void apply(QVariantAnimation *animation) const;
};

// A number moved by a spring that can be sent to a new target while it moves. The new motion
// starts from the value at that moment and takes over from the running one over the blend
// duration (the old motion keeps its course and fades out of the mix), so the number keeps its
// speed instead of starting from rest. Times in seconds on any clock that only goes forward.
class SpringMotion {
public:
    SpringMotion(const Spring &spring, double blendSeconds, double value = 0.0);

    void retarget(double now, double target);
    double value(double now) const;
    double target() const { return m_motions.last().to; }
    // True once the last motion has settled and the blend is over.
    bool isAtRest(double now) const;

private:
    struct Motion {
        double from, to, start;
    };
    double motionValue(const Motion &m, double now) const;

    Spring m_spring;
    double m_blend;
    QList<Motion> m_motions;
};
