// Client connections: HTTP requests that carry IPP, read and answered one at a time.
#pragma once

#include <cups/cups.h>

#include <memory>

struct Client {
    int id = 0;
    http_t* http = nullptr;
    // A request whose answer a delay fault holds back; nothing more is read meanwhile.
    std::shared_ptr<ipp_t> held_request;
    int hold_ms = 0;
};

enum class ClientState { open, held, closed };

// Reads the next request of the connection and answers it, unless a fault says otherwise.
ClientState serve_request(Client& client);

// Answers the request that a delay fault held back.
ClientState answer_held_request(Client& client);
