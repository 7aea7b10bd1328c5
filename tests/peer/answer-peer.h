// A server on 127.0.0.1 that answers every request with bytes its user chose, whatever they are:
// a status line and headers of any shape, a body cut anywhere, an IPP message no real server
// sends. Connections are served one at a time, in a thread of the peer's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class AnswerPeer {
  public:
    // Given the number of the connection (from 1) and the request as it came (head and body),
    // the bytes to send back on it. Then the peer shuts its side down and waits for the client
    // to close.
    using Answer = std::function<std::string(int connection, const std::string& request)>;

    explicit AnswerPeer(Answer answer);
    ~AnswerPeer();
    AnswerPeer(const AnswerPeer&) = delete;
    AnswerPeer& operator=(const AnswerPeer&) = delete;

    // False when it could not listen.
    bool listening() const { return listener_ >= 0; }
    // "127.0.0.1:PORT", for cupsSetServer.
    std::string address() const;
    // The connections accepted so far.
    int connections() const { return connections_; }
    // From now on, each connection is closed without an answer once this many bytes of its
    // request have come: a server that goes away while a request is still coming in.
    void close_after(size_t bytes) { close_after_ = bytes; }

  private:
    void serve();
    // Waits until fd is ready for reading (or writing); false when the peer is stopping.
    bool wait_for(int fd, short events);
    void serve_connection(int fd, int number);

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::atomic<size_t> close_after_{SIZE_MAX};
    std::thread thread_;
};
