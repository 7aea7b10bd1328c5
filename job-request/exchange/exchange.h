// What the parts of one request's exchange share (inside the request layer only).
#pragma once

#include <cups/cups.h>

#include "connection.h"
#include "request-watchdog.h"

// One request on its way: the connection it goes on, the time it had in all (for the message)
// and the watchdog of its deadline.
struct Exchange {
    explicit Exchange(ServerConnection& on) : connection(on) {}

    http_t* http() const { return connection.http(); }
    // True when the deadline, by the watchdog or by a wait, is why the server's part failed.
    bool deadline_passed() const {
        return watchdog.fired() || connection.wait_end() == WaitEnd::deadline;
    }

    ServerConnection& connection;
    int whole_seconds = 0;
    RequestWatchdog watchdog;
};
