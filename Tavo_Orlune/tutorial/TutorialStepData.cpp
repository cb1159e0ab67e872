/*
 * Holds the fixed list of canvas tutorial steps and looks steps up by number. Each step carries a
 * number, a title, a shortcut text, a row of keycap icons and the name of its video. The list is
 * built on the first call to all() and then kept for the life of the process. step() and any code
 * that lays out the icon row read from that one list.
 */
#include "tutorial/TutorialStepData.h"
#include "Platform/ModifierKeys/ModifierKeyNames.h"

int TutorialStepData::iconGroupWidth() const
{
    int width = 0;
    for (const Icon &icon : icons)
        width += icon.size.width();
    // Widths are summed, and iconSpacing goes only between icons. For example, three icons 102, 24
    // and 80 wide give 206 + 2 × iconSpacing. An empty row gives 0, not a negative width.
    return icons.isEmpty() ? 0 : width + iconSpacing * int(icons.size() - 1);
}

const QList<TutorialStepData> &TutorialStepData::all()
{
    // The bottom value defaults to 0; only the option key passes 12.
    const auto key = [](const char *name, int w, int h, int bottom = 0) {
        return Icon{QString::fromLatin1(name), QSize(w, h), bottom};
    };
    const Icon plus = key("ic_plus", 24, 24);
    // The words name the key the canvas watches, as its keycap picture and video do.
    const auto with = [](Qt::KeyboardModifier modifier, const char *rest) {
        return ModifierKeyNames::shortcut(modifier) + QString::fromUtf8(rest);
    };
    // Built once, on the first call; later calls return this same list.
    static const QList<TutorialStepData> steps{
        {3, QStringLiteral("Create New Task in Canvas"), with(Qt::ControlModifier, " + N"),
         {key("ic_command", 102, 80), plus, key("ic_N", 80, 80)}, QStringLiteral("canvas_tutorial_3_video")},
        {4, QStringLiteral("Recenter Canvas"), with(Qt::ControlModifier, " + 0"),
         {key("ic_command", 102, 80), plus, key("ic_0", 80, 80)}, QStringLiteral("canvas_tutorial_4_video")},
        {5, QStringLiteral("Pan the Canvas"), with(Qt::AltModifier, " + Two Finger Move"),
         {key("ic_option", 80, 80, 12), plus, key("ic_two_finger_pan", 128, 92)}, QStringLiteral("canvas_tutorial_5_video")},
        {6, QStringLiteral("Fit a Task to Canvas"), QStringLiteral("Left Click on Task Card"),
         {key("ic_left_click_category", 117, 73)}, QStringLiteral("canvas_tutorial_6_video")},
        {8, QStringLiteral("Create Category"), QStringLiteral("Right Click on Empty Canvas"),
         {key("ic_right_click", 125, 73)}, QStringLiteral("canvas_tutorial_8_video")},
        // Two blanks after the plus, as the design writes it.
        {9, QStringLiteral("Move Category"), with(Qt::MetaModifier, " +  Left Click & Drag"),
         {key("ic_control", 80, 80), plus, key("ic_left_click", 162, 73)}, QStringLiteral("canvas_tutorial_9_video")},
    };
    return steps;
}

const TutorialStepData &TutorialStepData::step(int number)
{
    for (const TutorialStepData &s : all())
        if (s.number == number)
            return s;
    // An unknown number falls back to the first step, so step(7) returns step 3. This is safe only
    // because the list is never empty.
    return all().first();
}
