#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/file_picker.h"

namespace kw {

// Qt's own open-file dialog, owned by the dialog set with SetOwner.
class QtFilePicker : public FilePicker {
  public:
    void SetOwner(QWidget* owner) { m_owner = owner; }
    std::optional<PickedFile> Pick(const PickerRequest& request) override;

  private:
    QPointer<QWidget> m_owner;
};

// The request's extensions as wildcards that match in any letter case
// ("bin" -> "*.[bB][iI][nN]"): the file system is case-sensitive, the user's
// extensions are not.
QStringList AnyCasePatterns(const PickerRequest& request);

}  // namespace kw
