// The program's own texts draw whole with the fonts the set-up installs: the error answers'
// emoji ("Network Error: 💔 Connection lost…") in colour, not as an empty box.
#include "TestMain.h"
#include "Controller/session/SessionQuery.h"
#include "theme/Fonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

class TestErrorTextDraws : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emojiOfTheErrorAnswersDrawsInColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("connection lost") << SessionQuery::kConnectionLostText;
        QTest::newRow("overloaded") << SessionQuery::kOverloadedText;
        QTest::newRow("error") << SessionQuery::errorText(QStringLiteral("bad gateway"));
    }
    void emojiOfTheErrorAnswersDrawsInColour()
    {
        QFETCH(QString, text);
        bool emojiFont = false;
        for (const QString &family : QFontDatabase::families())
            emojiFont = emojiFont || family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive);
        TAVO_REQUIRE(emojiFont, "an emoji font (fonts-noto-color-emoji, scripts/install-deps.sh)");

        // The heart alone, in the answers' font, dark on white: a colour font draws it red, a
        // font without it a dark box.
        const qsizetype at = text.indexOf(QStringLiteral("💔"));
        QVERIFY(at >= 0);
        const QString heart = text.mid(at, 2);
        QFont font = Fonts::bodyFont();
        font.setPixelSize(24);
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(image.rect(), Qt::AlignCenter, heart);
        }
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 110 && c.blue() < 130;
            }
        QVERIFY2(red > 40, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
    }
};

TAVO_TEST_MAIN(TestErrorTextDraws)
#include "tst_error_text_draws.moc"
