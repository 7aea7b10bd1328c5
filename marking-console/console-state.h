// What the steps of the marking run share: the one server connection, handed to each by main.
#pragma once

#include <cups/cups.h>

#include "connection.h"

// main owns the connection (a ConnectionHolder), opened before the first request and closed
// after the last one; the listing, the job check, the marking request and the derived-job polls
// only borrow it. A step given no connection sends nothing: the library would otherwise open a
// connection of its own to whatever server its defaults name.
struct ConsoleContext {
    ServerConnection* connection = nullptr;
};
