// The Account tab: which card shows, the masked key, copying it, signing
// in and out, and pasting a key by hand.
#include "PreferencesFixture.h"
#include "core/PendingSignIn.h"
#include "windows/preferences/AccountKey.h"
#include "windows/preferences/AccountSettingsSection.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using Card = AccountSettingsSection::Card;

// Drives an account section through its buttons and setters, then reads the result from the
// settings, the shown card, the clipboard and the recorded addresses. The tests that need a
// section build their own fixture first, so a key stored by one does not reach the next, and the
// section is destroyed before the services it was given. Where a test has a partner ending in
// _data, Qt Test runs it once per row of that table.
class TestAccountSection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void maskedKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("masked");
        const QString twelve(12, QChar(0x2022));
        // A key of five or forty characters gets the same twelve bullets before its last four, so
        // the mask does not tell the length. "abc" shows none of its characters: a tail of four
        // would be the whole key.
        QTest::newRow("forty characters") << QString(36, 'a') + "WXYZ" << twelve + "WXYZ";
        QTest::newRow("five") << "abcde" << twelve + "bcde";
        QTest::newRow("three") << "abc" << QString(8, QChar(0x2022));
        QTest::newRow("empty") << "" << QString(8, QChar(0x2022));
    }
    void maskedKeys() {
        QFETCH(QString, key);
        QFETCH(QString, masked);
        QCOMPARE(AccountKey::masked(key), masked);
    }

    // A pasted key goes into a request header: anything but printable
    // ASCII, and anything too long, is refused.
    void pastedKeys_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "qb_live_0123456789abcdef" << true;
        QTest::newRow("spaces around") << "  abc \n" << true;
        // Trimming reaches just the ends, so the CR LF here would stay in the header value, end
        // that line and start a second header.
        QTest::newRow("inner line break") << "abc\r\nX-Injected: 1" << false;
        QTest::newRow("inner space") << "abc def" << false;
        QTest::newRow("tab") << "abc\tdef" << false;
        QTest::newRow("non-ASCII") << QString("clé") << false;
        QTest::newRow("512") << QString(512, 'k') << true;
        QTest::newRow("513") << QString(513, 'k') << false;
    }
    void pastedKeys() {
        QFETCH(QString, pasted);
        QFETCH(bool, accepted);
        QCOMPARE(!AccountKey::problem(pasted).has_value(), accepted);
        PreferencesFixture f;
        AccountSettingsSection section(f.services);
        section.setShowManualEntry(true);
        section.setDraftKey(pasted);
        QTest::mouseClick(section.saveKeyButton(), Qt::LeftButton);
        // An accepted key is stored trimmed: the "spaces around" row becomes "abc". A refused one
        // leaves the stored key empty, as the fixture began, and sets a message instead.
        QCOMPARE(f.settings().licenseKey(), accepted ? pasted.trimmed() : QString());
        QCOMPARE(section.manualKeyMessage().isEmpty(), accepted);
        QCOMPARE(section.card(), accepted ? Card::signedIn : Card::signedOut);
    }

    void whitespaceOnlyKeysCannotBeSaved() {
        PreferencesFixture f;
        AccountSettingsSection section(f.services);
        section.setShowManualEntry(true);
        section.setDraftKey("   ");
        QVERIFY(!section.saveKeyButton()->isEnabled());
        section.setDraftKey(" a ");
        QVERIFY(section.saveKeyButton()->isEnabled());
    }

    void cardsFollowTheSettings() {
        PreferencesFixture f;
        AccountSettingsSection section(f.services);
        QCOMPARE(section.card(), Card::signedOut);
        f.settings().setLicenseKey("   ");  // only spaces: still signed out, and the draft shows them
        // A new section takes its draft from the stored key as it stands, so this one is built
        // after the key is set.
        AccountSettingsSection spaces(f.services);
        QCOMPARE(spaces.card(), Card::signedOut);
        QCOMPARE(spaces.draftKey(), QString("   "));
        f.settings().setLicenseKey("old-key-1234");
        // The first section was built before this key was stored; its card must follow without
        // being rebuilt and without a turn of the event loop.
        QCOMPARE(section.card(), Card::signedIn);
        f.settings().setIsConnectingAccount(true);  // an exchange runs: whatever the key
        QCOMPARE(section.card(), Card::connecting);
        f.settings().setIsConnectingAccount(false);
        QCOMPARE(section.card(), Card::signedIn);
    }

    void revealCopyAndSignOut() {
        PreferencesFixture f;
        f.settings().setLicenseKey("key-with-40-characters-0123456789abcdefg");
        AccountSettingsSection section(f.services);
        QCOMPARE(section.keyText(), QString(12, QChar(0x2022)) + "defg");
        section.toggleKeyVisible();
        QCOMPARE(section.keyText(), f.settings().licenseKey());

        QTest::mouseClick(section.copyButton(), Qt::LeftButton);
        const QMimeData *copied = QApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), f.settings().licenseKey());
        // Clipboard managers that know this hint, such as KDE's Klipper, keep the entry out of
        // their history.
        QCOMPARE(copied->data("x-kde-passwordManagerHint"), QByteArray("secret"));
        QVERIFY(section.didCopy());
        QTRY_VERIFY_WITH_TIMEOUT(!section.didCopy(), 4000);

        // Signing out happens while the key is visible, so the check below shows that visibility
        // is reset and not merely at its default.
        section.signOut();
        QCOMPARE(f.settings().licenseKey(), QString());
        QCOMPARE(section.card(), Card::signedOut);
        QVERIFY(!section.isKeyVisible());
        QVERIFY(!section.showManualEntry());
        // The old key must not linger in the draft, or it would be there when manual entry opens
        // next.
        QCOMPARE(section.draftKey(), QString());
        section.setShowManualEntry(true);
        QCOMPARE(section.manualField()->echoMode(), QLineEdit::Password);
    }

    // The browser sign-in starts a pending sign-in, so the link that comes
    // back connects without asking.
    void pagesOpenAtTheServiceAddress() {
        PreferencesFixture f;
        PendingSignIn pending;
        f.services.pendingSignIn = &pending;
        AccountSettingsSection section(f.services);
        QTest::mouseClick(section.signInButton(), Qt::LeftButton);
        QVERIFY(pending.isPending());
        QCOMPARE(f.openedUrls.value(0), QUrl("https://quibra.test/app-auth.php"));
        const AccountPages pages = AccountPages::fromBaseURL("https://quibra.test/");
        QCOMPARE(pages.registration, std::optional(QUrl("https://quibra.test/register?source=linux")));
        QCOMPARE(pages.dashboard, std::optional(QUrl("https://quibra.test/dashboard")));
    }

    void withoutAServiceTheSignInIsOff_data() {
        QTest::addColumn<QString>("base");
        QTest::newRow("none") << "";
        QTest::newRow("not a web address") << "file:///etc/passwd";
        // A path appended to this base would land in the query instead of naming a page.
        QTest::newRow("with a query") << "https://quibra.test/?next=evil";
    }
    void withoutAServiceTheSignInIsOff() {
        QFETCH(QString, base);
        PreferencesFixture f;
        f.services.accountPages = AccountPages::fromBaseURL(base);
        QVERIFY(!f.services.accountPages.available());
        QVERIFY(!f.services.accountPages.unavailableReason.isEmpty());
        AccountSettingsSection section(f.services);
        QVERIFY(!section.signInButton()->isEnabled());
        // A disabled button ignores clicks, so the method is called directly: it must refuse by
        // itself.
        section.signIn();
        QVERIFY(f.openedUrls.isEmpty());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAccountSection)
#include "tst_account_section.moc"
