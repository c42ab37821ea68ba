#pragma once

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kw {

class CAnimateCtrl;
class CProgressCtrl;

// Control numbers of dialog 102.
enum ControlId : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDC_BINARY = 1000,
    IDC_PORT = 1001,
    IDC_BROWSE_BINARY = 1002,
    IDC_CONFIG = 1003,
    IDC_BROWSE_CONFIG = 1004,
    IDC_ANIMATE = 1005,
    IDC_BAUD = 1006,
    IDC_PROGRESS = 1007,
};

struct DialogControls {
    QLineEdit* editBinary;
    QPushButton* browseBinary;
    QLineEdit* editConfig;
    QPushButton* browseConfig;
    QComboBox* comboPort;
    QComboBox* comboBaud;
    QPushButton* ok;
    QPushButton* cancel;
    CProgressCtrl* progress;
    CAnimateCtrl* animate;
};

// Builds dialog 102 on `dialog`: its controls in tab order, laid out in the
// dialog font's units, each named by its number (objectName "1000", ...).
DialogControls CreateDialog102(QDialog& dialog);

// The control with number `id` inside `dialog`, or nullptr.
QWidget* FindControl(const QWidget& dialog, int id);

}  // namespace kw
