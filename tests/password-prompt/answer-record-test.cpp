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
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "answer-record.h"
#include "freed-block-watch.h"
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

// Writing the answer makes two copies of the password, its UTF-8 bytes and the whole record;
// both must go back to the heap wiped. Every block freed while the answer is written is
// searched for either.
TEST(AnswerRecord, LeavesNoCopyOfThePasswordOnTheHeap) {
    if (!FreedBlockWatch::available()) {
        GTEST_SKIP() << "the sanitizer's free() cannot be watched";
    }
    const QString login = QString::fromUtf8("Jürgen");
    QString password = QString::fromUtf8("pässwörd 123");
    std::vector<std::string> needles = {"p\xC3\xA4ssw\xC3\xB6rd 123",
                                        "J\xC3\xBCrgen\np\xC3\xA4ssw\xC3\xB6rd 123"};
    int matches = -1;
    const std::string out = standard_output_of([&] {
        FreedBlockWatch watch(std::move(needles));
        write_answer_record(login, password);
        matches = watch.matches();
    });
    EXPECT_EQ("J\xC3\xBCrgen\np\xC3\xA4ssw\xC3\xB6rd 123", out);
    EXPECT_EQ(0, matches) << "a freed block still held the password";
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

// The last resort, which ends kesso from a signal handler, wipes every buffer kept in reach;
// wiping one the orderly way puts it out of reach again, and frees its place for the next.
// Read-only data is never kept: writing it would crash the handler.
TEST(SecretKeeping, TheLastResortWipesWhatIsKeptInReach) {
    QString literal = QStringLiteral("read-only");
    keep_in_reach(literal);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QByteArray bytes("secret");
        QByteArray record("alice\nsecret");
        QString text = QString::fromUtf8("pässwort");
        QString shared = text;  // as read from the password field: one buffer
        keep_in_reach(bytes);
        keep_in_reach(record);
        keep_in_reach(shared);
        wipe_secrets_in_reach();
        EXPECT_EQ(QByteArray(6, '\0'), bytes);
        EXPECT_EQ(QByteArray(12, '\0'), record);
        EXPECT_TRUE(all_zero(text));
        EXPECT_EQ("read-only", literal);
        wipe(bytes);
        wipe(record);
        wipe(shared);
    }
}

// Whether a child of this process that dies by SIGABRT leaves a core dump, with or without
// disable_core_dumps first. The child lifts the core size limit itself and dies in a folder of
// its own, which is removed afterwards: only the kernel's own verdict and files there count.
bool child_dumps_core(bool disable_first) {
    char folder[] = "/tmp/core-check.XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, whatever ends it
        // A core of the whole test process would be large; a few megabytes show one is written.
        const rlimit some{64 << 20, 64 << 20};
        if (chdir(folder) != 0 || setrlimit(RLIMIT_CORE, &some) != 0) {
            _exit(2);
        }
        if (disable_first) {
            disable_core_dumps();
        }
        signal(SIGABRT, SIG_DFL);
        raise(SIGABRT);
        _exit(3);
    }
    int status = 0;
    EXPECT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
    bool dumped = WIFSIGNALED(status) && WCOREDUMP(status);
    std::string remove = std::string("rm -rf ") + folder;
    EXPECT_EQ(0, std::system(remove.c_str()));
    return dumped;
}

// The typed password is in the process's memory: a crash must not write it into a core file.
TEST(SecretKeeping, NoCoreDumpAfterDisablingThem) {
    if (!child_dumps_core(false)) {
        GTEST_SKIP() << "this machine writes no core dumps at all: nothing to tell apart";
    }
    EXPECT_FALSE(child_dumps_core(true));
}

}  // namespace
