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
    std::vector<QString> notes;  // hidden until an edit is refused
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        (label->isHidden() ? notes : labels).push_back(label->text());
        EXPECT_EQ(nullptr, label->buddy()) << label->text().toStdString();
    }
    EXPECT_EQ((std::vector<QString>{"Login:", "Password:"}), labels);
    EXPECT_EQ(std::vector<QString>(2, "Too long to fit: nothing was inserted"), notes);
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
        std::vector<QString> notes;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            (label->isHidden() ? notes : labels).push_back(label->text());
        }
        EXPECT_EQ((std::vector<QString>{"Имя пользователя:", "Пароль:"}), labels);
        EXPECT_EQ(std::vector<QString>(2, "Слишком длинный текст: ничего не вставлено"), notes);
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

// A field takes at most 32767 UTF-16 units. An edit that would take it past that is refused
// whole, never cut: the head of a password, sent after a Backspace, would be a password the
// person never typed. The field keeps what it had, and the note under it says why until the
// field's next change.
TEST(PasswordDialog, AnEditPastAFieldsLimitIsRefusedWhole) {
    const QString kFull(32767, 'x');
    const struct {
        const char* name;
        bool into_login;
        QString before;  // in the field first, pasted
        QString inserted;
        bool typed;  // or pasted
        bool refused;
    } kCases[] = {
        {"password pasted past the limit", false, "pw", QString(40000, 'x'), false, true},
        {"password pasted one unit past it", false, "", kFull + "y", false, true},
        {"password pasted up to the limit", false, "", kFull, false, false},
        {"a key typed into a full password", false, kFull, "y", true, true},
        {"login pasted past the limit", true, "bob", QString(40000, 'a'), false, true},
        // The line break would go, but a cut paste may have lost its own.
        {"login pasted past the limit, its line break and all", true, "", kFull + "\n", false,
         true},
        {"login pasted up to the limit with a line break", true, "", QString(32766, 'a') + "\n",
         false, false},
    };
    for (auto const& [name, into_login, before, inserted, typed, refused] : kCases) {
        SCOPED_TRACE(name);
        PasswordDialog dialog(nullptr, into_login ? QString() : QString("alice"));
        DialogParts parts(dialog);
        show_active(dialog);
        QLineEdit* field = into_login ? parts.login : parts.password;
        // The notes come first among the labels, the login's before the password's.
        QLabel* note = dialog.findChildren<QLabel*>().at(into_login ? 0 : 1);
        ASSERT_EQ("Too long to fit: nothing was inserted", note->text());
        field->setFocus();
        QApplication::clipboard()->setText(before);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(before, field->text());

        if (typed) {
            QTest::keyClicks(field, inserted);
        } else {
            QApplication::clipboard()->setText(inserted);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        }
        QString want = before;
        if (!refused) {
            want += inserted;
            want.remove('\n');
        }
        EXPECT_EQ(want.size(), field->text().size());
        EXPECT_TRUE(want == field->text());
        EXPECT_EQ(refused, note->isVisible());
        if (refused) {
            EXPECT_GT(note->geometry().top(), field->geometry().bottom()) << "not below its field";
            EXPECT_TRUE(dialog.rect().contains(note->geometry())) << "outside the window";
        }
        // The next change of the field takes the note away again.
        if (field->text().isEmpty()) {
            QTest::keyClicks(field, "z");
        } else {
            QTest::keyClick(field, Qt::Key_Backspace);
        }
        EXPECT_FALSE(note->isVisible());
    }

    // After a refused paste, Backspace and Ok send what the person typed, nothing of the paste.
    PasswordDialog dialog(nullptr, "alice");
    DialogParts parts(dialog);
    show_active(dialog);
    QTest::keyClicks(parts.password, "pw");
    QApplication::clipboard()->setText(QString(40000, 'x'));
    QTest::keyClick(parts.password, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(parts.password, Qt::Key_Backspace);
    QTest::keyClick(parts.password, Qt::Key_Return);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ("p", dialog.password());
}

// A login given longer than a field takes is refused whole as well: the field starts empty,
// says why, and has the focus.
TEST(PasswordDialog, ALoginGivenPastTheLimitIsRefusedWhole) {
    PasswordDialog dialog(nullptr, QString(40000, 'a'));
    DialogParts parts(dialog);
    show_active(dialog);
    EXPECT_EQ("", dialog.login());
    EXPECT_EQ(parts.login, QApplication::focusWidget());
    int shown = 0;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text() == "Too long to fit: nothing was inserted" && label->isVisible()) {
            ++shown;
            EXPECT_GT(label->geometry().top(), parts.login->geometry().bottom());
            EXPECT_LT(label->geometry().bottom(), parts.password->geometry().top());
        }
    }
    EXPECT_EQ(1, shown);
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
