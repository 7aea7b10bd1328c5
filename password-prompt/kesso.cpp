// kesso: asks for a login and a password in a small window and hands them to the process
// that started it. Standard output carries the login, a line feed and the password, only
// after Ok (status 1); any other way out gives status 255 and no output; without an X display
// the program does nothing and ends with status 0.
#include <QApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTranslator>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "answer-record.h"
#include "display-check.h"
#include "ending-signals.h"
#include "password-dialog.h"
#include "secret-keeping.h"
#include "standard-descriptors.h"
#include "toolkit-arguments.h"

namespace {

constexpr int kAnswered = 1;
constexpr int kNoAnswer = 255;
constexpr int kNoDisplay = 0;

// Past this a display counts as unreachable; a real server answers within milliseconds.
constexpr std::chrono::seconds kDisplayDeadline{10};

// The first two characters of LANG, whatever they mean: ru_RU.UTF-8 asks for kesso_ru.qm,
// POSIX for kesso_PO.qm, an unset LANG for kesso_.qm.
QString translation_file_path() {
    const char* lang = std::getenv("LANG");
    const std::string code = lang == nullptr ? std::string() : std::string(lang).substr(0, 2);
    return QString::fromLocal8Bit(("/usr/share/cups/locale/kesso/kesso_" + code + ".qm").c_str());
}

// The dialog's widgets paint without OpenGL, yet the X11 platform plugin loads its OpenGL
// integration at start, and with it the GL driver: about 30 ms of CPU and 50 MiB before the
// window shows. A caller that names an integration still gets it.
void skip_opengl_integration() {
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
}

// The display was checked on X: any other platform would show the window nowhere a person
// looks (offscreen, minimal), or abort for want of its server (wayland). Unlike the GL
// integration, no caller may choose here.
void pin_x11(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    pin_x11_platform(argc, argv);
}

// Set while the toolkit runs. The toolkit ends the process with exit(1) when its X connection
// breaks (the server ended, the network went away): status 1 would tell the caller that an
// answer came, so the run ends as the last resort ends it, with 255 unless the answer was out.
bool toolkit_running = false;

void no_answer_from_the_toolkits_exit() {
    if (toolkit_running) {
        end_now();
    }
}

// The answer counts as delivered only when every byte went out and the descriptor closed
// without an error. A standard output that was closed at start names /dev/null by now: the
// answer would reach nobody, so it is not written at all; nor after a signal asked kesso to end
// while the window was closing.
bool deliver_answer(const QString& login, QString& password, bool output_open) {
    if (!output_open || asked_to_end()) {
        wipe(password);
        return false;
    }
    return write_answer_record(login, password) && close(STDOUT_FILENO) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read before anything else: a caller that ends later is told apart from this one.
    const pid_t caller = getppid();
    // One that ended before kesso could ask gets no window: what it would show would be asked
    // for nobody.
    if (caller_gone_before_start(caller)) {
        return kNoAnswer;
    }
    // A closed descriptor would be handed to the X connection, and the answer written into it.
    const bool output_open = fcntl(STDOUT_FILENO, F_GETFD) != -1;
    if (!keep_standard_descriptors_open()) {
        return kNoAnswer;
    }
    disable_core_dumps();

    pin_x11(argc, argv);
    if (!display_reachable(display_argument(argc, argv), kDisplayDeadline)) {
        return kNoDisplay;
    }
    if (!catch_ending_signals() || !hang_up_when_caller_ends(caller)) {
        return kNoAnswer;
    }

    // Loaded before the application object exists, installed right after; it must outlive
    // the application. A missing file leaves the source texts.
    QTranslator translator;
    translator.load(translation_file_path());
    skip_opengl_integration();

    std::atexit(no_answer_from_the_toolkits_exit);
    toolkit_running = true;
    // QApplication keeps a reference to argc for its whole life and removes its own options
    // (-display, -style, ...) from argc and argv, so the positions are read only afterwards.
    QApplication application(argc, argv);
    QCoreApplication::installTranslator(&translator);

    // The first positional argument is accepted and unused; the second is the login.
    const QString login = argc > 2 ? QString::fromUtf8(argv[2]) : QString();

    PasswordDialog dialog(nullptr, login);
    // A signal caught before the loop runs is in the pipe already: the dialog then closes as
    // soon as it opens.
    QSocketNotifier ending(ending_signal_descriptor(), QSocketNotifier::Read);
    QObject::connect(&ending, &QSocketNotifier::activated, &dialog, [&dialog] {
        drain_ending_signals();
        dialog.reject();
    });
    const int result = dialog.exec();
    // A signal from here on only arms the last resort and is looked at before the answer goes
    // out; the dialog is closed.
    ending.setEnabled(false);
    if (result != QDialog::Accepted) {
        // Nothing is wiped on this path: what was typed goes with the process, which ends
        // here, and core dumps are off. The toolkit's teardown talks to the X server, so the
        // last resort bounds it.
        arm_last_resort();
        toolkit_running = false;
        return kNoAnswer;
    }

    QString password = dialog.password();
    keep_in_reach(password);
    // exec has hidden the window, and the toolkit has sent that to the X server at once
    // (Qt's X11 plugin flushes when it unmaps a window): it is off the screen before the
    // answer is written. A write to a reader that waits may block, and the person must not
    // face a window that no longer listens meanwhile.
    const bool delivered = deliver_answer(dialog.login(), password, output_open);
    if (delivered) {
        note_answer_delivered();
    }
    arm_last_resort();
    toolkit_running = false;
    return delivered ? kAnswered : kNoAnswer;
}
