// What the fuzz targets that go through the real request layer share: a loopback peer that
// sends the input's bytes as a server's, and a connection to it with short bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "connection.h"

// Starts the peer (once per process) and makes every connection it accepts from now on get
// these bytes, whatever the request.
void serve_bytes(std::string bytes);

// A new connection to the peer, bounds of a few hundred milliseconds: an input that leaves the
// client waiting costs little. The library's password prompt answers at once.
ConnectionHolder connect_to_peer();

// The request-id of the last request the peer received (0 before any).
int last_request_id();
