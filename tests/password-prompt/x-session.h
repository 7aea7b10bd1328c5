// A private X server for the end-to-end tests, and the hands that work windows on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "process-run.h"

namespace kesso_testing {

using testing_support::ChildProcess;
using testing_support::EnvironmentChanges;
using testing_support::FolderInPlaceOf;
using testing_support::ProcessOptions;
using testing_support::RunResult;

// Xvfb on a display number that it picks itself, with a private XDG_RUNTIME_DIR for the
// programs shown on it. Stopped (by its pid) and cleaned up on destruction.
class XSession {
  public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // False when Xvfb could not be started; the reason is in error().
    bool ready() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    // ":N"
    const std::string& display() const { return display_; }
    // What a program needs to show its windows here: DISPLAY, XDG_RUNTIME_DIR, and a UTF-8
    // locale (xdotool types letters outside ASCII only under one).
    EnvironmentChanges environment() const;

    // The first mapped window whose whole title is the one given, waited for; 0 when none
    // appeared in time.
    unsigned long find_window(const std::string& title, int timeout_seconds = 60) const;
    // Waits until no window with that whole title is mapped any more.
    bool wait_until_gone(const std::string& title, int timeout_seconds) const;
    // The window's _NET_WM_NAME as UTF-8.
    std::string window_title(unsigned long window) const;
    // Waits until the window holds the input focus.
    bool wait_for_focus(unsigned long window, int timeout_seconds = 60) const;

    // Gives every letter of the text outside ASCII a key of its own, so that typing it does
    // not depend on how fast the receiving program reads its events. Call before starting
    // the program that is typed into.
    bool bind_keys(const std::string& text) const;
    // Types the text into the focused window, one key per character, as a person would.
    bool type(const std::string& text) const;
    // Presses keys by X keysym names, e.g. "Return", "Tab", "space".
    bool key(const std::string& keys) const;
    // Asks the window to close as a window manager does, with WM_DELETE_WINDOW.
    bool close_window(unsigned long window) const;
    // A PNG of the window's contents.
    bool screenshot(unsigned long window, const std::string& png_path) const;
    // Puts the text on the clipboard (CLIPBOARD) as a program holding a copy does: xclip
    // keeps it there until the returned process is destroyed. Null when that failed.
    std::unique_ptr<ChildProcess> hold_clipboard(const std::string& text) const;
    // Waits until a program offers the text as the primary selection (what a person selected).
    bool wait_for_primary_selection(const std::string& text, int timeout_seconds = 60) const;
    // Ends the X server now, as a crash or a lost network would for its clients.
    void end_server();
    // Stops the X server (SIGSTOP) and lets it go on again (SIGCONT): a server that stops
    // answering without closing a connection, as a stuck or swapped-out one does.
    void stop_server();
    void continue_server();

  private:
    RunResult run(const std::vector<std::string>& argv) const;

    std::unique_ptr<ChildProcess> xvfb_;
    std::string display_;
    std::string runtime_dir_;
    std::string error_;
};

}  // namespace kesso_testing
