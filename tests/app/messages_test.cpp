/*
 * Checks that the Qt message sink shows one modal warning with the given caption and text and a
 * single OK button. ShowMessage blocks while its box is open. So a watcher polls every 5 ms for
 * the active modal message box, records caption, text, icon, button count and modality, and clicks
 * OK so the call can return.
 */
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/qt/message_box_sink.h"
#include "app_test_support.h"

using namespace kw;
using namespace kw::test;

namespace {

struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool modal = false;
};

// Acknowledges each message box as it comes up, noting what it showed.
class BoxWatcher : public QObject {
  public:
    BoxWatcher() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen.push_back({box->windowTitle(), box->text(), box->icon(),
                            static_cast<int>(box->buttons().size()), box->isModal()});
            // Clicking OK closes the box, which ends ShowMessage's modal wait.
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(5);
    }
    std::vector<BoxSeen> seen;

  private:
    QTimer m_timer;
};

}  // namespace

class MessagesTest : public QObject {
    Q_OBJECT

  private slots:
    void showsAModalWarningWithOneOkButton();
};

void MessagesTest::showsAModalWarningWithOneOkButton() {
    BoxWatcher watcher;
    MessageBoxSink sink(QStringLiteral("Loader2"));
    // Only the first argument is expected as the box text; the second must not appear in it.
    sink.ShowMessage("Invalid baud rate!", "a detail for the command line");
    QCOMPARE(watcher.seen.size(), std::size_t{1});
    const BoxSeen& box = watcher.seen.front();
    QCOMPARE(box.caption, QStringLiteral("Loader2"));
    QCOMPARE(box.text, QStringLiteral("Invalid baud rate!"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, 1);
    QVERIFY(box.modal);
}

KW_APP_TEST_MAIN(MessagesTest)
#include "messages_test.moc"
