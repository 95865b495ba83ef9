// The tools commands of the `orlix` command line, run as a user runs them.
#include "vexa_fixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class OrlixCliTest : public VexaPrefixTest {
  protected:
    CliRun Orlix(const QStringList& arguments) {
        const QString program = QStringLiteral(ORLIX_BIN_DIR "/orlix");
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORLIX_PREFIX", QString::fromStdString(prefix_.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        CliRun run;
        if (!process.waitForFinished(60000)) {
            ADD_FAILURE() << "orlix did not finish: " << process.errorString().toStdString();
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
};

TEST_F(OrlixCliTest, Crc16OfHexTextAndOfAFile) {
    WriteFile("c/digits.bin", "123456789");
    struct Case {
        QStringList arguments;
        int exitCode;
        QString out;
    } cases[] = {
        {{"crc16", "313233343536373839"}, 0, "374B\n"},
        {{"crc16", "--file", "C:\\digits.bin"}, 0, "374B\n"},
        {{"crc16", "01 03 00 00 00 01"}, 0, "840A\n"},
        {{"crc16", "0x3"}, 1, ""},
        {{"crc16", "--file", "C:\\missing.bin"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        CliRun run = Orlix(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(OrlixCliTest, DatafilePrintsCommentAndTable) {
    WriteFile("p/Vexa/Dane/probe.dan", "#TYP 1\n#STARTKOMEN\nprobe 7\n#ENDKOMEN\n"
                                       "#DANE 3x2\n#1 2 3\n#4 5\n");
    CliRun run =
        Orlix({"datafile", "P:\\Vexa\\Dane\\probe.dan", "--columns", "3", "--ending", ".DAN"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "comment: 1 lines\n  probe 7\nrows: 2\n1\t2\t3\n4\t5\tNaN\n");

    run = Orlix({"datafile", "P:\\Vexa\\Dane\\probe.dan", "--ending", ".txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
}

} // namespace
