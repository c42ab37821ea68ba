#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dialog_window.h"
#include "serial/comm_port.h"
#include "serial/device_identity.h"
#include "serial/device_stamp.h"
#include "serial/port_map.h"

namespace kw {

// The dialog's port list (IDC_PORT) and the line beside it (IDC_PORT_INFO):
// which of COM1 to COM9 have a free device, who each device is, the user's
// port while its device is away, and the adapters that come and go. It
// reaches the controls through DialogWindow, on the UI thread only; opening
// and closing the port for keeps is the dialog's.
class PortList {
  public:
    // How often the front end calls CLoaderDlg::OnDevicePoll: an adapter
    // plugged in shows up about this soon.
    static constexpr std::chrono::milliseconds kPollInterval{2000};

    // What a poll changed that the dialog must act on.
    struct PollResult {
        bool heldGone = false;       // the held port is listed no more: its device went away
        bool firstSelected = false;  // a port came and was selected for a user who had none
    };

    // Both must outlive the list.
    PortList(DialogWindow& window, CommPortOpener& opener);
    PortList(const PortList&) = delete;
    PortList& operator=(const PortList&) = delete;

    // Where the system's devices are looked for (tests: a tree of their own).
    void SetDeviceRoots(const DeviceRoots& roots) { m_roots = roots; }
    // The devices of the COM names as last listed.
    const PortMap& Map() const { return m_map; }
    // How many ports the list shows.
    int Count();

    // At start, with no port held: lists the ports whose device is free, the
    // settings' "Ports" (`entries`) naming devices beside the system's own.
    void Start(std::map<std::string, std::string> entries);
    // At start: selects `saved` when it is listed (in any letter case), else
    // the first port. The selected port, or `saved` when none is listed, is
    // the user's port until they choose another.
    void SelectSaved(const std::string& saved);
    // The user chose in the list: the selected port is theirs from now on.
    void TakeChoice();

    // Every kPollInterval while no download runs. When adapters came or went,
    // or a port was left off as held or absent: lists the ports again,
    // probing only the new and the unlisted ones and never `held` (the port
    // the dialog holds open, empty when none: its open would fail);
    // selects the user's port when it is listed, nothing when it went away
    // (so that a Download never reaches another adapter unasked), and the
    // first port when the user has none yet; and shows it.
    PollResult Poll(const std::string& held);
    // The same without waiting for a change: after an open found the path
    // leading elsewhere.
    PollResult ListAgain(const std::string& held);

    // Who `name` was when it was listed, or when the user last had it (their
    // port, kept while it is away or replaced); not present when unknown.
    DeviceStamp Remembered(const std::string& name) const;
    // Why the selected port is not ready and what to do: gone, replaced, in
    // use (by whom where `failure` tells), or no port at all (a saved port
    // never seen is not "gone"); empty when nothing is known.
    std::string WhyNotReady(const OpenFailure& failure) const;

    // The label and the tooltips: which device the selected port is, that the
    // user's port went away, or that no port is listed and what to do.
    void ShowInfo();

  private:
    // A listed COM name: the device it stood for when probed, and who that is.
    struct ListedPort {
        std::string device;
        DeviceIdentity identity;
        DeviceStamp stamp;
    };

    // False when `held` is not listed any more.
    bool List(const std::string& held);
    // True when the first port was taken for a user who had none.
    bool SelectWanted();
    // What a poll compares: the hotplug state and who each mapped device is
    // now, so that one that vanished, came back or was replaced is seen.
    std::vector<std::string> PollState() const;
    void RememberSelected();

    DialogWindow& m_window;
    CommPortOpener& m_opener;
    PortMap m_map;
    DeviceRoots m_roots;
    std::map<std::string, std::string> m_entries;  // the settings' "Ports", read once
    std::vector<std::string> m_hotplugState;
    std::map<std::string, ListedPort> m_listed;
    // Ports left off the list because another program holds them: why, by whom.
    std::map<std::string, OpenFailure> m_inUse;
    // Ports left off the list because their device was not there to open.
    std::set<std::string> m_absent;
    std::string m_wanted;  // the user's port, kept while its device is away
    DeviceStamp m_wantedStamp;    // who the user's port was when they had it
    bool m_wantedReplaced = false;  // its name now leads to another device
};

}  // namespace kw
