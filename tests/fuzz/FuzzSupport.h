#pragma once
// What the fuzz targets share: a Qt application for the text classes, the input as text, chunk
// boundaries drawn from the input itself (so an input always splits the same way), a dump of a
// text document that two builds can be compared by, and a report that stops the run.
#include "DocumentDump.h"

#include <QGuiApplication>
#include <QHash>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace Fuzz {

// The application, made once, offscreen unless a platform is set: a QApplication for targets
// that make widgets.
template <typename Application = QGuiApplication>
inline void ensureApplication()
{
    static Application *app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        return new Application(argc, argv);
    }();
    (void)app;
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Cut points in [1, size) for an input, at most `count`, sorted.
inline std::vector<qsizetype> cuts(const uint8_t *data, size_t size, qsizetype length, int count)
{
    std::vector<qsizetype> out;
    if (length < 2)
        return out;
    std::seed_seq seq(data, data + size);
    std::mt19937 rng(seq);
    for (int i = 0; i < count; ++i)
        out.push_back(1 + qsizetype(rng() % uint32_t(length - 1)));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

[[noreturn]] inline void fail(const char *what, const QString &input, const QString &got, const QString &expected)
{
    std::fprintf(stderr, "FINDING: %s\ninput (%lld chars): %s\n--- got:\n%s\n--- expected:\n%s\n", what, qlonglong(input.size()),
                 qPrintable(input.toHtmlEscaped()), qPrintable(got), qPrintable(expected));
    std::fflush(stderr);
    std::abort();
}

// For a reader of a stream of text: `run` reads the text in the given chunks and gives its result,
// which must not depend on where they cut it: the text whole, cut where the input says, and a
// character at a time read alike, or the run stops. Returns the result of the whole.
template <typename Run>
QString chunkedReadsAsWhole(const uint8_t *data, size_t size, const QString &text, Run run)
{
    const QString whole = run(QStringList{text});
    QStringList chunks;
    qsizetype from = 0;
    for (qsizetype at : cuts(data, size, text.size(), 8)) {
        chunks << text.mid(from, at - from);
        from = at;
    }
    chunks << text.mid(from);
    const QString split = run(chunks);
    if (split != whole)
        fail("chunked input gives another result than the whole", text, split, whole);
    QStringList single;
    for (QChar c : text)
        single << QString(c);
    const QString byChar = run(single);
    if (byChar != whole)
        fail("character by character gives another result than the whole", text, byChar, whole);
    return whole;
}

// Everything a document holds, its text as runs of one format.
inline QString dump(QTextDocument &doc)
{
    return DocumentDump::lines(doc, DocumentDump::Text::Runs).join(QLatin1Char('\n'));
}

}
