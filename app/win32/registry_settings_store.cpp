/*
 * Keeps string settings per user under one key path built from the application name, with one
 * subkey per section. Each call goes through OpenSection, which creates any missing keys, and
 * closes the handle before returning. A section that cannot be opened reads as empty and ignores
 * writes. Values of other types read as empty and are left out of a section's map.
 */
#include "app/win32/registry_settings_store.h"

#include "platform/wide_text.h"

namespace kw::win32 {
namespace {

// A string value's data without its terminating NULs; empty for other types.
std::string StringData(DWORD type, std::wstring data) {
    // Registry strings may be stored with one NUL, several or none, so trailing NULs are trimmed:
    // a value stored as a, b, NUL, NUL gives "ab".
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return Narrow(data);
}

// Sizes in bytes, as the registry counts them.
DWORD ByteSize(const std::wstring& text) {
    // Includes the terminating NUL: a 3-character text is (3 + 1) x 2 = 8 bytes.
    return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
}

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(const std::string& applicationName)
    : m_applicationKey(L"Software\\" + Widen(kRegistryKey) + L"\\" + Widen(applicationName)) {}

HKEY RegistrySettingsStore::OpenSection(const std::string& section) const {
    const std::wstring path = m_applicationKey + L"\\" + Widen(section);
    HKEY key = nullptr;
    // Opens the key or creates the missing path; the caller owns the returned handle and must
    // close it.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

std::string RegistrySettingsStore::ReadString(const std::string& section, const std::string& name) {
    const HKEY key = OpenSection(section);
    if (!key) return {};
    const std::wstring valueName = Widen(name);
    DWORD type = 0;
    DWORD bytes = 0;
    std::string value;
    // Asks for the size first, then reads that many bytes.
    if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &bytes) ==
        ERROR_SUCCESS) {
        // Whole characters plus one, so an odd byte count still fits: 5 bytes gives 3 characters,
        // room for 6.
        std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
        if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(data.data()), &bytes) == ERROR_SUCCESS) {
            data.resize(bytes / sizeof(wchar_t));
            value = StringData(type, data);
        }
    }
    ::RegCloseKey(key);
    return value;
}

void RegistrySettingsStore::WriteString(const std::string& section, const std::string& name,
                                        const std::string& value) {
    const HKEY key = OpenSection(section);
    if (!key) return;
    const std::wstring data = Widen(value);
    ::RegSetValueExW(key, Widen(name).c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()), ByteSize(data));
    ::RegCloseKey(key);
}

std::map<std::string, std::string> RegistrySettingsStore::ReadSection(const std::string& section) {
    std::map<std::string, std::string> values;
    const HKEY key = OpenSection(section);
    if (!key) return values;
    // Sized from the key's longest value name, in characters without its NUL, and its longest
    // data, in bytes, so one pair of buffers per index fits any value.
    DWORD nameRoom = 0;
    DWORD dataRoom = 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &nameRoom, &dataRoom, nullptr, nullptr);
    // Enumeration stops at the first index that fails, which is normally the one past the last
    // value.
    for (DWORD index = 0;; ++index) {
        std::wstring name(nameRoom + 1, L'\0');
        std::wstring data(dataRoom / sizeof(wchar_t) + 1, L'\0');
        DWORD nameLength = nameRoom + 1;
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS)
            break;
        name.resize(nameLength);
        data.resize(bytes / sizeof(wchar_t));
        if (type == REG_SZ || type == REG_EXPAND_SZ) values[Narrow(name)] = StringData(type, data);
    }
    ::RegCloseKey(key);
    return values;
}

}  // namespace kw::win32
