// The team server as an operator installs it: `cmake --install` of this build puts the program and
// its systemd unit under the prefix, and systemd finds nothing to say about the unit.

#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QByteArray output; // standard output and standard error
};

ProgramRun runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ProgramRun run;
    if (process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.output = process.readAll();
    return run;
}

TEST(ServiceUnitTest, InstallPutsTheProgramAndAUnitSystemdFindsNothingToSayAbout)
{
    const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
    if (analyze.isEmpty()) {
        GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd): the unit is not checked";
    }
    const QString cmake = QStandardPaths::findExecutable(u"cmake"_s);
    const QString buildFolder = QDir(testing_support::binDir() + u"/.."_s).absolutePath();
    if (cmake.isEmpty() || !QFileInfo::exists(buildFolder + u"/CMakeCache.txt"_s)) {
        GTEST_SKIP() << "no cmake, or this test program is not in a CMake build folder: nothing to install";
    }
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const ProgramRun install =
        runProgram(cmake, {u"--install"_s, buildFolder, u"--prefix"_s, prefix.path(), u"--component"_s, u"server"_s});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    // The program runs from where it went (without its configuration it says how to start it).
    const QString program = prefix.filePath(u"bin/gridwright-server"_s);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << install.output.toStdString();
    const ProgramRun usage = runProgram(program, {});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.output.startsWith("gridwright-server: usage: gridwright-server --config")) << usage.output.toStdString();

    const QString unitPath = prefix.filePath(u"lib/systemd/system/gridwright-server.service"_s);
    QFile unitFile(unitPath);
    ASSERT_TRUE(unitFile.open(QIODevice::ReadOnly)) << install.output.toStdString();
    const QString unit = QString::fromUtf8(unitFile.readAll());
    const QStringList lines = unit.split(u'\n');
    // What the unit must say, each on a line of its own.
    const QStringList required = {
        u"ExecStart=%1 --config /etc/gridwright/server.json"_s.arg(program),
        u"User=gridwright"_s,
        u"Restart=on-failure"_s,
        u"NoNewPrivileges=yes"_s,
        u"ProtectSystem=strict"_s,
        u"ReadWritePaths=/var/lib/gridwright"_s,
        u"PrivateTmp=yes"_s,
        u"After=network-online.target postgresql.service"_s,
    };
    for (const QString& line : required) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " is not in\n" << unit.toStdString();
    }

    // systemd-analyze exits 0 even over a line it ignores, so its silence is what counts; a unit
    // with a bad line beside it shows that it would speak.
    const QString broken = prefix.filePath(u"gridwright-broken.service"_s);
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write(QString(unit).replace(u"Restart=on-failure"_s, u"Restart=now-and-then"_s).toUtf8());
    brokenFile.close();
    const ProgramRun verifyBroken = runProgram(analyze, {u"verify"_s, broken});
    EXPECT_TRUE(verifyBroken.output.contains("now-and-then")) << verifyBroken.output.toStdString();

    const ProgramRun verify = runProgram(analyze, {u"verify"_s, unitPath});
    EXPECT_EQ(verify.exitCode, 0);
    EXPECT_EQ(verify.output.toStdString(), "");
}

} // namespace
