#pragma once

#include "app/resource_ids.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kw {

class CAnimateCtrl;
class CProgressCtrl;

struct DialogControls {
    QLineEdit* editBinary;
    QPushButton* browseBinary;
    QLineEdit* editConfig;
    QPushButton* browseConfig;
    QComboBox* comboPort;
    QComboBox* comboBaud;
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* help;
    CProgressCtrl* progress;
    CAnimateCtrl* animate;
    QLabel* portInfo;  // IDC_PORT_INFO, under the port list
    QLabel* status;    // IDC_STATUS, under the progress bar
};

// Builds dialog 102 on `dialog`: its controls in tab order, laid out in the
// dialog font's units, each named by its number (objectName "1000", ...),
// with its accessible name and tooltip. A "?" button for the user guide sits
// under the two "..." buttons, last in the tab order.
DialogControls CreateDialog102(QDialog& dialog);

// The control with number `id` inside `dialog`, or nullptr.
QWidget* FindControl(const QWidget& dialog, int id);

}  // namespace kw
