// The sound servers that fault tests work against: the suite's private server,
// stopped for a while, and a throwaway server of a test's own that it may kill.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

// Stops the suite's sound server for the life of the object, so that even a
// failing test lets it go on; the server writes its process id into its
// runtime folder.
class FrozenServer {
public:
    FrozenServer() {
        QFile pidFile(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/pulse/pid");
        if (pidFile.open(QIODevice::ReadOnly)) pid_ = pidFile.readAll().trimmed().toInt();
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    ~FrozenServer() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    bool frozen() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// A PulseAudio server started as the suite's is, with the same null sink, in
// a runtime folder of its own; it is killed when the object goes.
class ThrowawayServer {
public:
    ThrowawayServer() {
        if (!folder_.isValid()) return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", folder_.path());
        environment.insert("HOME", folder_.path());
        environment.remove("PULSE_SERVER");
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.setStandardOutputFile(folder_.filePath("server.log"));
        server_.start(
            "pulseaudio",
            {"-n", "--daemonize=no", "--exit-idle-time=-1", "-L", "module-native-protocol-unix",
             "-L", "module-null-sink sink_name=veltrane_test", "-L", "module-always-sink"});
        if (server_.waitForStarted()) waitUntilItAnswers();
    }
    ~ThrowawayServer() { kill(); }
    ThrowawayServer(const ThrowawayServer&) = delete;
    ThrowawayServer& operator=(const ThrowawayServer&) = delete;

    bool answers() const { return answers_; }
    // For PULSE_SERVER.
    QByteArray address() const { return "unix:" + folder_.filePath("pulse/native").toUtf8(); }

    // Ends it at once, as a crash would, and waits until it is gone.
    void kill() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.kill();
        server_.waitForFinished();
    }

private:
    // Up to ten seconds, as scripts/lib/pulse-server.sh waits.
    void waitUntilItAnswers() {
        const QDeadlineTimer deadline(10'000);
        while (!deadline.hasExpired() && server_.state() == QProcess::Running) {
            QProcess info;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("PULSE_SERVER", address());
            info.setProcessEnvironment(environment);
            info.start("pactl", {"info"});
            if (info.waitForFinished() && info.exitStatus() == QProcess::NormalExit &&
                info.exitCode() == 0) {
                answers_ = true;
                return;
            }
            QThread::msleep(100);
        }
    }

    QTemporaryDir folder_;
    QProcess server_;
    bool answers_ = false;
};
