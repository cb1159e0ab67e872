// Builds answers of awkward shapes (4 KB, 16 KB and 64 KB each) into a Markdown document and
// prints the build time on the GUI thread: the time grows at most linearly with the text and a
// 64 KB answer of any shape builds in at most 100 ms (Release build). Then the same answers built
// and laid out at a chat's width, as the chat view shows them: at most 200 ms for 64 KB. Then
// the same answers streamed into one document in 512-character steps, the whole stream's time.
// Then tables near the layout budget, built and laid out (200 ms) and streamed.
// Last, nesting: answers of n nested levels of each form (quotes, lists, emphasis, quotes in lists
// in quotes) built and laid out; 32 levels of any form within 10 ms.
//
//   bench_markdown_build [shape] [--no-stream]   (one shape only: linebreaks, autolinks, ...;
//                                                 "budget": the tables near the layout budget;
//                                                 "segments": the streamed segments only)
#include "ChatBench.h"
#include "answers/AnswerSegments.h"
#include "answers/MarkdownDocument.h"
#include "Platform/ProcessServices.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace {

// Repeats a piece (numbered through %1) until the text reaches the size.
QString repeated(qsizetype size, const QString &head, const QString &piece)
{
    QString s = head;
    for (int i = 0; s.size() < size; ++i)
        s += QString(piece).replace(QLatin1String("%1"), QString::number(i));
    s.truncate(size);
    return s;
}

struct Shape {
    const char *name;
    std::function<QString(qsizetype)> make;
};

const Shape shapes[] = {
    {"linebreaks", [](qsizetype n) { return repeated(n, {}, QStringLiteral("line %1 of text  \n")); }},
    {"autolinks", [](qsizetype n) { return repeated(n, {}, QStringLiteral("see https://example.com/p/%1 and www.site%1.org\n")); }},
    {"fences", [](qsizetype n) { return repeated(n, {}, QStringLiteral("```\ncode %1\n```\n")); }},
    {"quotes", [](qsizetype n) { return repeated(n, {}, QStringLiteral("> quote %1\n\n")); }},
    {"listitems", [](qsizetype n) { return repeated(n, {}, QStringLiteral("- item %1\n")); }},
    {"ordered", [](qsizetype n) { return repeated(n, {}, QStringLiteral("%1. item\n")); }},
    {"tables", [](qsizetype n) {
         // A wide header row, then many rows of one cell: the table is filled out to its width.
         QString head;
         for (int c = 0; c < 200; ++c)
             head += QStringLiteral("|h%1").arg(c);
         head += QStringLiteral("|\n");
         for (int c = 0; c < 200; ++c)
             head += QStringLiteral("|-");
         head += QStringLiteral("|\n");
         return repeated(n, head, QStringLiteral("|%1|\n"));
     }},
    {"nestedlists", [](qsizetype n) { return QStringLiteral("+ ").repeated(n / 2); }},
    {"nestedquotes", [](qsizetype n) { return QString(n - 2, QLatin1Char('>')) + QStringLiteral(" x"); }},
    {"emphasis", [](qsizetype n) { return QStringLiteral("*a _").repeated(n / 8) + QStringLiteral("_ b*").repeated(n / 8); }},
    // Delimiter rows that open no table, under each other: the library's table extension read
    // the paragraph above each of them again.
    {"delimrows", [](qsizetype n) { return repeated(n, {}, QStringLiteral("|-|\n|-|-|\n")); }},
    {"delimquoted", [](qsizetype n) { return repeated(n, {}, QStringLiteral("> |-|\n> |-|-|\n")); }},
    {"longtable", [](qsizetype n) { return repeated(n, QStringLiteral("| h |\n|---|\n"), QStringLiteral("| %1 |\n")); }},
    // Lines the table guard once took for an open fence, each before the delimiter rows: the
    // parser reads them as text, closes them or keeps them in HTML or indented code.
    {"infobacktick", [](qsizetype n) { return repeated(n, QStringLiteral("```a`\n\n"), QStringLiteral("|-|\n|-|-|\n")); }},
    {"quotedfence", [](qsizetype n) { return repeated(n, QStringLiteral("> ```\n\n"), QStringLiteral("|-|\n|-|-|\n")); }},
    {"htmlfence", [](qsizetype n) { return repeated(n, QStringLiteral("<div>\n```\n</div>\n\n"), QStringLiteral("|-|\n|-|-|\n")); }},
    {"indentfence", [](qsizetype n) { return repeated(n, QStringLiteral("    ```\n\n"), QStringLiteral("|-|\n|-|-|\n")); }},
    // Delimiter rows in a list item's text, indented four spaces.
    {"listrows", [](qsizetype n) { return repeated(n, QStringLiteral("1.  a\n\n"), QStringLiteral("    |-|\n    |-|-|\n")); }},
    // A table of 1,000 columns behind such a line, its rows one cell each.
    {"wideinfo", [](qsizetype n) {
         return repeated(n, QStringLiteral("```a`\n\n") + QStringLiteral("|h").repeated(1000) + QStringLiteral("|\n")
                                + QStringLiteral("|-").repeated(1000) + QStringLiteral("|\n"),
                         QStringLiteral("|%1|\n"));
     }},
    {"quotelists", [](qsizetype n) { return QStringLiteral("> - ").repeated(n / 4); }},
    {"references", [](qsizetype n) {
         return repeated(n, QStringLiteral("[r]: https://example.com/r\n\n"), QStringLiteral("Part %1 links [r] and [x][].\n\n"));
     }},
};

struct Nesting {
    const char *name;
    std::function<QString(int)> make; // n levels
};

const Nesting nestings[] = {
    {"quotes", [](int n) { return QString(n, QLatin1Char('>')) + QStringLiteral(" a"); }},
    {"lists", [](int n) {
         QString s;
         for (int i = 0; i < n; ++i)
             s += QString(2 * i, QLatin1Char(' ')) + QStringLiteral("- item\n");
         return s;
     }},
    {"emphasis", [](int n) { return QStringLiteral("*a _").repeated(n / 2) + QStringLiteral("x") + QStringLiteral("_ b*").repeated(n / 2); }},
    {"quote-list-quote", [](int n) { return QStringLiteral("> - ").repeated(n / 2) + QStringLiteral("a"); }},
    {"code-in-quotes", [](int n) {
         const QString q(n, QLatin1Char('>'));
         return q + QStringLiteral(" ```\n") + q + QStringLiteral(" code\n") + q + QStringLiteral(" ```\n") + q + QStringLiteral(" after");
     }},
};

constexpr int kWidth = 352; // an answer's text width in the chat panel

// A table of the given columns and rows, every cell written or only the first of each row.
QString table(int columns, int rows, bool filled)
{
    QString t = QStringLiteral("|h").repeated(columns) + QStringLiteral("|\n") + QStringLiteral("|-").repeated(columns)
        + QStringLiteral("|\n");
    for (int r = 0; r < rows; ++r)
        t += (filled ? QStringLiteral("|c").repeated(columns) : QStringLiteral("|a")) + QStringLiteral("|\n");
    return t;
}

struct SizedTable {
    const char *name;
    int columns;
    int rows;
    bool filled;
};

// Tables near the layout budget: the forms a 20,000-cell budget let through at seconds of layout,
// and the widest and the longest table the budget lets through.
const SizedTable budgetTables[] = {
    {"99 columns, 199 rows |a|", 99, 199, false},
    {"60 x 250, every cell", 60, 250, true},
    {"6 x 400, every cell", 6, 400, true},
    {"5 x 450, every cell", 5, 450, true},
    {"6 x 450 (at the budget)", 6, 450, true},
    {"20 x 113 (at the budget)", 20, 113, true},
    {"60 x 24 (at the budget)", 60, 24, true},
};

// The best time of up to 5 builds (each laid out at the chat's width when asked).
double buildMs(const QString &text, int &runs, bool layOut = false)
{
    double best = 1e18;
    QElapsedTimer total;
    total.start();
    runs = 0;
    do {
        QTextDocument doc;
        QElapsedTimer t;
        t.start();
        MarkdownDocument::build(&doc, text);
        if (layOut) {
            doc.setTextWidth(kWidth);
            (void)doc.size();
        }
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        ++runs;
    } while (runs < 5 && total.elapsed() < 2000);
    return best;
}

// The shape at 4, 16 and 64 KB.
std::array<double, 3> sizedMs(const Shape &shape, bool layOut)
{
    std::array<double, 3> ms{};
    const qsizetype sizes[3] = {4 * 1024, 16 * 1024, 64 * 1024};
    for (int i = 0; i < 3; ++i) {
        int runs = 0;
        ms[size_t(i)] = buildMs(shape.make(sizes[i]), runs, layOut);
    }
    return ms;
}

double streamMs(const QString &text)
{
    QTextDocument doc;
    MarkdownDocument::IncrementalBuilder builder;
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 512; at < text.size() + 512; at += 512)
        builder.build(&doc, text.left(std::min(at, text.size())));
    return double(t.nsecsElapsed()) / 1e6;
}

}

// Streams a text into answer segments in 100-character chunks, laying out the last segment after
// each chunk as the view does; the per-chunk time of the first and of the last tenth (p95, ms).
std::pair<double, double> segmentChunks(const QString &text)
{
    AnswerSegments segments;
    std::vector<double> times;
    QString shown; // grows in place, as the chat's answer text does
    shown.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); at += 100) {
        shown += QStringView(text).mid(at, 100);
        QElapsedTimer t;
        t.start();
        segments.update(shown, at);
        for (int i = segments.firstChanged(); i < segments.count(); ++i)
            segments.height(i, kWidth);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const size_t tenth = times.size() / 10;
    return {ChatBench::percentile(std::vector<double>(times.data(), times.data() + tenth), 0.95),
            ChatBench::percentile(std::vector<double>(times.data() + times.size() - tenth, times.data() + times.size()), 0.95)};
}

int main(int argc, char *argv[])
{
    // No composition root here: process-wide services are made on first use.
    ProcessServices::useDefaults();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool stream = !args.contains(QStringLiteral("--no-stream"));
    const QString only = args.isEmpty() || args.first().startsWith(QLatin1Char('-')) ? QString() : args.first();
    std::printf("Markdown build, best of up to 5 runs (ms); growth = 64 KB time / 4 KB time (linear: 16)\n");
    std::printf("%-13s %10s %10s %10s %8s   %s\n", "shape", "4 KB", "16 KB", "64 KB", "growth", "streamed 64 KB in 512-char steps");
    for (const Shape &shape : shapes) {
        if (!only.isEmpty() && only != QLatin1String(shape.name))
            continue;
        const std::array<double, 3> ms = sizedMs(shape, false);
        // A slow build streamed 128 times over would take minutes; it is left out.
        const double streamed = stream && ms[2] < 1000 ? streamMs(shape.make(64 * 1024)) : -1;
        std::printf("%-13s %10.2f %10.2f %10.2f %8.1f   %s%s\n", shape.name, ms[0], ms[1], ms[2],
                    ms[0] > 0 ? ms[2] / ms[0] : 0.0,
                    streamed < 0 ? "-" : qPrintable(QStringLiteral("%1 ms").arg(streamed, 0, 'f', 0)),
                    ms[2] > 100 ? "   [over the 100 ms bar]" : "");
        std::fflush(stdout);
    }

    std::printf("\nBuilt and laid out at %d px, best of up to 5 runs (ms); bar: 64 KB within 200 ms\n", kWidth);
    std::printf("%-13s %10s %10s %10s %8s\n", "shape", "4 KB", "16 KB", "64 KB", "growth");
    for (const Shape &shape : shapes) {
        if (!only.isEmpty() && only != QLatin1String(shape.name))
            continue;
        const std::array<double, 3> ms = sizedMs(shape, true);
        std::printf("%-13s %10.2f %10.2f %10.2f %8.1f%s\n", shape.name, ms[0], ms[1], ms[2], ms[0] > 0 ? ms[2] / ms[0] : 0.0,
                    ms[2] > 200 ? "   [over the 200 ms bar]" : "");
        std::fflush(stdout);
    }

    if (only.isEmpty() || only == QLatin1String("budget")) {
        std::printf("\nTables near the layout budget (%lld), built and laid out at %d px, best of up to 5 runs (ms);\n"
                    "bar: 200 ms. Streamed: the whole stream in 100-character updates into answer segments, the\n"
                    "changed segments laid out after each (ms)\n",
                    qlonglong(MarkdownDocument::CellBudget), kWidth);
        std::printf("%-26s %8s %10s %8s %12s\n", "table", "KB", "as table", "build", "streamed");
        for (const SizedTable &t : budgetTables) {
            const QString text = table(t.columns, t.rows, t.filled);
            QTextDocument doc;
            MarkdownDocument::build(&doc, text);
            const bool laidOut = MarkdownDocument::tablesCost(&doc) > 0;
            int runs = 0;
            const double ms = buildMs(text, runs, true);
            double streamed = -1;
            if (stream) {
                AnswerSegments segments;
                QString shown;
                QElapsedTimer timer;
                timer.start();
                for (qsizetype at = 0; at < text.size(); at += 100) {
                    shown += QStringView(text).mid(at, 100);
                    segments.update(shown, at);
                    for (int i = segments.firstChanged(); i < segments.count(); ++i)
                        segments.height(i, kWidth);
                }
                streamed = double(timer.nsecsElapsed()) / 1e6;
            }
            std::printf("%-26s %8.1f %10s %8.1f %12s%s\n", t.name, double(text.size()) / 1024, laidOut ? "yes" : "source", ms,
                        streamed < 0 ? "-" : qPrintable(QString::number(streamed, 'f', 0)), ms > 200 ? "   [over the 200 ms bar]" : "");
            std::fflush(stdout);
        }
    }

    if (!only.isEmpty() && only != QLatin1String("segments"))
        return 0;
    std::printf("\nStreamed into answer segments in 100-character chunks, each laid out: per-chunk p95 (ms) of the\n"
                "first and the last tenth; a flat cost keeps the ratio near 1\n");
    for (const char *name : {"quotes", "references"}) {
        for (const Shape &shape : shapes) {
            if (QLatin1String(shape.name) != QLatin1String(name))
                continue;
            for (const qsizetype size : {qsizetype(64 * 1024), qsizetype(1024 * 1024)}) {
                const auto [first, last] = segmentChunks(shape.make(size));
                std::printf("%-13s %5lld KB: first tenth %.3f, last tenth %.3f, ratio %.2f\n", name, qlonglong(size / 1024), first,
                            last, first > 0 ? last / first : 0.0);
                std::fflush(stdout);
            }
        }
    }
    if (!only.isEmpty())
        return 0;

    const int levels[] = {8, 14, 16, 18, 20, 24, 32};
    std::printf("\nNesting: n levels built and laid out at %d px, best of up to 5 runs (ms); bar: 32 levels within 10 ms\n", kWidth);
    std::printf("%-17s", "form");
    for (int n : levels)
        std::printf(" %8d", n);
    std::printf("\n");
    for (const Nesting &form : nestings) {
        std::printf("%-17s", form.name);
        double at32 = 0;
        for (int n : levels) {
            int runs = 0;
            const double ms = buildMs(form.make(n), runs, true);
            at32 = ms;
            std::printf(" %8.2f", ms);
            std::fflush(stdout);
        }
        std::printf("%s\n", at32 > 10 ? "   [over the 10 ms bar]" : "");
    }
    return 0;
}
