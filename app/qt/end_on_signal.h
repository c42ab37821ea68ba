#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/signal_scope.h"

namespace kw {

// Turns SIGTERM, SIGHUP, SIGINT and SIGQUIT (a logout, a closed terminal,
// Ctrl-C in the terminal that started us) into a call on the UI thread, so
// that the dialog can end as Exit ends it and put the port back; the signal
// would otherwise kill us with the port at the download's settings, locked
// and exclusive. One instance at a time.
class EndOnSignal : public QObject {
    Q_OBJECT

  public:
    explicit EndOnSignal(std::function<void(int signal)> onSignal);
    ~EndOnSignal() override;  // puts the previous handlers back
    EndOnSignal(const EndOnSignal&) = delete;
    EndOnSignal& operator=(const EndOnSignal&) = delete;

    // The first signal that came; 0 when none did.
    static int Received();

  private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<SignalScope> m_scope;
    bool m_told = false;
};

}  // namespace kw
