#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QSpinBox;

// Picks the format to convert to and, for JPEG and WEBP, the quality.
// Starts on `current_format` (the image's source format) when it is one of
// the formats offered.
class ConvertDialog : public QDialog {
    Q_OBJECT

public:
    explicit ConvertDialog(const QString& current_format = QStringLiteral("PNG"), QWidget* parent = nullptr);

    QString get_format() const;
    int get_quality() const;
    void apply_dark_theme();

    QComboBox* format_combo = nullptr;
    QGroupBox* quality_group = nullptr;
    QSpinBox* quality_spin = nullptr;

public Q_SLOTS:
    // The quality settings are shown for the lossy formats only.
    void update_quality_visibility(const QString& format_name);
};
