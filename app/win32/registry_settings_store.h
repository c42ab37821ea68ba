#pragma once

#include <windows.h>

#include "app/settings_store.h"

namespace kw::win32 {

// The per-user registry: HKEY_CURRENT_USER\Software\Kestrelwing\<application
// name>\<section>, string values. Each access opens the path afresh, creating
// what is missing (so a first read leaves the empty key path behind).
class RegistrySettingsStore : public SettingsStore {
  public:
    explicit RegistrySettingsStore(const std::string& applicationName);

    std::string ReadString(const std::string& section, const std::string& name) override;
    void WriteString(const std::string& section, const std::string& name,
                     const std::string& value) override;
    std::map<std::string, std::string> ReadSection(const std::string& section) override;

    // Below HKEY_CURRENT_USER, for the user guide and tests.
    const std::wstring& ApplicationKeyPath() const { return m_applicationKey; }

  private:
    HKEY OpenSection(const std::string& section) const;

    std::wstring m_applicationKey;
};

}  // namespace kw::win32
