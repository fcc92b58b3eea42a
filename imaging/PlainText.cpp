/*
 * Keeps every character that is not a control character, turning control whitespace into spaces,
 * then trims and cuts to the limit.
 */
#include "imaging/PlainText.h"

QString plain_text(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control) kept.append(c);
        else if (c.isSpace()) kept.append(QLatin1Char(' '));
    }
    kept = kept.trimmed();
    if (kept.size() <= PLAIN_TEXT_LIMIT) return kept;
    // Cutting before a high surrogate in the last kept unit keeps its pair whole.
    const int end = kept.at(PLAIN_TEXT_LIMIT - 1).isHighSurrogate() ? PLAIN_TEXT_LIMIT - 1 : PLAIN_TEXT_LIMIT;
    return kept.left(end).trimmed();
}
