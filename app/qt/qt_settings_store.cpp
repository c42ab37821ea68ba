#include "app/qt/qt_settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <memory>

namespace kw {

namespace {

// Whether `bytes` can be a settings file: UTF-8 text made of section headers,
// key=value lines, comments and continuations. The INI reader accepts almost
// anything and would rewrite it, dropping what it did not understand.
bool LooksLikeSettingsText(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    }
    bool continued = false;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        const bool fits = continued || line.isEmpty() || line.startsWith(';') ||
                          line.startsWith('#') || line.contains('=') ||
                          (line.startsWith('[') && line.endsWith(']'));
        if (!fits) return false;
        continued = line.endsWith('\\');
    }
    return true;
}

bool FileLooksUsable(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return true;
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return false;
    return LooksLikeSettingsText(file.readAll());
}

// Opened afresh for every access so that another copy of the program writing
// in between is seen, and a failure affects one access only.
std::unique_ptr<QSettings> OpenStore(const QString& organisation, const QString& application) {
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                organisation, application);
    // Only the per-user file counts: no system-wide or organisation-wide values.
    settings->setFallbacksEnabled(false);
    // A file that cannot be read or parsed is not ours to rewrite: its content
    // would be lost. The program then runs as on a first run.
    if (settings->status() != QSettings::NoError || !FileLooksUsable(settings->fileName())) {
        return nullptr;
    }
    return settings;
}

QString Key(const std::string& section, const std::string& name) {
    return QString::fromStdString(section + '/' + name);
}

}  // namespace

QtSettingsStore::QtSettingsStore(QString organisation, QString application)
    : m_organisation(std::move(organisation)), m_application(std::move(application)) {}

std::string QtSettingsStore::ReadString(const std::string& section, const std::string& name) {
    auto settings = OpenStore(m_organisation, m_application);
    if (!settings) return {};
    const QVariant value = settings->value(Key(section, name));
    // A hand-edited value holding a comma comes back as a list; take it whole.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',').toStdString();
    return value.toString().toStdString();
}

void QtSettingsStore::WriteString(const std::string& section, const std::string& name,
                                  const std::string& value) {
    auto settings = OpenStore(m_organisation, m_application);
    if (!settings) return;
    settings->setValue(Key(section, name), QString::fromStdString(value));
    // QSettings replaces the file through a temporary one (atomic sync), so a
    // failed write leaves the old file whole.
    settings->sync();
}

std::map<std::string, std::string> QtSettingsStore::ReadSection(const std::string& section) {
    std::map<std::string, std::string> entries;
    auto settings = OpenStore(m_organisation, m_application);
    if (!settings) return entries;
    settings->beginGroup(QString::fromStdString(section));
    for (const QString& key : settings->childKeys()) {
        entries[key.toStdString()] = settings->value(key).toString().toStdString();
    }
    return entries;
}

QString QtSettingsStore::FileName() const {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_organisation,
                       m_application);
    return settings.fileName();
}

}  // namespace kw
