#pragma once

class QDialog;
class QLabel;
class QString;
class QWidget;

namespace kw {

class DialogUnits;

// The static text IDC_PORT_INFO under the port list, in the row of the
// progress bar: it gives way to the bar while the bar is shown.
QLabel* CreatePortInfoLabel(QDialog& dialog, const DialogUnits& du, QWidget& progressBar);

// Sets a one-line label's text, cut with "..." where it is wider than the
// label (the port info's tooltip carries all of it).
void SetOneLineText(QLabel& label, const QString& text);

}  // namespace kw
