#pragma once

#include <QChar>
#include <QString>

// A menu's or an entry's text as the user reads it: the "&" that marks its
// mnemonic dropped, an "&&" shown as the one "&" it stands for.
inline QString shown_text(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text.at(i);
    }
    return shown;
}

// The letter a text underlines for Alt (lower case), or a null QChar when
// it marks none.
inline QChar mnemonic_of(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) continue;
        if (text.at(i + 1) != QLatin1Char('&')) return text.at(i + 1).toLower();
        ++i;
    }
    return QChar();
}
