#pragma once

#include <map>
#include <string>

namespace kw {

// Where the remembered values live: key "Kestrelwing", then the application
// name, then a section. The front end picks the medium (an INI file, the
// registry).
inline constexpr const char* kRegistryKey = "Kestrelwing";
inline constexpr const char* kDefaultsSection = "Defaults";
inline constexpr const char* kDirectoryValue = "Directory";
inline constexpr const char* kPortValue = "Port";
inline constexpr const char* kBaudRateValue = "Baud Rate";
// Explicit COM name -> device entries for the port map.
inline constexpr const char* kPortsSection = "Ports";

// The per-user store of the dialog's remembered values, strings in UTF-8. A
// value that cannot be read reads as empty; a write that fails is dropped
// without a message.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual std::string ReadString(const std::string& section, const std::string& name) = 0;
    virtual void WriteString(const std::string& section, const std::string& name,
                             const std::string& value) = 0;
    // Every value of a section (the port map's "Ports" entries).
    virtual std::map<std::string, std::string> ReadSection(const std::string& section) = 0;
};

}  // namespace kw
