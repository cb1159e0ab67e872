#include "answers/TableSkeleton.h"

#include "answers/MarkdownLines.h"

#include <cstring>

namespace TableSkeleton {

namespace {

bool isBlank(char c) { return MarkdownLines::isBlank(char16_t(c)); }

// Where a line's content starts after its container marks: indentation, quote marks and, when
// asked, one list marker with a blank after it.
qsizetype contentStart(const char *p, qsizetype n, bool listMarker)
{
    qsizetype i = 0;
    while (true) {
        while (i < n && isBlank(p[i]))
            ++i;
        if (i < n && p[i] == '>') {
            ++i;
            continue;
        }
        break;
    }
    if (listMarker && i < n) {
        const MarkdownLines::ListMarker marker = MarkdownLines::listMarkerAt(QByteArrayView(p, n), i);
        if (marker && i + marker.width < n) {
            i += marker.width;
            while (i < n && isBlank(p[i]))
                ++i;
        }
    }
    return i;
}

int rowCells(const char *p, qsizetype n) { return MarkdownLines::rowCells(QByteArrayView(p, n)); }
int delimiterCells(const char *p, qsizetype n) { return MarkdownLines::delimiterCells(QByteArrayView(p, n)); }

}

Lines lines(const QByteArray &text)
{
    Lines lines;
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        lines.push_back({start, end});
        start = end + 1;
    }
    return lines;
}

std::vector<DelimiterRow> delimiterRows(const QByteArray &text, const Lines &lines)
{
    std::vector<DelimiterRow> out;
    const char *data = text.constData();
    for (size_t i = 1; i < lines.size(); ++i) {
        const char *p = data + lines[i].first;
        const qsizetype n = lines[i].second - lines[i].first;
        const qsizetype c = contentStart(p, n, false);
        // A dash and a blank open a list item, which the parser reads before any table row ("- |"
        // ends a table): such a line is read after its marker.
        const bool listMarker = c + 1 < n && (p[c] == '-' || p[c] == '+' || p[c] == '*') && isBlank(p[c + 1]);
        qsizetype at = c;
        int cells = listMarker ? 0 : delimiterCells(p + c, n - c);
        const bool atContent = cells > 0;
        if (!cells) {
            at = contentStart(p, n, true);
            cells = delimiterCells(p + at, n - at);
        }
        if (!cells)
            continue;
        const char *hp = data + lines[i - 1].first;
        const qsizetype hn = lines[i - 1].second - lines[i - 1].first;
        const qsizetype h = contentStart(hp, hn, false);
        const qsizetype hl = contentStart(hp, hn, true);
        if (h == hn)
            continue;
        DelimiterRow row;
        row.line = i;
        row.cells = cells;
        row.at = lines[i].first + at;
        // A bullet before content opens a list item wherever the line stands (it may interrupt a
        // paragraph): such a line's cells are read after its marker only. A number may be text.
        const bool bullet = hl > h && (hp[h] == '-' || hp[h] == '*' || hp[h] == '+');
        row.fits = rowCells(hp + hl, hn - hl) == cells || (!bullet && rowCells(hp + h, hn - h) == cells);
        if (atContent)
            row.escapeAt = lines[i].first + c;
        out.push_back(row);
    }
    return out;
}

QByteArray skeleton(const QByteArray &text, const Lines &lines, const std::vector<DelimiterRow> &rows)
{
    QByteArray shrunk = text;
    char *data = shrunk.data();
    std::vector<char> keep(lines.size(), 0);
    std::vector<char> header(lines.size(), 0); // the line above a delimiter row that opens a table
    for (const DelimiterRow &row : rows)
        header[row.line - 1] = header[row.line - 1] || row.fits;
    for (const DelimiterRow &row : rows) {
        keep[row.line] = keep[row.line] || !header[row.line];
        if (!row.fits)
            keep[row.line - 1] = 1;
    }
    for (size_t l = 0; l < lines.size(); ++l) {
        if (keep[l])
            continue;
        const auto [from, to] = lines[l];
        if (!std::memchr(data + from, '|', size_t(to - from)))
            continue;
        const qsizetype h = from + contentStart(data + from, to - from, false);
        const qsizetype hl = from + contentStart(data + from, to - from, true);
        for (qsizetype k = h; k < to; ++k) {
            if (data[k] == '\\')
                ++k;
            else if (data[k] == '|' && !(k == h || k == hl))
                data[k] = '^';
        }
    }
    QByteArray out;
    out.reserve(shrunk.size() + qsizetype(rows.size()) * 4);
    qsizetype copied = 0;
    for (const DelimiterRow &row : rows) {
        if (row.fits) {
            out.append(data + copied, row.at - copied);
            out += "|-|";
            copied = lines[row.line].second;
        } else if (row.escapeAt >= 0) {
            out.append(data + copied, row.escapeAt - copied);
            out += '\\';
            copied = row.escapeAt;
        }
    }
    out.append(data + copied, shrunk.size() - copied);
    return out;
}

}
