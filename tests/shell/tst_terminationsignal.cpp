// One termination signal ends the program within its bound even while its main thread is
// held and never comes round to the signal.
#include "Platform/AppTermination.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

class TestTerminationSignal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneSignalEndsAProgramWithItsMainThreadHeld_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void oneSignalEndsAProgramWithItsMainThreadHeld()
    {
        QFETCH(int, signal);
        QProcess helper;
        helper.start(QStringLiteral(HELD_MAIN_THREAD_HELPER), {});
        QVERIFY(helper.waitForStarted(10000));
        auto cleanup = qScopeGuard([&] {
            helper.kill();
            helper.waitForFinished(5000);
        });
        QVERIFY(helper.waitForReadyRead(20000));
        QVERIFY(helper.readAllStandardOutput().contains("held"));
        ::kill(pid_t(helper.processId()), signal);
        // The bound, with room for a loaded machine; a signal left unread would wait forever.
        QVERIFY2(helper.waitForFinished(AppTermination::processBoundMs + 15000), "the signal did not end the program");
        // A quit the deadline forced is no clean quit: a service manager or a script sees a
        // failure, and the log says why.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), AppTermination::deadlineExitCode);
        QVERIFY(helper.exitCode() != 0);
        const QByteArray line = "[AppTermination] The quit did not finish in time; ending the process with status 124";
        QVERIFY(helper.readAllStandardError().contains(line));
        QVERIFY(helper.readAllStandardOutput().contains(line));
    }
};

TAVO_TEST_MAIN(TestTerminationSignal)
#include "tst_terminationsignal.moc"
