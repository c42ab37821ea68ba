#include "app/port_list.h"

#include "app/combo_box_rules.h"
#include "app/port_info.h"
#include "app/resource_ids.h"
#include "serial/open_failure.h"

namespace kw {

namespace {

constexpr int kPortCount = 9;  // COM1 to COM9

}  // namespace

PortList::PortList(DialogWindow& window, CommPortOpener& opener)
    : m_window(window), m_opener(opener) {}

int PortList::Count() { return m_window.EntryCount(IDC_PORT); }

void PortList::Start(std::map<std::string, std::string> entries) {
    m_entries = std::move(entries);
    List("");
    m_hotplugState = PollState();
}

void PortList::SelectSaved(const std::string& saved) {
    kw::SelectSaved(m_window, IDC_PORT, saved, "");
    // With no port listed yet, the saved one is taken when it comes.
    m_wanted = SelectedEntry(m_window, IDC_PORT);
    if (m_wanted.empty()) m_wanted = saved;
    RememberSelected();
}

void PortList::TakeChoice() {
    const std::string selected = SelectedEntry(m_window, IDC_PORT);
    if (!selected.empty()) m_wanted = selected;
    RememberSelected();
}

void PortList::RememberSelected() {
    const auto it = m_listed.find(SelectedEntry(m_window, IDC_PORT));
    if (it == m_listed.end()) return;
    m_wantedStamp = it->second.stamp;
    m_wantedReplaced = false;
}

std::vector<std::string> PortList::PollState() const {
    std::vector<std::string> state = PortMap::HotplugState(m_roots);
    for (const auto& [name, device] : m_map.Entries()) {
        const DeviceStamp now = StampDevice(device, m_roots);
        state.push_back(name + '=' + (now.present ? now.node + '\n' + now.usb : "gone"));
    }
    return state;
}

PortList::PollResult PortList::Poll(const std::string& held) {
    // A port held by another program frees no node when that program ends,
    // and an absent one may open without a node coming: both are probed again.
    if (PollState() == m_hotplugState && m_inUse.empty() && m_absent.empty()) return PollResult{};
    return ListAgain(held);
}

PortList::PollResult PortList::ListAgain(const std::string& held) {
    PollResult result;
    result.heldGone = !List(held);
    result.firstSelected = SelectWanted();
    m_hotplugState = PollState();
    ShowInfo();
    return result;
}

DeviceStamp PortList::Remembered(const std::string& name) const {
    if (name == m_wanted && m_wantedStamp.present) return m_wantedStamp;
    const auto it = m_listed.find(name);
    return it == m_listed.end() ? DeviceStamp{} : it->second.stamp;
}

std::string PortList::WhyNotReady(const OpenFailure& failure) const {
    const std::string selected = SelectedEntry(m_window, IDC_PORT);
    const std::string port = selected.empty() ? m_wanted : selected;
    if (const auto held = m_inUse.find(port.empty() ? std::string() : port); held != m_inUse.end())
        return HeldPortAdvice(port, held->second);
    if ((port.empty() || (m_listed.empty() && !m_wantedStamp.present)) && !m_inUse.empty())
        return HeldPortAdvice(m_inUse.begin()->first, m_inUse.begin()->second);
    if (selected.empty() && m_listed.empty() && !m_wantedStamp.present) return NoPortAdvice();
    if (port.empty()) return std::string();
    if (failure.replaced || (selected.empty() && m_wantedReplaced)) return ReplacedPortAdvice(port);
    if (selected.empty()) return GonePortAdvice(port);
    if (ClassifyOpenFailure(failure) == OpenCause::kHeld) return HeldPortAdvice(port, failure);
    if (ClassifyOpenFailure(failure) == OpenCause::kAbsent) return GonePortAdvice(port);
    return std::string();
}

// Probes only what is new: a name listed before for the same device keeps its
// entry (a probe opens the port, which may reset the device behind it), and
// the held port is never probed (its open would fail and drop it).
bool PortList::List(const std::string& held) {
    m_map = PortMap::FromEnvironment(m_entries, m_roots);
    bool heldStays = false;
    std::map<std::string, ListedPort> listed;
    m_inUse.clear();
    m_absent.clear();
    for (int n = 1; n <= kPortCount; ++n) {
        const std::string name = "COM" + std::to_string(n);
        const std::string device = m_map.Resolve(name);
        if (device.empty()) continue;
        const auto before = m_listed.find(name);
        const DeviceStamp stamp = StampDevice(device, m_roots);
        if (before != m_listed.end() && before->second.device == device &&
            CompareStamps(before->second.stamp, stamp) == DeviceCheck::kSame) {
            listed.emplace(name, before->second);
            heldStays = heldStays || name == held;
            continue;
        }
        // A node that vanished is not probed: a held one's open would fail anyway.
        if (before != m_listed.end() && before->second.device == device &&
            CompareStamps(before->second.stamp, stamp) == DeviceCheck::kGone)
            continue;
        OpenFailure failure;
        // A held or missing port stays off the list, without a message; who
        // holds one is told when no port is left.
        if (ProbePort(m_opener, device, failure))
            listed.emplace(name, ListedPort{device, IdentifyDevice(device, m_roots), stamp});
        else if (ClassifyOpenFailure(failure) == OpenCause::kHeld)
            m_inUse.emplace(name, failure);
        else if (ClassifyOpenFailure(failure) == OpenCause::kAbsent)
            m_absent.insert(name);
    }
    m_listed = std::move(listed);

    std::vector<std::string> shown;
    for (int i = 0; i < m_window.EntryCount(IDC_PORT); ++i)
        shown.push_back(m_window.EntryText(IDC_PORT, i));
    std::vector<std::string> names;
    for (const auto& entry : m_listed) names.push_back(entry.first);
    if (names != shown) {
        m_window.ClearEntries(IDC_PORT);
        for (const std::string& name : names) m_window.AddEntry(IDC_PORT, name);
    }
    return held.empty() || heldStays;
}

// The user's port when it is listed; nothing when it went away, so that a
// Download never reaches another adapter unasked; the first port when the
// user has none yet (as at start).
bool PortList::SelectWanted() {
    if (m_wanted.empty()) {
        m_window.Select(IDC_PORT, 0);
        m_wanted = SelectedEntry(m_window, IDC_PORT);
        RememberSelected();
        return !m_wanted.empty();
    }
    // A name that came back for another device is not the user's port: they
    // pick it again if they want it.
    const auto it = m_listed.find(m_wanted);
    m_wantedReplaced = it != m_listed.end() &&
                       CompareStamps(m_wantedStamp, it->second.stamp) == DeviceCheck::kReplaced;
    m_window.Select(IDC_PORT,
                    m_wantedReplaced ? -1 : FindEntryExact(m_window, IDC_PORT, m_wanted));
    return false;
}

void PortList::ShowInfo() {
    const std::string selected = SelectedEntry(m_window, IDC_PORT);
    PortInfo info;
    if (m_window.EntryCount(IDC_PORT) == 0 && !m_inUse.empty()) {
        const auto& [name, failure] = *m_inUse.begin();
        info = InUsePortInfo(name, failure);
    } else if (m_window.EntryCount(IDC_PORT) == 0) {
        info = NoPortInfo();
    } else if (!selected.empty()) {
        const auto it = m_listed.find(selected);
        DeviceIdentity identity;
        if (it != m_listed.end()) identity = it->second.identity;
        info = SelectedPortInfo(selected, identity);
    } else if (!m_wanted.empty()) {
        info = m_wantedReplaced ? ReplacedPortInfo(m_wanted) : GonePortInfo(m_wanted);
    }
    m_window.SetControlText(IDC_PORT_INFO, info.label);
    m_window.SetToolTip(IDC_PORT, info.toolTip);
    m_window.SetToolTip(IDC_PORT_INFO, info.toolTip);
}

}  // namespace kw
