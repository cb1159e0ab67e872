#pragma once
#include <QStringView>

class QTextDocument;

// Colour emoji come from a font of pictures (PNG images in the font file) that Qt keeps no glyph
// cache for: every shaping of their text decodes each picture again, and a text block throws its
// shaping away after its layout and after each paint, so every paint shapes (and decodes) it
// again. A block that may draw colour emoji keeps its shaping instead: a paint draws what its
// layout shaped, the pictures from the paint engine's own cache of drawn glyphs (kept per text
// colour, four for a font at a size: the answers' styles draw no more at one). Other blocks keep
// nothing, as before: kept shaping costs about four times the memory of the laid-out text.
namespace EmojiShaping {

// From now on, each block of the document that holds text that may draw colour emoji keeps its
// shaping, blocks added or changed later too.
void keep(QTextDocument *document);

// Whether the text holds a character that is drawn from the colour emoji font as a rule: the
// emoji and flags past the Basic Multilingual Plane, the symbols and dingbats that have emoji
// forms, and the selector that asks for an emoji form.
bool mayDrawColour(QStringView text);

}
