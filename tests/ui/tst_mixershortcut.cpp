/*
 * Tests finding, showing, drawing and starting a sound mixer against real files on disk. Before
 * each row init points PATH and the icon search path at a fresh temporary folder; writeProgram and
 * writeThemeIcon then fill it as the row asks, and the code under test looks there. PATH and the
 * theme settings belong to the whole process, so the files have to be in place before the calls
 * under test, and cleanup puts PATH back afterwards.
 */
#include <QIcon>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "ui/desktop/MixerShortcut.h"

// The mixer button as it depends on what is installed: the programs on PATH
// and the icon theme. Each test builds a private PATH and theme of stand-ins.
class TestMixerShortcut : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void findsTheFirstMixerOnPath_data();
    void findsTheFirstMixerOnPath();
    void showsTheButtonOnlyWithAMixer_data();
    void showsTheButtonOnlyWithAMixer();
    void drawsTheGlyphOverTheButtonFace_data();
    void drawsTheGlyphOverTheButtonFace();
    void startsTheMixerAnewOnEveryClick();

private:
    QString programPath(const QString& name) const { return folder->filePath(name); }
    void writeProgram(const QString& name, const QByteArray& script = "#!/bin/sh\n",
                      bool executable = true) const;
    void writeThemeIcon(const QString& name) const;

    // Replaced for each row; destroying it deletes the directory with the programs, icons and
    // marks in it.
    std::unique_ptr<QTemporaryDir> folder;
    QByteArray savedPath;
};

void TestMixerShortcut::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    savedPath = qgetenv("PATH");
    // PATH holds nothing but this folder, so a mixer installed on the machine running the tests
    // can't be found.
    qputenv("PATH", folder->path().toLocal8Bit());
    QIcon::setThemeSearchPaths({folder->filePath(QStringLiteral("icons"))});
    QIcon::setThemeName(QStringLiteral("standin"));
}

void TestMixerShortcut::cleanup() {
    qputenv("PATH", savedPath);
    folder.reset();
}

void TestMixerShortcut::writeProgram(const QString& name, const QByteArray& script,
                                     bool executable) const {
    QFile file(programPath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    // setPermissions replaces the whole set, so the umask has no say: without ExeOwner the file
    // exists but can't be run. Reading stays allowed because the shell has to read its script.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    QVERIFY(file.setPermissions(permissions));
}

// A theme whose only icon is a red square over the top-left quarter of a
// transparent 16 x 16 picture.
void TestMixerShortcut::writeThemeIcon(const QString& name) const {
    const QDir theme(folder->filePath(QStringLiteral("icons/standin")));
    QVERIFY(theme.mkpath(QStringLiteral("16x16/apps")));
    QFile index(theme.filePath(QStringLiteral("index.theme")));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write(
        "[Icon Theme]\nName=standin\nDirectories=16x16/apps\n\n"
        "[16x16/apps]\nSize=16\nType=Fixed\n");
    index.close();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the image is finished before it is saved.
    // Pixels 0 to 7 each way turn red: (2, 2) is inside the square, (12, 4) outside.
    QPainter(&icon).fillRect(0, 0, 8, 8, Qt::red);
    QVERIFY(icon.save(theme.filePath(QStringLiteral("16x16/apps/%1.png").arg(name))));
    // init named the theme before its folder existed; it is named again now that index and icon
    // are on disk.
    QIcon::setThemeName(QStringLiteral("standin"));
}

void TestMixerShortcut::findsTheFirstMixerOnPath_data() {
    QTest::addColumn<QStringList>("programs");
    QTest::addColumn<QStringList>("unrunnable");
    QTest::addColumn<QString>("found");
    QTest::newRow("none") << QStringList() << QStringList() << QString();
    QTest::newRow("only one") << QStringList{"pwvucontrol"} << QStringList() << "pwvucontrol";
    // The order is FindMixerProgram's own, not that of creation: mate-volume-control is written
    // first here, yet pavucontrol is expected.
    QTest::newRow("first of the list wins")
        << QStringList{"mate-volume-control", "pavucontrol-qt", "pavucontrol"} << QStringList()
        << "pavucontrol";
    QTest::newRow("not executable") << QStringList() << QStringList{"pavucontrol"} << QString();
    QTest::newRow("an unrunnable one is passed over")
        << QStringList{"pavucontrol-qt"} << QStringList{"pavucontrol"} << "pavucontrol-qt";
    QTest::newRow("other programs are no mixers")
        << QStringList{"pulseaudio", "pactl"} << QStringList() << QString();
}

void TestMixerShortcut::findsTheFirstMixerOnPath() {
    QFETCH(QStringList, programs);
    QFETCH(QStringList, unrunnable);
    QFETCH(QString, found);
    for (const QString& name : programs) {
        writeProgram(name);
    }
    for (const QString& name : unrunnable) {
        writeProgram(name, "#!/bin/sh\n", false);
    }
    QCOMPARE(FindMixerProgram(), found.isEmpty() ? QString() : programPath(found));
}

void TestMixerShortcut::showsTheButtonOnlyWithAMixer_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("shown");
    QTest::newRow("empty PATH") << QByteArray() << false;
    QTest::newRow("mixer on PATH") << QByteArray("standin") << true;
}

void TestMixerShortcut::showsTheButtonOnlyWithAMixer() {
    QFETCH(QByteArray, path);
    QFETCH(bool, shown);
    writeProgram(QStringLiteral("pavucontrol"));
    // Rows are built before init makes the folder, so they can't hold its path: "standin" only
    // says that PATH isn't empty, and the real path goes in here. The program exists in both rows,
    // which leaves PATH alone to decide.
    qputenv("PATH", path.isEmpty() ? QByteArray() : folder->path().toLocal8Bit());
    QToolButton button;
    button.setText(QStringLiteral("Windows sound mixer"));
    button.hide();

    ShowMixerButton(button);

    QCOMPARE(!button.isHidden(), shown);
    QCOMPARE(!button.icon().isNull(), shown);
    if (shown) {
        QCOMPARE(button.iconSize(), QSize(16, 16));
        QCOMPARE(button.icon().pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
    }
    QCOMPARE(button.text(), QStringLiteral("Windows sound mixer"));
}

void TestMixerShortcut::drawsTheGlyphOverTheButtonFace_data() {
    QTest::addColumn<QString>("themeIcon");
    QTest::addColumn<QString>("mixer");
    QTest::addColumn<QPoint>("inkAt");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QPoint>("clearAt");
    QTest::newRow("the mixer's icon")
        << "multimedia-volume-control"
        << "pavucontrol" << QPoint(2, 2) << QColor(Qt::red) << QPoint(12, 4);
    QTest::newRow("the theme's loudspeaker")
        << "audio-volume-high"
        << "pwvucontrol" << QPoint(2, 2) << QColor(Qt::red) << QPoint(12, 4);
    // The theme has no icon of a fitting name, so the glyph must be drawn in the palette's
    // ButtonText, black. (0, 0) lies in the theme icon's red square and would not be clear if that
    // icon had been used.
    QTest::newRow("a drawn loudspeaker")
        << "unrelated"
        << "pwvucontrol" << QPoint(2, 8) << QColor(Qt::black) << QPoint(0, 0);
}

// Wherever the icon leaves the glyph uncovered the button's own background
// must show, whatever picture the glyph came from.
void TestMixerShortcut::drawsTheGlyphOverTheButtonFace() {
    QFETCH(QString, themeIcon);
    QFETCH(QString, mixer);
    QFETCH(QPoint, inkAt);
    QFETCH(QColor, ink);
    QFETCH(QPoint, clearAt);
    writeThemeIcon(themeIcon);
    QPalette palette;
    // A distinct, opaque face colour: a glyph that painted its own background would fail the alpha
    // checks below.
    palette.setColor(QPalette::Button, QColor(0x20, 0x40, 0x60));
    palette.setColor(QPalette::ButtonText, Qt::black);

    const QImage glyph =
        MixerGlyph(programPath(mixer), palette).toImage().convertToFormat(QImage::Format_ARGB32);

    QCOMPARE(glyph.size(), QSize(16, 16));
    QCOMPARE(glyph.pixelColor(inkAt), ink);
    QCOMPARE(glyph.pixelColor(clearAt).alpha(), 0);
    QCOMPARE(glyph.pixelColor(15, 15).alpha(), 0);
}

void TestMixerShortcut::startsTheMixerAnewOnEveryClick() {
    // The stand-in runs with an empty PATH, so it uses nothing but its shell.
    writeProgram(QStringLiteral("pavucontrol"), "#!/bin/sh\necho started >> \"${0%/*}/mark\"\n");
    QFile mark(programPath(QStringLiteral("mark")));
    const auto starts = [&mark] {
        if (!mark.open(QIODevice::ReadOnly)) {
            return 0;
        }
        const int count = static_cast<int>(mark.readAll().count('\n'));
        mark.close();
        return count;
    };

    StartMixer();
    // The mixer is a process of its own, so its mark appears some time after the call and has to
    // be polled for. Waiting here also makes sure that the second line can only come from the
    // second call.
    QTRY_COMPARE(starts(), 1);
    StartMixer();
    QTRY_COMPARE(starts(), 2);
}

QTEST_MAIN(TestMixerShortcut)
#include "tst_mixershortcut.moc"
