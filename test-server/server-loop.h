// The server loop: one thread, one poll over the listening socket, the clients and the timers.
#pragma once

// A listening socket on 127.0.0.1:port (0: any free port); gives the port it got, or -1 after
// one message.
int open_listener(int port, int& bound_port);

// Makes SIGTERM and SIGINT end the loop; SIGPIPE is ignored, a closed client is seen by the
// write that fails.
bool install_stop_signals();

// Serves until a stop signal; returns the exit status.
int run_server(int listener);
