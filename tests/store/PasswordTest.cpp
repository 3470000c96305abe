#include "Password.h"
#include "StoreError.h"

#include <gtest/gtest.h>

TEST(Password, HashesAreSaltedAndVerify) {
    const QString a = hashPassword("秘密1");
    const QString b = hashPassword("秘密1");
    EXPECT_NE(a, b); // salted
    EXPECT_FALSE(a.contains("秘密1"));
    EXPECT_TRUE(verifyPassword("秘密1", a));
    EXPECT_TRUE(verifyPassword("秘密1", b));
    for (const char *wrong : {"秘密", "秘密1 ", "", "秘密2"})
        EXPECT_FALSE(verifyPassword(QString::fromUtf8(wrong), a)) << wrong;
    EXPECT_FALSE(verifyPassword("Abc", hashPassword("abc"))); // letter case counts
}

TEST(Password, EmptyStoredTextStandsForTheEmptyPassword) {
    EXPECT_TRUE(verifyPassword("", ""));
    EXPECT_FALSE(verifyPassword("x", ""));
    EXPECT_TRUE(verifyPassword("", hashPassword("")));
    // A stored text that is no hash matches nothing typed.
    EXPECT_FALSE(verifyPassword("plain", "plain"));
}

// The hasher reads up to a NUL: a password with one would be hashed only up to it.
TEST(Password, ANulIsRefusedAndMatchesNothing) {
    const QString withNul = QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("xyz");
    try {
        hashPassword(withNul);
        FAIL() << "a password with a NUL was hashed";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("密码里不能有空字符（NUL）"));
    }
    EXPECT_THROW(checkPassword(QString(QChar(u'\0'))), StoreError);
    // "abc" hashed the same as "abc\0xyz" did: the longer one no longer matches it.
    const QString stored = hashPassword(QStringLiteral("abc"));
    EXPECT_FALSE(verifyPassword(withNul, stored));
    EXPECT_TRUE(verifyPassword(QStringLiteral("abc"), stored));
}

// The hasher takes 511 bytes: the limit is named, in bytes and what they mean.
TEST(Password, OverTheHashersLimitSaysTheLimit) {
    EXPECT_EQ(maxPasswordBytes, 511);
    const QString longest(maxPasswordBytes, QLatin1Char('a'));
    const QString stored = hashPassword(longest);
    EXPECT_TRUE(verifyPassword(longest, stored));
    EXPECT_FALSE(verifyPassword(longest.left(510), stored));

    const QString tooLong(maxPasswordBytes + 1, QLatin1Char('a'));
    try {
        hashPassword(tooLong);
        FAIL() << "a password over the limit was hashed";
    } catch (const StoreError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("密码太长：最多 511 个字节（一个汉字占 3 个字节，一个英文字母或"
                                 "数字占 1 个），输入的密码有 512 个字节"));
    }
    EXPECT_FALSE(verifyPassword(tooLong, stored));
    // 170 Chinese characters are 510 bytes; 171 are 513.
    EXPECT_NO_THROW(hashPassword(QString(170, QChar(u'密'))));
    EXPECT_THROW(hashPassword(QString(171, QChar(u'密'))), StoreError);
}
