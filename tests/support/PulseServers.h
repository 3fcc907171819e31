// The sound servers that fault tests work against: the suite's private server,
// stopped for a while, and a throwaway server of a test's own that it may kill.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include "support/ScopedEnvironment.h"

// The folder of the suite's private server (scripts/lib/sound-server), which
// scripts/test names in VELTRANE_SOUND_SERVER.
inline QString suiteServerFolder() { return qEnvironmentVariable("VELTRANE_SOUND_SERVER"); }

// Stops the suite's sound server for the life of the object, so that even a
// failing test lets it go on. A stop signal only asks: a busy machine may let
// the server's threads run on for a while and answer a request that the test
// sends meanwhile, so the server counts as frozen once every thread of it
// has stopped.
class FrozenServer {
public:
    FrozenServer() {
        QFile pidFile(suiteServerFolder() + "/server.pid");
        if (pidFile.open(QIODevice::ReadOnly)) pid_ = pidFile.readAll().trimmed().toInt();
        if (pid_ > 0) ::kill(pid_, SIGSTOP);
    }
    ~FrozenServer() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;
    // Waits, with a bound, until every thread of the server has stopped.
    bool frozen() const {
        if (pid_ <= 0) return false;
        const QDeadlineTimer deadline(5'000);
        while (!allThreadsStopped()) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(1);
        }
        return true;
    }

private:
    // A thread's state is the first field after its name, which ends with
    // the line's last ')'; 'T' is stopped by a signal.
    bool allThreadsStopped() const {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid_);
        const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& thread : threads) {
            QFile stat(tasks + "/" + thread + "/stat");
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            const qsizetype nameEnd = line.lastIndexOf(')');
            if (nameEnd < 0 || line.mid(nameEnd + 2, 1) != "T") return false;
        }
        return !threads.isEmpty();
    }

    pid_t pid_ = 0;
};

// Points both client libraries at a server's sockets for the life of the
// object: PULSE_SERVER for libpulse, PIPEWIRE_REMOTE for libpipewire.
class ClientsAddressed {
public:
    ClientsAddressed(const QByteArray& pulseAddress, const QByteArray& pipeWireSocket)
        : pulse_("PULSE_SERVER", pulseAddress), pipeWire_("PIPEWIRE_REMOTE", pipeWireSocket) {}

private:
    ScopedEnvironment pulse_;
    ScopedEnvironment pipeWire_;
};

// No sound server at all for the life of the object: both client libraries
// are pointed at sockets that do not exist, so both are refused at once.
class NoSoundServer {
public:
    NoSoundServer() : clients_("unix:/nonexistent", "/nonexistent") {}

private:
    ClientsAddressed clients_;
};

// The kind of the suite's server, as scripts/lib/sound-server names it.
inline QString suiteServerKind() {
    QFile kind(suiteServerFolder() + "/kind");
    return kind.open(QIODevice::ReadOnly) ? QString(kind.readAll().trimmed()) : "pulseaudio";
}

// A sound server of the suite's kind (PulseAudio or PipeWire) or of another
// that scripts/lib/sound-server knows, with the same null sink, in a folder
// of its own; a test may crash it and start it again on the same socket. It
// is stopped when the object goes.
class ThrowawayServer {
public:
    explicit ThrowawayServer(const QString& kind = suiteServerKind()) {
        answers_ = folder_.isValid() && run({"start", kind, folder_.path()});
    }
    ~ThrowawayServer() { run({"stop", folder_.path()}); }
    ThrowawayServer(const ThrowawayServer&) = delete;
    ThrowawayServer& operator=(const ThrowawayServer&) = delete;

    bool answers() const { return answers_; }
    QString folder() const { return folder_.path(); }
    // For PULSE_SERVER.
    QByteArray address() const { return "unix:" + folder_.filePath("pulse/native").toUtf8(); }
    // For PIPEWIRE_REMOTE: PipeWire's own socket, which a PulseAudio server
    // does not have.
    QByteArray pipeWireSocket() const { return folder_.filePath("pipewire-0").toUtf8(); }

    // Ends the server that clients talk to at once, as a crash would, and
    // waits until it is gone.
    void kill() { run({"crash", folder_.path()}); }
    // Starts it again on the same socket; true once it answers.
    bool restart() { return run({"restart", folder_.path()}); }

private:
    static bool run(const QStringList& arguments) {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedChannels);
        script.start(VELTRANE_SOUND_SERVER_SCRIPT, arguments);
        return script.waitForFinished(30'000) && script.exitStatus() == QProcess::NormalExit &&
               script.exitCode() == 0;
    }

    QTemporaryDir folder_;
    bool answers_ = false;
};
