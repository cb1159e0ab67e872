#include "TestMain.h"

#include "answers/AnswerSegments.h"
#include "answers/AnswerTextView.h"
#include "answers/StreamingTextView.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <dlfcn.h>
#include <functional>
#include <memory>

// Each glyph FreeType loads goes through here: this program's own definition comes before the
// library's, and hands the call on to it. A colour emoji's glyph is a picture in its font,
// decoded at each load.
extern "C" int FT_Load_Glyph(void *face, unsigned int glyph, int flags);

namespace {
long glyphLoads = 0;
}

extern "C" int FT_Load_Glyph(void *face, unsigned int glyph, int flags)
{
    ++glyphLoads;
    using Load = int (*)(void *, unsigned int, int);
    static const Load load = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "FT_Load_Glyph"));
    return load(face, glyph, flags);
}

namespace {

QString flags(int count)
{
    static const char *const codes[] = {"US", "FR", "DE", "JP", "GB", "IT", "ES", "CA", "BR", "NO"};
    QString s;
    for (int i = 0; i < count; ++i) {
        const char *code = codes[i % 10];
        const char32_t pair[] = {char32_t(0x1F1E6 + code[0] - 'A'), char32_t(0x1F1E6 + code[1] - 'A')};
        s += QString::fromUcs4(pair, 2) + QLatin1Char(' ');
    }
    return s;
}

// Emoji in text of every colour an answer draws: prose, emphasis, a quote, a link, a code span,
// struck-out text, a heading; and a table's cells.
QString emojiAnswer()
{
    const QString few = QStringLiteral("😀 🚀 ✅ ❌ ⭐ ☀️ ");
    return QStringLiteral("## Flags 🇺🇸\n\n") + flags(60) + QStringLiteral("\n\nSome **bold %1**, *emphasis %1* and [a link %1](https://example.com), `code %1`, ~~old %1~~.\n\n> quoted %1 ~~old %1~~\n\n| Country | Flag |\n|---|---|\n| France | 🇫🇷 |\n| Japan | 🇯🇵 |\n\n").arg(few) + flags(40);
}

struct Drawn {
    QImage first;
    QImage again;
    long loadsAgain = 0; // the glyphs loaded drawing it again
};

// Draws a widget twice, counting the glyphs the second drawing loads.
Drawn drawTwice(QWidget &widget)
{
    Drawn d;
    d.first = widget.grab().toImage();
    const long before = glyphLoads;
    d.again = widget.grab().toImage();
    d.loadsAgain = glyphLoads - before;
    return d;
}

// Its blocks shape their text again at each paint, as every block did before kept shaping (from
// the paint after the next: that one draws what was kept, and throws it away).
void shapeAtEachPaint(QTextDocument *document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(false);
}

// The answer view laid out whole at a width.
void layOut(AnswerTextView &view, int width)
{
    for (int h = 0; h != view.heightForWidth(width);) {
        h = view.heightForWidth(width);
        view.resize(width, h);
        view.layOutVisible(0, h);
    }
}

}

// Colour emoji are pictures in their font (PNG images), and nothing in Qt keeps them decoded:
// drawing a text that holds them again must not decode them again, whatever draws it, and must
// draw what a drawing that shapes the text again does.
class ColourEmojiTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnAgainWithoutDecodingAgain_data()
    {
        using Setup = std::function<void(AnswerTextView &)>;
        QTest::addColumn<Setup>("setup");
        QTest::newRow("formatted") << Setup([](AnswerTextView &v) { v.setMarkdown(emojiAnswer()); });
        QTest::newRow("shown as plain text") << Setup([](AnswerTextView &v) { v.setMarkdown(emojiAnswer(), 0, 0); });
        QTest::newRow("selected") << Setup([](AnswerTextView &v) {
            v.setMarkdown(emojiAnswer());
            v.selectAll();
        });
        QTest::newRow("shown as plain text, selected") << Setup([](AnswerTextView &v) {
            v.setMarkdown(emojiAnswer(), 0, 0);
            v.selectAll();
        });
    }

    void drawnAgainWithoutDecodingAgain()
    {
        using Setup = std::function<void(AnswerTextView &)>;
        QFETCH(Setup, setup);
        AnswerTextView view;
        setup(view);
        const long beforeLayout = glyphLoads;
        layOut(view, 420);
        QVERIFY(glyphLoads > beforeLayout); // its layout shapes the emoji: each loaded
        const Drawn drawn = drawTwice(view);
        QCOMPARE(drawn.loadsAgain, 0L);
        QCOMPARE(drawn.again, drawn.first);
        // A view that shapes its text again at each paint draws the same.
        AnswerTextView uncached;
        setup(uncached);
        layOut(uncached, 420);
        for (int i = 0; i < uncached.segments().count(); ++i)
            shapeAtEachPaint(uncached.segments().document(i));
        const Drawn reshaped = drawTwice(uncached);
        QCOMPARE(reshaped.again, drawn.again);
        QVERIFY(reshaped.loadsAgain > 0); // it did shape (and decode) them again
    }

    void usersTextDrawnAgainWithoutDecodingAgain()
    {
        StreamingTextView view(flags(200), false, false);
        view.resize(420, view.heightForWidth(420));
        const Drawn drawn = drawTwice(view);
        QVERIFY(drawn.first.height() > 100);
        QCOMPARE(drawn.loadsAgain, 0L);
        QCOMPARE(drawn.again, drawn.first);
        StreamingTextView uncached(flags(200), false, false);
        uncached.resize(view.size());
        shapeAtEachPaint(uncached.document());
        const Drawn reshaped = drawTwice(uncached);
        QCOMPARE(reshaped.again, drawn.again);
        QVERIFY(reshaped.loadsAgain > 0);
    }
};

TAVO_TEST_MAIN(ColourEmojiTest)
#include "tst_colour_emoji.moc"
