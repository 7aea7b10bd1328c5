// The modal Login/Password window of kesso.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

struct PasswordDialogPrivate;

class PasswordDialog : public QDialog {
    Q_OBJECT

  public:
    // Builds the whole window. A login that is not empty (white space counts) sends the
    // keyboard focus to the password field; otherwise the login field takes it when shown.
    PasswordDialog(QWidget* parent, const QString& login);
    ~PasswordDialog() override;

    // The fields' current texts, unchanged.
    QString login() const;
    QString password() const;

  protected slots:
    // Enables Ok when the password and the login both hold more than white space, and disables
    // it otherwise. Run on every change of either field; reads both fields themselves, without
    // copying their texts; the argument is unused. A field never holds a text cut short: an
    // edit that would take it past 32767 UTF-16 units is refused whole.
    void textChanged(const QString& text);

  private:
    std::unique_ptr<PasswordDialogPrivate> d;
};
