// How Veltrane names itself to the sound server, whichever backend plays:
// the client's properties (who plays) and the stream's (what plays), which
// mixers show and which a server's policies act on. Each backend hands
// these on in its own library's form.
#pragma once

#include <span>

struct NamedProperty {
    const char* key;
    const char* value;
};

std::span<const NamedProperty> ClientProperties();
std::span<const NamedProperty> StreamProperties();
