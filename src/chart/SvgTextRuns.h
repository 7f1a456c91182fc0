#pragma once

// Qt's SVG writer places a line of text as one element per script run ("电压", " (", "V)"),
// each at the position Qt's own font metrics gave it, in a family only Qt resolves. Another
// renderer measures with its own fonts, and the pieces overlap. This joins the pieces of each
// line into one element, which every renderer lays out whole, and names font families that
// exist on the systems we ship to, the first of them covering Chinese and Latin alike.

#include <QByteArray>

namespace pelmora {

inline constexpr char kSvgFontFamilies[] = "Noto Sans CJK SC, DejaVu Sans, sans-serif";

// The document with adjacent text elements of the same look and baseline joined, the first
// one's position kept, and every font-family given as kSvgFontFamilies.
QByteArray JoinSvgTextRuns(const QByteArray& svg);

}  // namespace pelmora
