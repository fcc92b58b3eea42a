#pragma once

#include "document/PrintPlacement.h"

#include <QWidget>

class QLabel;
class QRadioButton;
class QSpinBox;

// The print dialog's "Image" tab: how the picture is laid on the page.
// Built from the picture's size and resolution and the page's printable
// area; says when the chosen size is larger than the page.
class PrintOptionsTab : public QWidget {
    Q_OBJECT

public:
    PrintOptionsTab(QSize pixels, Resolution dpi, QSizeF printable_inches, PrintPlacement initial,
                    QWidget* parent = nullptr);

    PrintPlacement get_placement() const;

private:
    void _update_note();

    QSize _pixels;
    Resolution _dpi;
    QSizeF _printable;
    QRadioButton* _fit = nullptr;
    QRadioButton* _actual = nullptr;
    QRadioButton* _scale = nullptr;
    QSpinBox* _percent = nullptr;
    QLabel* _note = nullptr;
};
