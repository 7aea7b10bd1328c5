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

// The caller reads our answer as the login, a line feed and the password, so a line break
// inside the login would move its tail into the password. QLineEdit takes line breaks from a
// paste or from setText, and the usual source is a login copied together with its line end:
// dropping the breaks (rather than refusing the paste or keeping only the first line) leaves
// what the person meant in that case and never loses the letters around them.
class LineBreakFilter : public QValidator {
  public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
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
        return Acceptable;
    }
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

// A field cuts a paste (or a login given on the command line) at its maximum length without a
// word, so a text that fills the field may well be the head of a longer one: sent, it would be
// a password or a login other than the one meant. A text one unit shorter is certainly whole.
bool below_its_limit(const QLineEdit* field) {
    return field->text().size() < field->maxLength();
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent, const QString& login)
    : QDialog(parent), d(new PasswordDialogPrivate) {
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("CUPS password"));

    d->loginEdit = new QLineEdit(this);
    d->loginEdit->setValidator(new LineBreakFilter(d->loginEdit));
    d->loginEdit->setText(login);
    d->loginEdit->setMinimumWidth(200);
    d->loginEdit->setAccessibleName(tr("Login"));

    d->passwordEdit = new QLineEdit(this);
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
    grid->addWidget(new QLabel(tr("Password") + ":", this), 1, 0);
    grid->addWidget(d->passwordEdit, 1, 1);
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
                            holds_more_than_white_space(d->loginEdit->text()) &&
                            below_its_limit(d->passwordEdit) && below_its_limit(d->loginEdit));
}
