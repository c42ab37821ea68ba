#pragma once

#include <QString>
#include <map>
#include <string>

namespace kw {

// The per-user store of the dialog's remembered values. A value that cannot be
// read reads as empty; a write that fails is dropped without a message.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual QString ReadString(const QString& section, const QString& name) = 0;
    virtual void WriteString(const QString& section, const QString& name, const QString& value) = 0;
    // Every value of a section, for the port map's "Ports" entries.
    virtual std::map<std::string, std::string> ReadSection(const QString& section) = 0;
};

// QSettings under organisation `organisation` and application `application`:
// on Linux $XDG_CONFIG_HOME/<organisation>/<application>.conf.
class QtSettingsStore : public SettingsStore {
  public:
    QtSettingsStore(QString organisation, QString application);

    QString ReadString(const QString& section, const QString& name) override;
    void WriteString(const QString& section, const QString& name, const QString& value) override;
    std::map<std::string, std::string> ReadSection(const QString& section) override;

    // The file behind the store (for the user guide and tests).
    QString FileName() const;

  private:
    QString m_organisation;
    QString m_application;
};

}  // namespace kw
