#pragma once

#include <QString>

// Texts from the hub may be of any length and hold any characters; these make them fit
// where they are shown. Every text of the hub's that is shown or logged passes cutText.

// At most `limit` (2 or more) characters, the last of them an ellipsis when the text was longer. A
// character outside the basic plane is kept whole or not at all. Bidirectional embedding,
// override and isolate controls show as the replacement character, so that the text reads
// in the order it was sent; the marks (U+200E, U+200F, U+061C) stay. Of a run of
// combining marks, the first 30 stay.
QString cutText(QString text, qsizetype limit);

// The text as one line: breaks, tabs and other control characters become spaces.
QString oneLine(QString text);
