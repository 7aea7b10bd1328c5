<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PasswordDialog</name>
    <message>
        <source>CUPS password</source>
        <translation>Пароль CUPS</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Too long to fit: nothing was inserted</source>
        <translation>Слишком длинный текст: ничего не вставлено</translation>
    </message>
</context>
</TS>
