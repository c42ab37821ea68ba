#pragma once

namespace kw {

// The front end's way into its UI thread. A download runs on a worker thread;
// whatever it needs from the widgets (a message box, a progress step) waits in
// the dialog logic's queue until the UI thread serves it.
class UiThread {
  public:
    virtual ~UiThread() = default;
    // Called from any thread: makes the UI thread call CLoaderDlg::RunUiWork()
    // soon, from its event loop (Qt: a queued invocation; Win32: PostMessage to
    // the dialog). Extra wake-ups are harmless; one that arrives after the
    // dialog has gone must be dropped.
    virtual void Wake() = 0;
};

}  // namespace kw
