// Which sound backend must serve the sound tests: PipeWire's own on the
// suite's PipeWire server, PulseAudio's on its PulseAudio server. A test
// checks it for each device it opens, so that a silent fall-back from one to
// the other fails the test rather than test the other backend twice.
#pragma once

#include <QByteArray>
#include <QFile>

#include "engine/WaveOutChoice.h"
#include "support/PulseServers.h"

inline QByteArray backendName(SoundBackend backend) {
    switch (backend) {
        case SoundBackend::PipeWire:
            return "PipeWire";
        case SoundBackend::PulseAudio:
            return "PulseAudio";
        case SoundBackend::None:
            break;
    }
    return "none";
}

// The suite's server is PulseAudio unless its folder says PipeWire.
inline QByteArray expectedBackendName() {
    QFile kind(suiteServerFolder() + "/kind");
    const bool pipeWire = kind.open(QIODevice::ReadOnly) && kind.readAll().trimmed() == "pipewire";
    return backendName(pipeWire ? SoundBackend::PipeWire : SoundBackend::PulseAudio);
}
