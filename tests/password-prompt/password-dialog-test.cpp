// The dialog as a person meets it: typed into with key events, shown off screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "freed-block-watch.h"
#include "password-dialog.h"

// Readable failure messages for the fields' texts.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The dialog's widgets, found the way a person finds them: by what they show.
struct DialogParts {
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    explicit DialogParts(PasswordDialog& dialog, const QString& ok_text = "Ok") {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            (edit->echoMode() == QLineEdit::Password ? password : login) = edit;
        }
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            (button->text() == ok_text ? ok : cancel) = button;
        }
    }
};

// Shown and active, as after exec: only then does the focus settle where the dialog put it.
void show_active(PasswordDialog& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

void erase_all(QLineEdit* edit) {
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
}

TEST(PasswordDialog, ShowsTheUntranslatedTexts) {
    PasswordDialog dialog(nullptr, QString());
    DialogParts parts(dialog);
    EXPECT_EQ("CUPS password", dialog.windowTitle());

    std::vector<QString> labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        labels.push_back(label->text());
        EXPECT_EQ(nullptr, label->buddy()) << label->text().toStdString();
    }
    EXPECT_EQ((std::vector<QString>{"Login:", "Password:"}), labels);
    ASSERT_NE(nullptr, parts.ok);
    ASSERT_NE(nullptr, parts.cancel);
    EXPECT_EQ("Cancel", parts.cancel->text());
    EXPECT_FALSE(parts.ok->isEnabled());

    // Screen readers name the fields by these, as the labels have no buddies.
    EXPECT_EQ("Login", parts.login->accessibleName());
    EXPECT_EQ("Password", parts.password->accessibleName());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
}

// Every text of the window in the Russian translation the build compiles, as kesso installs it.
TEST(PasswordDialog, ShowsTheRussianTexts) {
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(KESSO_QM_DIR "/kesso_ru.qm")));
    QCoreApplication::installTranslator(&russian);
    {
        PasswordDialog dialog(nullptr, QString());
        DialogParts parts(dialog, "ОК");
        EXPECT_EQ("Пароль CUPS", dialog.windowTitle());
        std::vector<QString> labels;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            labels.push_back(label->text());
        }
        EXPECT_EQ((std::vector<QString>{"Имя пользователя:", "Пароль:"}), labels);
        ASSERT_NE(nullptr, parts.ok);
        ASSERT_NE(nullptr, parts.cancel);
        EXPECT_EQ("Отмена", parts.cancel->text());
        EXPECT_EQ("Имя пользователя", parts.login->accessibleName());
        EXPECT_EQ("Пароль", parts.password->accessibleName());
    }
    QCoreApplication::removeTranslator(&russian);
}

TEST(PasswordDialog, MasksThePassword) {
    PasswordDialog dialog(nullptr, "alice");
    DialogParts parts(dialog);
    show_active(dialog);
    QTest::keyClicks(parts.password, "s3cret");

    EXPECT_EQ("s3cret", dialog.password());
    const QString shown = parts.password->displayText();
    ASSERT_EQ(6, shown.size());
    EXPECT_EQ(QString(6, shown.at(0)), shown);
    EXPECT_FALSE(shown.at(0).isLetterOrNumber());
}

TEST(PasswordDialog, FocusGoesToThePasswordOnlyWhenALoginIsGiven) {
    const struct {
        const char* login;
        bool password_focused;
    } kCases[] = {
        {"", false}, {"alice", true}, {"   ", true},  // white space counts as a login here
    };
    for (auto const& [login, password_focused] : kCases) {
        SCOPED_TRACE(std::string("login '") + login + "'");
        PasswordDialog dialog(nullptr, login);
        DialogParts parts(dialog);
        show_active(dialog);
        EXPECT_EQ(password_focused ? parts.password : parts.login, QApplication::focusWidget());
        EXPECT_EQ(login, dialog.login());
        EXPECT_EQ("", dialog.password());
    }
}

// One edit of a field, and whether Ok is enabled after it.
enum class Edit { TypeLogin, TypePassword, EraseLogin, ErasePassword };

const char* edit_name(Edit edit) {
    switch (edit) {
        case Edit::TypeLogin:
            return "typing in the login";
        case Edit::TypePassword:
            return "typing in the password";
        case Edit::EraseLogin:
            return "erasing the login";
        case Edit::ErasePassword:
            return "erasing the password";
    }
    return "?";
}

struct Step {
    Edit edit;
    const char* keys;
    bool ok_enabled;
};

TEST(PasswordDialog, EnablesOkWhenBothFieldsHoldMoreThanWhiteSpace) {
    const struct {
        const char* name;
        const char* login;
        std::vector<Step> steps;
    } kCases[] = {
        {"login given, password typed",
         "alice",
         {{Edit::TypePassword, "p", true}, {Edit::TypePassword, "w", true}}},
        {"blank password",
         "alice",
         {{Edit::TypePassword, "   ", false},
          {Edit::TypePassword, "x", true},
          {Edit::ErasePassword, "", false}}},
        {"login of spaces only, then a letter in the login",
         "   ",
         {{Edit::TypePassword, "secret", false}, {Edit::TypeLogin, "bob", true}}},
        {"password typed before the login",
         "",
         {{Edit::TypePassword, "pw", false},
          {Edit::TypeLogin, " ", false},
          {Edit::TypeLogin, "al", true}}},
        {"login cleared after Ok was enabled",
         "alice",
         {{Edit::TypePassword, "pw", true},
          {Edit::EraseLogin, "", false},
          {Edit::TypeLogin, "bob", true}}},
    };
    for (auto const& [name, login, steps] : kCases) {
        SCOPED_TRACE(name);
        PasswordDialog dialog(nullptr, login);
        DialogParts parts(dialog);
        show_active(dialog);
        for (const Step& step : steps) {
            switch (step.edit) {
                case Edit::TypeLogin:
                    QTest::keyClicks(parts.login, step.keys);
                    break;
                case Edit::TypePassword:
                    QTest::keyClicks(parts.password, step.keys);
                    break;
                case Edit::EraseLogin:
                    erase_all(parts.login);
                    break;
                case Edit::ErasePassword:
                    erase_all(parts.password);
                    break;
            }
            EXPECT_EQ(step.ok_enabled, parts.ok->isEnabled())
                << "after " << edit_name(step.edit) << " " << testing::PrintToString(step.keys);
        }
    }
}

TEST(PasswordDialog, OkAcceptsWithTheTextsAsTyped) {
    PasswordDialog dialog(nullptr, " alice ");
    DialogParts parts(dialog);
    show_active(dialog);
    QTest::keyClicks(parts.password, " p w ");
    QTest::mouseClick(parts.ok, Qt::LeftButton);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(" alice ", dialog.login());
    EXPECT_EQ(" p w ", dialog.password());
}

// Ok disabled by a blank password, or by a login emptied after Ok was enabled: clicking it
// and pressing Enter leave the dialog open.
TEST(PasswordDialog, DisabledOkDoesNotAccept) {
    const struct {
        const char* name;
        const char* password;
        bool erase_login;
    } kCases[] = {
        {"blank password", "  ", false},
        {"login emptied", "pw", true},
    };
    for (auto const& [name, password, erase_login] : kCases) {
        SCOPED_TRACE(name);
        PasswordDialog dialog(nullptr, "alice");
        DialogParts parts(dialog);
        show_active(dialog);
        QTest::keyClicks(parts.password, password);
        if (erase_login) {
            erase_all(parts.login);
        }
        QTest::mouseClick(parts.ok, Qt::LeftButton);
        QTest::keyClick(parts.password, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(password, dialog.password());
    }
}

// Judging Ok must not leave copies of the password on the heap: every block freed while the
// password is typed is searched for it, as typed and with its white space simplified.
TEST(PasswordDialog, JudgingOkCopiesNoPassword) {
    if (!FreedBlockWatch::available()) {
        GTEST_SKIP() << "the sanitizer's free() cannot be watched";
    }
    const QString typed = QStringLiteral("s3  cr  3t  !");
    auto bytes_of = [](const QString& text) {
        return std::string(reinterpret_cast<const char*>(text.utf16()),
                           static_cast<size_t>(text.size()) * sizeof(char16_t));
    };
    // Made before the watch starts: the test's own copies are freed after it ends.
    std::vector<std::string> needles = {bytes_of(typed), bytes_of(typed.simplified())};
    PasswordDialog dialog(nullptr, "alice");
    DialogParts parts(dialog);
    show_active(dialog);
    {
        FreedBlockWatch watch(std::move(needles));
        QTest::keyClicks(parts.password, typed);
        EXPECT_EQ(0, watch.matches());
    }
    EXPECT_EQ(typed, dialog.password());
    EXPECT_TRUE(parts.ok->isEnabled());
}

// A field cuts what it is given at 32767 UTF-16 units without a word: a login or a password
// that fills its field may be the head of a longer one, and keeps Ok disabled.
TEST(PasswordDialog, AFieldAtItsLimitKeepsOkDisabled) {
    const struct {
        const char* name;
        QString login;
        QString pasted;
        bool want_ok;
    } kCases[] = {
        {"password pasted past the limit", "alice", QString(40000, 'x'), false},
        {"password one unit short of it", "alice", QString(32766, 'x'), true},
        {"login given past the limit", QString(40000, 'a'), "pw", false},
    };
    for (auto const& [name, login, pasted, want_ok] : kCases) {
        SCOPED_TRACE(name);
        PasswordDialog dialog(nullptr, login);
        DialogParts parts(dialog);
        show_active(dialog);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(parts.password, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(want_ok, parts.ok->isEnabled());
        QTest::keyClick(parts.password, Qt::Key_Return);
        EXPECT_EQ(want_ok, !dialog.isVisible());
    }
}

TEST(PasswordDialog, CancelAndEscapeReject) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        PasswordDialog dialog(nullptr, "alice");
        DialogParts parts(dialog);
        show_active(dialog);
        QTest::keyClicks(parts.password, "pw");
        if (escape) {
            QTest::keyClick(parts.password, Qt::Key_Escape);
        } else {
            QTest::mouseClick(parts.cancel, Qt::LeftButton);
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(QDialog::Rejected, dialog.result());
    }
}

// The caller splits the answer at the first line feed: a line break in the login would move
// the rest of the login into the password.
TEST(PasswordDialog, KeepsLineBreaksOutOfTheLogin) {
    const struct {
        const char* given;
        const char* want;
        bool password_focused;
    } kGiven[] = {
        {"alice\n", "alice", true},
        {"ali\r\nce", "alice", true},
        {"\n", "", false},
    };
    for (auto const& [given, want, password_focused] : kGiven) {
        SCOPED_TRACE(std::string("given login '") + given + "'");
        PasswordDialog dialog(nullptr, given);
        DialogParts parts(dialog);
        show_active(dialog);
        EXPECT_EQ(want, dialog.login());
        EXPECT_EQ(password_focused ? parts.password : parts.login, QApplication::focusWidget());
    }

    // Pasted: the breaks vanish, the letters around them stay, and typing goes on where the
    // paste ended.
    PasswordDialog dialog(nullptr, "");
    DialogParts parts(dialog);
    show_active(dialog);
    QTest::keyClicks(parts.login, "xy");
    QTest::keyClick(parts.login, Qt::Key_Left);
    QApplication::clipboard()->setText("a\nb\r\nc\n");
    QTest::keyClick(parts.login, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(parts.login, "!");
    EXPECT_EQ("xabc!y", dialog.login());

    // The password ends the record, so it keeps whatever it is given.
    QApplication::clipboard()->setText("p\nq");
    QTest::keyClick(parts.password, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ("p\nq", dialog.password());
}

}  // namespace
