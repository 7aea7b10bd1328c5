// Client connections: HTTP requests that carry IPP, read and answered one at a time.
#pragma once

#include <cups/cups.h>

#include <memory>
#include <string>

struct Client {
    int id = 0;
    http_t* http = nullptr;
    // A request whose answer a delay fault holds back; nothing more is read meanwhile.
    std::shared_ptr<ipp_t> held_request;
    // The bytes of an answer that a trickle fault has still to send, one every hold_ms.
    std::string trickle;
    // The milliseconds until answer_held_request; -1: never (silent and headers faults), and
    // the connection is neither read nor answered again.
    int hold_ms = 0;
};

enum class ClientState { open, held, closed };

// True while a fault holds the connection: nothing is read from it.
bool is_held(const Client& client);

// Reads the next request of the connection and answers it, unless a fault says otherwise.
ClientState serve_request(Client& client);

// Answers the request that a delay fault held back, or sends the next byte of a trickle.
ClientState answer_held_request(Client& client);
