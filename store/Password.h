#pragma once

#include <QString>

// Passwords are kept as salted yescrypt hashes, never as plain text.
//
// The hasher takes at most maxPasswordBytes bytes (UTF-8) and stops at a NUL: a longer
// password, or one with a NUL character, is refused by hashPassword() with a message
// for the user (StoreError) and matches no stored hash in verifyPassword().
constexpr int maxPasswordBytes = 511;

QString hashPassword(const QString &password);
// True when `password` is the one `stored` was made from. An empty stored text
// stands for the empty password (a user row without a password).
bool verifyPassword(const QString &password, const QString &stored);
// Throws StoreError with the message for the user when the hasher cannot take
// `password` whole (a NUL, or more than maxPasswordBytes bytes).
void checkPassword(const QString &password);
