/*
 * Maps logical COM names to device paths, either wholly from the semicolon-separated environment
 * value or from the settings entries topped up with the serial devices found on the system. When
 * the variable is absent, Build canonicalises the settings paths, skips listed devices that
 * resolve to one of them, and gives the rest in order to the lowest unset names COM1 to COM9,
 * keeping any leftovers as unnamed. Every name check goes through ComNameUpTo: mapped names may
 * reach COM256, settings keys only COM9. m_named is filled before any device is added, and IsNamed
 * consults only that list.
 */
#include "serial/port_map.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kw {
namespace {

std::string Trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// "COM1=/dev/pts/3;COM2=/dev/ttyUSB0". An entry that is not a COM name with
// a path, and one whose name a later entry gives again, goes to `ignored`.
std::map<std::string, std::string> ParseVariable(const std::string& value,
                                                 std::vector<std::string>& ignored) {
    std::map<std::string, std::string> entries;
    std::map<std::string, std::string> items;  // COM name -> its entry as written
    std::size_t start = 0;
    // The `<=` lets the last item, the one after the final ';' or a value with no ';' at all, be
    // read; a value ending in ';' costs one more pass that yields an empty item and is skipped.
    while (start <= value.size()) {
        std::size_t end = value.find(';', start);
        if (end == std::string::npos) end = value.size();
        const std::string item = Trim(value.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        const auto eq = item.find('=');
        // An item with no '=' gets an empty name and so ends up in `ignored`.
        const std::string name = eq == std::string::npos
                                     ? std::string()
                                     : PortMap::MappedComName(Trim(item.substr(0, eq)));
        const std::string path =
            eq == std::string::npos ? std::string() : Trim(item.substr(eq + 1));
        if (name.empty() || path.empty()) {
            ignored.push_back(item);
            continue;
        }
        // A repeated name puts the earlier item as written into `ignored` while the later path
        // replaces it: "COM1=/a;COM1=/b" maps COM1 to /b and ignores "COM1=/a".
        if (const auto earlier = items.find(name); earlier != items.end())
            ignored.push_back(earlier->second);
        entries[name] = path;
        items[name] = item;
    }
    return entries;
}

// "COMn" in any letter case, n from 1 to `highest` without a leading zero,
// upper-cased; "" for anything else.
std::string ComNameUpTo(const std::string& name, unsigned highest) {
    // Four to six characters is "COM" plus one to three digits; the check on upper[3] then rejects
    // "COM0" and any leading zero such as "COM01".
    if (name.size() < 4 || name.size() > 6) return std::string();
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.compare(0, 3, "COM") != 0 || upper[3] == '0') return std::string();
    unsigned number = 0;
    for (std::size_t i = 3; i < upper.size(); ++i) {
        if (upper[i] < '0' || upper[i] > '9') return std::string();
        number = number * 10 + static_cast<unsigned>(upper[i] - '0');
    }
    // For example "com12" gives "COM12" when `highest` is 256, but "" when it is 9.
    return number >= 1 && number <= highest ? upper : std::string();
}

unsigned ComNumber(const std::string& comName) {
    // Reads the digits after "COM"; callers pass only names that ComNameUpTo has already accepted.
    return static_cast<unsigned>(std::strtoul(comName.c_str() + 3, nullptr, 10));
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(path, ec);
    // A path that cannot be resolved, such as a missing node or a dangling link, comes back as
    // given, so it then compares only textually.
    return ec ? path : canonical.string();
}

}  // namespace

std::string PortMap::ComName(const std::string& name) { return ComNameUpTo(name, 9); }

std::string PortMap::MappedComName(const std::string& name) { return ComNameUpTo(name, 256); }

PortMap PortMap::FromEnvironment(const std::map<std::string, std::string>& settingsEntries,
                                 const DeviceRoots& roots) {
    const char* value = std::getenv(kEnvironmentVariable);
    return Build(value ? std::optional<std::string>(value) : std::nullopt, settingsEntries, roots);
}

PortMap PortMap::Build(const std::optional<std::string>& variable,
                       const std::map<std::string, std::string>& settingsEntries,
                       const DeviceRoots& roots) {
    PortMap map;
    // A set variable, even an empty one, is the whole map: no devices are added and m_unnamed
    // stays empty.
    if (variable) {  // the whole map, even when empty
        map.m_entries = ParseVariable(*variable, map.m_ignored);
        map.m_named = map.Names();
        map.m_fromVariable = true;
        return map;
    }
    for (const auto& [key, value] : settingsEntries) {
        // Settings keys accept only COM1 to COM9, unlike the variable's entries.
        const std::string name = ComName(Trim(key));
        const std::string path = Trim(value);
        if (!name.empty() && !path.empty()) map.m_entries[name] = path;
    }
    map.m_named = map.Names();
    std::vector<std::string> taken;
    // Canonical forms let a by-id link and the ttyUSB node it points to count as one device.
    for (const auto& entry : map.m_entries) taken.push_back(Canonical(entry.second));
    std::vector<std::string> free;
    for (const auto& device : ListSerialDevices(roots)) {
        const std::string canonical = Canonical(device);
        bool named = false;
        for (const auto& t : taken) named = named || t == canonical;
        if (!named) free.push_back(device);
    }
    std::size_t next = 0;
    // With settings COM2=/dev/ttyS0 and free devices ttyUSB0, ttyUSB1 and ttyUSB2, the result is
    // COM1=ttyUSB0, COM3=ttyUSB1 and COM4=ttyUSB2; devices left over once COM9 is passed become
    // unnamed.
    for (char digit = '1'; digit <= '9' && next < free.size(); ++digit) {
        const std::string name = std::string("COM") + digit;
        if (map.m_entries.count(name) == 0) map.m_entries[name] = free[next++];
    }
    map.m_unnamed.assign(free.begin() + static_cast<std::ptrdiff_t>(next), free.end());
    return map;
}

std::vector<std::string> PortMap::HotplugState(const DeviceRoots& roots) {
    // While the variable is set, only its value is compared, so devices plugged in or removed then
    // go unnoticed.
    if (const char* value = std::getenv(kEnvironmentVariable))
        return {std::string(kEnvironmentVariable) + '=' + value};
    return ListPluggableDevices(roots);
}

PortMap PortMap::Explicit(std::map<std::string, std::string> entries) {
    PortMap map;
    for (auto& [key, value] : entries) {
        const std::string name = MappedComName(key);
        // Keys are checked up to COM256 and empty paths are dropped; keys that fail the check are
        // dropped too.
        if (!name.empty() && !value.empty()) map.m_entries[name] = std::move(value);
    }
    map.m_named = map.Names();
    return map;
}

std::string PortMap::Resolve(const std::string& name) const {
    // Any slash or backslash marks a path, which is returned unchecked even if nothing exists
    // there.
    if (name.find_first_of("/\\") != std::string::npos) return name;
    const std::string com = MappedComName(name);
    if (com.empty()) return std::string();
    const auto it = m_entries.find(com);
    return it == m_entries.end() ? std::string() : it->second;
}

bool PortMap::IsNamed(const std::string& name) const {
    const std::string com = MappedComName(name);
    // A name that is not a COM name turns into "", which never appears in m_named, so the answer
    // is false.
    return std::find(m_named.begin(), m_named.end(), com) != m_named.end();
}

std::vector<std::string> PortMap::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : m_entries) names.push_back(entry.first);
    // COM2 before COM10.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return ComNumber(a) < ComNumber(b);
    });
    return names;
}

bool ProbePort(CommPortOpener& opener, const std::string& device, OpenFailure& failure) {
    return opener.Probe(device, failure);
}

}  // namespace kw
