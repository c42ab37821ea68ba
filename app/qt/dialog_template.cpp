#include "app/qt/dialog_template.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <algorithm>

#include "app/control_descriptions.h"
#include "app/qt/anim_ctrl.h"
#include "app/qt/dialog_units.h"
#include "app/qt/named_list_accessible.h"
#include "app/qt/port_info_label.h"
#include "app/qt/progress_ctrl.h"

namespace kw {

namespace {

// Size of the dialog's client area, in dialog units.
constexpr int kDialogWidth = 316;
// The template's 69 and a line for the status under the bar, as the Windows
// dialog has it.
constexpr int kDialogHeight = 79;
// A closed drop-down list is as tall as an edit box; the rest of the
// template's height is its list.
constexpr int kClosedComboHeight = 14;
constexpr int kListItemHeight = 8;

template <typename Control>
Control* Place(Control* control, const DialogUnits& du, int x, int y, int width, int height,
               int id) {
    control->setGeometry(du.Rect(x, y, width, height));
    if (id != 0) {
        control->setObjectName(QString::number(id));
        control->setProperty("controlId", id);
    }
    return control;
}

// The smallest readable size a label may shrink to, in points.
constexpr double kMinLabelPointSize = 6.5;

QLabel* Label(QDialog& dialog, const DialogUnits& du, const char* text, int x, int y, int width,
              Qt::Alignment alignment) {
    auto* label = Place(new QLabel(QString::fromLatin1(text), &dialog), du, x, y, width, 8, 0);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // Fonts differ in how wide a text is next to their average character:
    // shrink a label that would be cut rather than move the controls.
    QFont font = label->font();
    while (QFontMetrics(font).horizontalAdvance(label->text()) > label->width() &&
           font.pointSizeF() - 0.5 >= kMinLabelPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    label->setFont(font);
    return label;
}

QComboBox* DropDownList(QDialog& dialog, const DialogUnits& du, int x, int y, int width, int height,
                        int id) {
    auto* combo = Place(new QComboBox(&dialog), du, x, y, width, kClosedComboHeight, id);
    NameListByWhatItIs(*combo);
    combo->setMaxVisibleItems(std::max(1, (height - kClosedComboHeight) / kListItemHeight));
    return combo;
}

QPushButton* Button(QDialog& dialog, const DialogUnits& du, const char* text, int x, int y,
                    int id) {
    return Place(new QPushButton(QString::fromLatin1(text), &dialog), du, x, y,
                 id == IDOK || id == IDCANCEL ? 50 : 15, 14, id);
}

void Describe(QDialog& dialog) {
    for (const ControlDescription& d : ControlDescriptions()) {
        QWidget* control = FindControl(dialog, d.id);
        if (!control) continue;
        control->setAccessibleName(QString::fromUtf8(d.accessibleName));
        control->setToolTip(QString::fromUtf8(d.toolTip));
    }
}

}  // namespace

DialogControls CreateDialog102(QDialog& dialog) {
    const DialogUnits du(dialog.font());
    dialog.setWindowTitle(QStringLiteral("Kestrelwing"));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(du.X(kDialogWidth), du.Y(kDialogHeight));

    DialogControls c{};
    // Created in template order, which Qt also takes as the tab order.
    QLabel* binaryLabel = Label(dialog, du, "Binary File Name:", 5, 8, 56, Qt::AlignLeft);
    c.editBinary = Place(new QLineEdit(&dialog), du, 64, 5, 170, 14, IDC_BINARY);
    binaryLabel->setBuddy(c.editBinary);
    c.browseBinary = Button(dialog, du, "...", 240, 5, IDC_BROWSE_BINARY);
    QLabel* configLabel = Label(dialog, du, "Config File Name:", 5, 25, 56, Qt::AlignLeft);
    c.editConfig = Place(new QLineEdit(&dialog), du, 64, 22, 170, 14, IDC_CONFIG);
    configLabel->setBuddy(c.editConfig);
    c.browseConfig = Button(dialog, du, "...", 240, 22, IDC_BROWSE_CONFIG);
    QLabel* portLabel = Label(dialog, du, "Port:", 5, 41, 56, Qt::AlignRight);
    c.comboPort = DropDownList(dialog, du, 64, 39, 57, 42, IDC_PORT);
    portLabel->setBuddy(c.comboPort);
    QLabel* baudLabel = Label(dialog, du, "Baud Rate:", 137, 41, 37, Qt::AlignLeft);
    c.comboBaud = DropDownList(dialog, du, 177, 39, 57, 102, IDC_BAUD);
    baudLabel->setBuddy(c.comboBaud);
    c.ok = Button(dialog, du, "Download", 262, 5, IDOK);
    c.ok->setDefault(true);
    c.cancel = Button(dialog, du, "Exit", 262, 22, IDCANCEL);
    c.help = Button(dialog, du, "?", 240, 39, IDHELP);
    c.help->setAutoDefault(false);
    c.progress = Place(new CProgressCtrl(&dialog), du, 5, 57, 257, 7, IDC_PROGRESS);
    c.progress->hide();
    c.animate = Place(new CAnimateCtrl(&dialog), du, 278, 44, 20, 20, IDC_ANIMATE);
    c.animate->hide();
    // Not in the tab order: they only tell.
    c.portInfo = CreatePortInfoLabel(dialog, du, *c.progress);
    // A line (8 units) and room for descenders.
    c.status = Place(new QLabel(&dialog), du, 5, 66, 257, 10, IDC_STATUS);
    c.status->setTextFormat(Qt::PlainText);
    c.status->hide();
    // A file dropped on a box goes to the dialog, which sorts it into the
    // right box, rather than into the text as a URL.
    c.editBinary->setAcceptDrops(false);
    c.editConfig->setAcceptDrops(false);
    Describe(dialog);
    return c;
}

QWidget* FindControl(const QWidget& dialog, int id) {
    return dialog.findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace kw
