/*
 * Scans the document once, holding back the latest text element as a run until the next one shows
 * whether it continues it. What lies between runs is copied through as it stands, with the font
 * families already rewritten.
 */
#include "chart/SvgTextRuns.h"

#include <QRegularExpression>
#include <QString>
#include <optional>

namespace pelmora {
namespace {

// One text element as Qt writes it: its attributes on one line, its content after ">".
const QRegularExpression kText(QStringLiteral(R"(<text([^>]*)>([^<]*)</text>)"));
const QRegularExpression kX(QStringLiteral(R"( x="[^"]*")"));
const QRegularExpression kFamily(QStringLiteral(R"(font-family="[^"]*")"));

struct Piece {
    qsizetype start;
    qsizetype end;
    QString attributes;
    QString look;  // the attributes without the position across
    QString content;
};

}  // namespace

QByteArray JoinSvgTextRuns(const QByteArray& svg) {
    QString text = QString::fromUtf8(svg);
    // Done before the scan, so that pieces differing in nothing but their family have the same
    // look and can join.
    text.replace(kFamily, QStringLiteral("font-family=\"%1\"").arg(QLatin1String(kSvgFontFamilies)));
    QString out;
    qsizetype copied = 0;
    std::optional<Piece> run;
    const auto flush = [&] {
        if (!run) return;
        out += QStringLiteral("<text") + run->attributes + QStringLiteral(">") + run->content +
               QStringLiteral("</text>");
        copied = run->end;
        run.reset();
    };
    for (auto it = kText.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString attributes = m.captured(1);
        const Piece piece{m.capturedStart(), m.capturedEnd(), attributes,
                          QString(attributes).remove(kX), m.captured(2)};
        const bool continues = run && run->look == piece.look &&
                               text.mid(run->end, piece.start - run->end).trimmed().isEmpty();
        if (continues) {
            // The first piece's attributes stay, so "电压", " (" and "V)" become "电压 (V)" at the x
            // of "电压".
            run->content += piece.content;
            run->end = piece.end;
            continue;
        }
        // Has to precede the copy: it moves copied past the finished run, whose source elements
        // would otherwise be written out again.
        flush();
        out += text.mid(copied, piece.start - copied);
        run = piece;
    }
    flush();
    out += text.mid(copied);
    return out.toUtf8();
}

}  // namespace pelmora
