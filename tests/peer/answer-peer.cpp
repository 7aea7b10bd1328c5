#include "answer-peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

AnswerPeer::AnswerPeer(Answer answer) : answer_(std::move(answer)) {
    if (pipe(stop_) != 0) {
        return;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&AnswerPeer::serve, this);
}

AnswerPeer::~AnswerPeer() {
    if (thread_.joinable()) {
        char stop = 's';
        (void)!write(stop_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, stop_[0], stop_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::string AnswerPeer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

bool AnswerPeer::wait_for(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return (fds[1].revents & POLLIN) == 0;
}

void AnswerPeer::serve() {
    // Signals meant for the client (the request watchdog's timer among them) go to the thread
    // that runs it, never to this one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (int number = 1;; ++number) {
        if (!wait_for(listener_, POLLIN)) {
            return;
        }
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        ++connections_;
        serve_connection(fd, number);
        close(fd);
    }
}

namespace {

// The body length a request head announces; 0 without one.
size_t content_length(const std::string& head) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0) {
            return std::strtoul(head.c_str() + at + 15, nullptr, 10);
        }
    }
    return 0;
}

}  // namespace

// The whole request first, so that closing after the answer never resets a connection that
// still holds unread bytes; then the answer, the end of it, and the client's close.
void AnswerPeer::serve_connection(int fd, int number) {
    std::string request;
    char buffer[65536];
    size_t head_end = std::string::npos;
    while (head_end == std::string::npos ||
           request.size() < head_end + 4 + content_length(request.substr(0, head_end))) {
        if (!wait_for(fd, POLLIN)) {
            return;
        }
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) {
            return;
        }
        request.append(buffer, static_cast<size_t>(count));
        if (request.size() >= close_after_) {
            return;  // closed with the rest unread: the client's next write fails
        }
        if (head_end == std::string::npos) {
            head_end = request.find("\r\n\r\n");
        }
    }
    std::string answer = answer_(number, request);
    size_t sent = 0;
    while (sent < answer.size()) {
        if (!wait_for(fd, POLLOUT)) {
            return;
        }
        ssize_t count = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) {
            break;  // the client closed: it has heard enough
        }
        sent += static_cast<size_t>(count);
    }
    shutdown(fd, SHUT_WR);
    while (wait_for(fd, POLLIN) && read(fd, buffer, sizeof buffer) > 0) {
    }
}
