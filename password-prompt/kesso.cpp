// kesso: asks for a login and a password in a small window and hands them to the process
// that started it. Standard output carries the login, a line feed and the password, only
// after Ok (status 1); any other way out gives status 255 and no output; without an X display
// the program does nothing and ends with status 0.
#include <QApplication>
#include <QString>
#include <QTranslator>

#include <cstdlib>
#include <string>

#include "answer-record.h"
#include "display-check.h"
#include "password-dialog.h"
#include "secret-keeping.h"

namespace {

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

}  // namespace

int main(int argc, char* argv[]) {
    disable_core_dumps();
    if (!display_reachable()) {
        return 0;
    }

    // Loaded before the application object exists, installed right after; it must outlive
    // the application. A missing file leaves the source texts.
    QTranslator translator;
    translator.load(translation_file_path());
    skip_opengl_integration();

    // QApplication keeps a reference to argc for its whole life and removes its own options
    // (-display, -style, ...) from argc and argv, so the positions are read only afterwards.
    QApplication application(argc, argv);
    QCoreApplication::installTranslator(&translator);

    // The first positional argument is accepted and unused; the second is the login.
    const QString login = argc > 2 ? QString::fromUtf8(argv[2]) : QString();

    PasswordDialog dialog(nullptr, login);
    if (dialog.exec() != QDialog::Accepted) {
        // Nothing is wiped on this path: what was typed goes with the process, which ends
        // here, and core dumps are off.
        return -1;
    }
    QString password = dialog.password();
    write_answer_record(dialog.login(), password);
    return 1;
}
