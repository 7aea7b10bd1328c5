#include "password-dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

// Points at the widgets; the dialog owns them through the toolkit's parent and child ownership.
struct PasswordDialogPrivate {
    QLineEdit* loginEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};

namespace {

// The most a field takes, in UTF-16 units: QLineEdit's own default.
constexpr int kMaxFieldLength = 32767;

// What a field accepts. QLineEdit cuts an insertion at the field's maximum length without a
// word, and the head of a password is not the password: sent after an edit or two, it would be
// one the person never typed. So the field's own maximum is one unit above the limit, and an
// edit that leaves more than the limit (a cut one included) is found invalid: QLineEdit then
// undoes it whole, the field keeps what it had, and the note under the field says why.
//
// The login's rule also drops line breaks. The caller reads our answer as the login, a line
// feed and the password, so a line break inside the login would move its tail into the
// password. QLineEdit takes line breaks from a paste or from setText, and the usual source is a
// login copied together with its line end: dropping the breaks (rather than refusing the paste
// or keeping only the first line) leaves what the person meant in that case and never loses the
// letters around them. They count against the limit: a cut paste may have lost its own.
class FieldRule : public QValidator {
  public:
    FieldRule(QLineEdit* field, QLabel* note, bool drop_line_breaks)
        : QValidator(field), note_(note), drop_line_breaks_(drop_line_breaks) {}

    State validate(QString& input, int& pos) const override {
        if (input.size() > kMaxFieldLength) {
            note_->show();
            return Invalid;
        }
        if (drop_line_breaks_) {
            // From the end, so that each index still counts in the text as it was given.
            int cursor = pos;
            for (int i = input.size() - 1; i >= 0; --i) {
                if (input.at(i) == QLatin1Char('\n') || input.at(i) == QLatin1Char('\r')) {
                    input.remove(i, 1);
                    if (i < pos) {
                        --cursor;
                    }
                }
            }
            pos = cursor;
        }
        return Acceptable;
    }

  private:
    QLabel* note_;
    bool drop_line_breaks_;
};

// Looks at the characters where they stand. QString::simplified() would judge the same (it
// drops exactly the characters that QChar::isSpace() names) but builds a copy of the password
// at every keystroke and frees it without wiping it.
bool holds_more_than_white_space(const QString& text) {
    for (const QChar c : text) {
        if (!c.isSpace()) {
            return true;
        }
    }
    return false;
}

// A field of the dialog with its rule, and its note, hidden until an edit is refused and
// again after the next change.
QLineEdit* new_field(QWidget* dialog, QLabel* note, bool drop_line_breaks) {
    auto* field = new QLineEdit(dialog);
    field->setMaxLength(kMaxFieldLength + 1);
    field->setValidator(new FieldRule(field, note, drop_line_breaks));
    QObject::connect(field, SIGNAL(textChanged(QString)), note, SLOT(hide()));
    return field;
}

QLabel* new_note(QWidget* dialog) {
    auto* note = new QLabel(PasswordDialog::tr("Too long to fit: nothing was inserted"), dialog);
    note->hide();
    return note;
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent, const QString& login)
    : QDialog(parent), d(new PasswordDialogPrivate) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("CUPS password"));

    QLabel* loginNote = new_note(this);
    d->loginEdit = new_field(this, loginNote, true);
    // Refused whole, as a paste would be: the field starts empty and says why.
    if (login.size() <= kMaxFieldLength) {
        d->loginEdit->setText(login);
    } else {
        loginNote->show();
    }
    d->loginEdit->setMinimumWidth(200);
    d->loginEdit->setAccessibleName(tr("Login"));

    QLabel* passwordNote = new_note(this);
    d->passwordEdit = new_field(this, passwordNote, false);
    d->passwordEdit->setMinimumWidth(200);
    d->passwordEdit->setEchoMode(QLineEdit::Password);
    d->passwordEdit->setAccessibleName(tr("Password"));

    // Without a login the toolkit gives the focus to the first field of the chain when the
    // window is shown; with one, the person only has to type the password.
    if (!d->loginEdit->text().isEmpty()) {
        d->passwordEdit->setFocus(Qt::OtherFocusReason);
    }

    d->okButton = new QPushButton(tr("Ok"), this);
    d->okButton->setEnabled(false);
    d->cancelButton = new QPushButton(tr("Cancel"), this);

    auto* box = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Login") + ":", this), 0, 0);
    grid->addWidget(d->loginEdit, 0, 1);
    grid->addWidget(loginNote, 1, 1);
    grid->addWidget(new QLabel(tr("Password") + ":", this), 2, 0);
    grid->addWidget(d->passwordEdit, 2, 1);
    grid->addWidget(passwordNote, 3, 1);
    box->addLayout(grid, 0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(0);
    buttons->addWidget(d->okButton);
    buttons->addWidget(d->cancelButton);
    box->addLayout(buttons, 0);

    // Either field can be the one edited last, so an edit of either judges Ok again.
    connect(d->loginEdit, SIGNAL(textChanged(QString)), this, SLOT(textChanged(QString)));
    connect(d->passwordEdit, SIGNAL(textChanged(QString)), this, SLOT(textChanged(QString)));
    connect(d->okButton, SIGNAL(clicked()), this, SLOT(accept()));
    connect(d->cancelButton, SIGNAL(clicked()), this, SLOT(reject()));

    setLayout(box);
    adjustSize();

    textChanged(QString());
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::login() const {
    return d->loginEdit->text();
}

QString PasswordDialog::password() const {
    return d->passwordEdit->text();
}

void PasswordDialog::textChanged(const QString& /*text*/) {
    // text() shares the field's buffer rather than copying it; the argument is not used, as
    // it names only the field that changed.
    d->okButton->setEnabled(holds_more_than_white_space(d->passwordEdit->text()) &&
                            holds_more_than_white_space(d->loginEdit->text()));
}
