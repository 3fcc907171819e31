// How Veltrane names itself to the sound server: the client's properties
// (who plays) and the stream's (what plays), which mixers show and which a
// server's policies act on.
#pragma once

#include <pulse/proplist.h>

// Each returns a new list that the caller frees with pa_proplist_free, or
// null when there is no memory for it.
pa_proplist* NewClientProperties();
pa_proplist* NewStreamProperties();
