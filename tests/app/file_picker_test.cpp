/*
 * Checks that the binary and config picker filters, once passed through AnyCasePatterns, accept
 * their extensions in any letter case and reject near misses. Each pattern is tried as a
 * case-sensitive wildcard, so any tolerance of case has to come from the patterns themselves.
 */
#include <QRegularExpression>

#include "app/qt/qt_file_picker.h"
#include "app_test_support.h"

using namespace kw;
using namespace kw::test;

namespace {

// True as soon as one pattern matches the whole name; an empty pattern list matches nothing.
bool AnyMatches(const QStringList& patterns, const QString& name) {
    for (const QString& pattern : patterns) {
        if (QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch()) {
            return true;
        }
    }
    return false;
}

}  // namespace

class FilePickerTest : public QObject {
    Q_OBJECT

  private slots:
    void filtersMatchExtensionsInAnyCase();
};

void FilePickerTest::filtersMatchExtensionsInAnyCase() {
    const QStringList binary = AnyCasePatterns(BinaryPickerRequest(""));
    for (const char* name : {"game.bin", "GAME.BIN", "x.Rom", "a.b.ItV"}) {
        QVERIFY2(AnyMatches(binary, QString::fromLatin1(name)), name);
    }
    // Near misses: one letter short, one letter extra, the other kind of file, and the bare
    // extension with no dot before it.
    for (const char* name : {"game.bi", "game.binx", "game.cfg", "bin"}) {
        QVERIFY2(!AnyMatches(binary, QString::fromLatin1(name)), name);
    }
    const QStringList config = AnyCasePatterns(ConfigPickerRequest("/roms"));
    QVERIFY(AnyMatches(config, QStringLiteral("GAME.Cfg")));
    QVERIFY(!AnyMatches(config, QStringLiteral("game.bin")));
}

KW_APP_TEST_MAIN(FilePickerTest)
#include "file_picker_test.moc"
