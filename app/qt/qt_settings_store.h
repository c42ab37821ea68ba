#pragma once

#include <QString>
#include <map>
#include <string>

#include "app/settings_store.h"

namespace kw {

// QSettings under organisation `organisation` and application `application`:
// on Linux $XDG_CONFIG_HOME/<organisation>/<application>.conf.
class QtSettingsStore : public SettingsStore {
  public:
    QtSettingsStore(QString organisation, QString application);

    std::string ReadString(const std::string& section, const std::string& name) override;
    void WriteString(const std::string& section, const std::string& name,
                     const std::string& value) override;
    std::map<std::string, std::string> ReadSection(const std::string& section) override;

    // The file behind the store (for the user guide and tests).
    QString FileName() const;

  private:
    QString m_organisation;
    QString m_application;
};

}  // namespace kw
