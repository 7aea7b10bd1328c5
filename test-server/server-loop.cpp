// The poll loop, its client list, and the self-pipe that turns stop signals into a wake-up.
#include "server-loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "server-clients.h"
#include "server-timers.h"

namespace {

int stop_pipe[2] = {-1, -1};

// A list, so that a client stays where it is while others come and go.
std::list<Client> clients;
int next_client_id = 1;

// A reading client that waits longer than this in the middle of a request is dropped.
constexpr double kReadTimeoutSeconds = 10.0;

// All a signal handler may safely do here: one write to the self-pipe, which the poll loop sees.
void on_stop_signal(int) {
    int saved_errno = errno;
    char byte = 1;
    if (write(stop_pipe[1], &byte, 1) < 0) {
        // The pipe is full: a wake-up is already pending.
    }
    errno = saved_errno;
}

std::list<Client>::iterator find_client(int id) {
    for (auto it = clients.begin(); it != clients.end(); ++it) {
        if (it->id == id) {
            return it;
        }
    }
    return clients.end();
}

// Goes on from what the last request left: requests already buffered are served at once
// (poll would not report them), a held answer gets its timer, a closed client goes.
void settle(std::list<Client>::iterator client, ClientState state) {
    while (state == ClientState::open && httpGetReady(client->http) > 0) {
        state = serve_request(*client);
    }
    if (state == ClientState::held && client->hold_ms >= 0) {
        int id = client->id;
        add_timer(client->hold_ms, [id] {
            auto held = find_client(id);
            if (held != clients.end()) {
                settle(held, answer_held_request(*held));
            }
        });
    } else if (state == ClientState::closed) {
        httpClose(client->http);
        clients.erase(client);
    }
}

void accept_client(int listener) {
    http_t* http = httpAcceptConnection(listener, 1);
    if (http == nullptr) {
        return;
    }
    httpSetTimeout(http, kReadTimeoutSeconds, nullptr, nullptr);
    Client client;
    client.id = next_client_id++;
    client.http = http;
    clients.push_back(std::move(client));
}

}  // namespace

int open_listener(int port, int& bound_port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::perror("test-print-server: socket");
        return -1;
    }
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        listen(listener, SOMAXCONN) < 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        std::fprintf(stderr, "test-print-server: cannot listen on 127.0.0.1:%d: %s.\n", port,
                     std::strerror(errno));
        close(listener);
        return -1;
    }
    bound_port = ntohs(address.sin_port);
    return listener;
}

bool install_stop_signals() {
    if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) < 0) {
        std::perror("test-print-server: pipe");
        return false;
    }
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return true;
}

int run_server(int listener) {
    std::vector<pollfd> polled;
    std::vector<int> polled_clients;  // client id of polled[i + 2]
    while (true) {
        polled = {{stop_pipe[0], POLLIN, 0}, {listener, POLLIN, 0}};
        polled_clients.clear();
        for (const Client& client : clients) {
            if (!is_held(client)) {
                polled.push_back({httpGetFd(client.http), POLLIN, 0});
                polled_clients.push_back(client.id);
            }
        }
        if (poll(polled.data(), polled.size(), milliseconds_to_next_timer()) < 0 &&
            errno != EINTR) {
            std::perror("test-print-server: poll");
            return 1;
        }
        if (polled[0].revents != 0) {
            break;
        }
        run_due_timers();
        if (polled[1].revents & POLLIN) {
            accept_client(listener);
        }
        for (size_t i = 0; i < polled_clients.size(); ++i) {
            if (polled[i + 2].revents == 0) {
                continue;
            }
            auto client = find_client(polled_clients[i]);
            if (client != clients.end()) {
                settle(client, serve_request(*client));
            }
        }
    }
    // The handler only wrote to the pipe; the stop itself runs here, outside it. From now on a
    // further stop signal (one sent to the whole process group, say) stays pending instead of
    // interrupting the exit work, the sanitizers' leak check included.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
    for (Client& client : clients) {
        httpClose(client.http);
    }
    clients.clear();
    close(listener);
    return 0;
}
