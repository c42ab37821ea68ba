/*
 * Creates the port info label and keeps it out of the progress bar's way. An event filter on the
 * bar shows the label when the bar hides and hides it when the bar shows. One-line texts are cut
 * to fit.
 */
#include "app/qt/port_info_label.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include "app/qt/dialog_units.h"
#include "app/resource_ids.h"

namespace kw {

namespace {

// Shows the label whenever the bar is hidden, and hides it whenever the bar shows.
class GivesWayTo : public QObject {
  public:
    GivesWayTo(QLabel& label, QWidget& bar) : QObject(&label), m_label(label) {
        bar.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_label.setVisible(event->type() == QEvent::Hide);
        return QObject::eventFilter(watched, event);
    }

  private:
    QLabel& m_label;
};

}  // namespace

QLabel* CreatePortInfoLabel(QDialog& dialog, const DialogUnits& du, QWidget& progressBar) {
    auto* label = new QLabel(&dialog);
    // In dialog units: with an average character width of 6 and a height of 16 pixels, this gives
    // x 8, y 114, width 386 and height 16, with halves rounded away from zero.
    label->setGeometry(du.Rect(5, 57, 257, 8));
    label->setObjectName(QString::number(IDC_PORT_INFO));
    label->setProperty("controlId", IDC_PORT_INFO);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextFormat(Qt::PlainText);
    new GivesWayTo(*label, progressBar);
    return label;
}

void SetOneLineText(QLabel& label, const QString& text) {
    // The text is cut against the label's current width, so its geometry must already be set.
    label.setText(QFontMetrics(label.font()).elidedText(text, Qt::ElideRight, label.width()));
}

}  // namespace kw
