#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// One row of the public conformance corpus's index (INDEX.tsv beside the
// checkout), reference files left out.
struct CorpusEntry {
    QString path;            // relative to the corpus folder
    QString format;          // from the file's magic bytes
    QStringList properties;  // "INFO 127x64 8-bpp RLE8", word by word
    QString expect;          // "ok", "fail" or "any"
};

// Every image row of the index under `root`; none when it is absent.
inline QList<CorpusEntry> corpus_entries(const QString& root) {
    QFile index(root + QStringLiteral("/INDEX.tsv"));
    QList<CorpusEntry> entries;
    if (!index.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
    index.readLine();  // header
    while (!index.atEnd()) {
        const QStringList fields = QString::fromUtf8(index.readLine()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() < 6 || fields[5] == QLatin1String("meta")) continue;
        entries.append({fields[0], fields[3], fields[4].split(QLatin1Char(' ')), fields[5]});
    }
    return entries;
}
