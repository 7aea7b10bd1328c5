// What kesso hands back and what it leaves behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <cstdio>
#include <string>

#include "answer-record.h"
#include "password-dialog.h"
#include "secret-keeping.h"

namespace {

// Runs the writer with standard output on a pipe, and gives back what it wrote.
template <typename Write>
std::string standard_output_of(Write write) {
    std::fflush(stdout);
    int captured[2];
    EXPECT_EQ(0, pipe(captured));
    const int saved = dup(STDOUT_FILENO);
    dup2(captured[1], STDOUT_FILENO);
    close(captured[1]);
    write();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    char buffer[256];
    for (ssize_t got; (got = read(captured[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(got));
    }
    close(captured[0]);
    return out;
}

bool all_zero(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() != 0) {
            return false;
        }
    }
    return true;
}

TEST(AnswerRecord, IsLoginLineFeedPasswordAndThePasswordIsWipedAfterwards) {
    const struct {
        const char* login;
        const char* password;
        std::string want;
    } kCases[] = {
        {"alice", "secret", "alice\nsecret"},
        {" a  b ", " p w ", " a  b \n p w "},
        {"Jürgen", "pässwörd", "J\xC3\xBCrgen\np\xC3\xA4ssw\xC3\xB6rd"},
        {"", "pw", "\npw"},
        {"carol", "line\nfeed", "carol\nline\nfeed"},  // the password ends the record
    };
    for (auto const& [login, password, want] : kCases) {
        SCOPED_TRACE(std::string(login) + " / " + password);
        // As read from the password field: the two strings share one buffer.
        const QString field = QString::fromUtf8(password);
        QString read = field;
        EXPECT_EQ(want, standard_output_of([&] { write_answer_record(login, read); }));
        EXPECT_TRUE(read.isEmpty());
        EXPECT_EQ(QString::fromUtf8(password).size(), field.size());
        EXPECT_TRUE(all_zero(field)) << "the field's buffer still holds the password";
    }
}

// What kesso does after Ok: the text read from the dialog shares the field's buffer, and
// wiping it clears the password where the dialog keeps it.
TEST(AnswerRecord, WipesThePasswordInTheDialogsField) {
    PasswordDialog dialog(nullptr, "alice");
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
        if (edit->echoMode() == QLineEdit::Password) {
            QTest::keyClicks(edit, "secret");
        }
    }
    QString password = dialog.password();
    EXPECT_EQ("alice\nsecret",
              standard_output_of([&] { write_answer_record(dialog.login(), password); }));
    EXPECT_EQ(6, dialog.password().size());
    EXPECT_TRUE(all_zero(dialog.password())) << "the field still holds the password";
}

TEST(SecretKeeping, WipeOverwritesSharedBuffersAndSparesLiterals) {
    QByteArray bytes("secret");
    QByteArray shared = bytes;
    wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(QByteArray(6, '\0'), bytes);

    QString literal = QStringLiteral("read-only");
    wipe(literal);  // must not write into the program's read-only data
    EXPECT_TRUE(literal.isEmpty());
    QString empty;
    wipe(empty);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(SecretKeeping, NoCoreDumpAfterDisablingThem) {
    // In a child, so that the test process keeps its own settings.
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, whatever ends it
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &unlimited);
        disable_core_dumps();
        rlimit now{};
        getrlimit(RLIMIT_CORE, &now);
        const bool off =
            now.rlim_cur == 0 && now.rlim_max == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        _exit(off ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
