#include "app/win32/accessible_names.h"

// The service's identifiers are defined here, once.
#include <initguid.h>
#include <oleacc.h>

#include <vector>

#include "app/control_descriptions.h"
#include "platform/wide_text.h"

namespace kw::win32 {
namespace {

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The described controls of `dialog` that need a name of their own, with it.
std::vector<std::pair<HWND, std::wstring>> NamesToGive(HWND dialog) {
    std::vector<std::pair<HWND, std::wstring>> names;
    for (const ControlDescription& d : ControlDescriptions()) {
        const HWND control = ::GetDlgItem(dialog, d.id);
        if (!control) continue;
        const std::wstring name = Widen(d.accessibleName);
        if (name == WindowText(control)) continue;
        names.emplace_back(control, name);
    }
    return names;
}

}  // namespace

AccessibleNames::AccessibleNames(NameFunction name) : m_name(std::move(name)) {
    if (m_name) return;
    // S_FALSE: already started on this thread; either way one start to end.
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_comStarted = SUCCEEDED(started);
    m_name = [this](HWND control, const std::wstring& text) { NameWithService(control, text); };
}

AccessibleNames::~AccessibleNames() {
    if (m_service) m_service->Release();
    if (m_comStarted) ::CoUninitialize();
}

void AccessibleNames::Name(HWND dialog) {
    for (const auto& [control, name] : NamesToGive(dialog)) m_name(control, name);
}

void AccessibleNames::Clear(HWND dialog) {
    for (const auto& entry : NamesToGive(dialog)) m_name(entry.first, std::wstring());
}

void AccessibleNames::NameWithService(HWND control, const std::wstring& name) {
    if (!m_service &&
        FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAccPropServices, reinterpret_cast<void**>(&m_service)))) {
        // No service (an old or partial system): the captions are all there is.
        m_service = nullptr;
        return;
    }
    MSAAPROPID property = PROPID_ACC_NAME;
    if (name.empty()) {
        m_service->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                  &property, 1);
    } else {
        m_service->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                                  name.c_str());
    }
}

}  // namespace kw::win32
