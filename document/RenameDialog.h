#pragma once

#include <QDialog>
#include <QString>

#include <utility>

class QLineEdit;

// File ▸ Rename's question: the file's new name, started at its current
// one with the part before the extension selected, so typing replaces the
// name and keeps the type.
class RenameDialog : public QDialog {
    Q_OBJECT

public:
    explicit RenameDialog(const QString& file_name, QWidget* parent = nullptr);

    QString get_name() const;

    // "photo" and ".png" of "photo.png"; a hidden file's leading dot
    // belongs to its name.
    static std::pair<QString, QString> split_extension(const QString& name);

private:
    void apply_dark_theme();

    QLineEdit* name_edit = nullptr;
};
