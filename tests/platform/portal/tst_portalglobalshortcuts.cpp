#include "FakeGlobalShortcutsPortal.h"
#include "platform/portal/PortalGlobalShortcuts.h"

#include <QTest>

namespace {

constexpr quint32 kCtrlSuper = 0x1000 | 0x100;
constexpr quint32 kCtrlAlt = 0x1000 | 0x800;
constexpr quint32 kKeyC = 8;
constexpr quint32 kKeyX = 7;

const HotKeyName kFullSnip{QStringLiteral("full-snip"), QStringLiteral("Full Screen Snip")};
const HotKeyName kAreaSnip{QStringLiteral("area-snip"), QStringLiteral("Select Area Snip")};

// The backend against a stand-in portal, with what it reported.
struct KeysUnderTest {
    QList<quint32> presses;
    QList<QStringList> refusals;
    PortalGlobalShortcuts keys;

    explicit KeysUnderTest(const QString &service)
        : keys([&] {
              PortalGlobalShortcuts::Options options;
              options.endpoint.service = service;
              options.sessionTimeoutMs = 5000;
              options.bindTimeoutMs = 5000;
              return options;
          }()) {
        keys.setPressHandler([this](quint32 id) { presses.append(id); });
        keys.setRefusalHandler([this](const QStringList &names, const QString &) { refusals.append(names); });
    }
    // Waits until the portal has nothing more to do.
    bool settle() {
        return QTest::qWaitFor([this] { return !keys.busy(); }, 10000);
    }
};

}  // namespace

// The app's shortcuts bound by action name through the portal's
// GlobalShortcuts: one bind for a round of grabs, presses reach the
// caller's ids, registering the same keys again (also after releasing them
// all) asks nothing, a changed key binds afresh in a new session, a refusal
// is told once, no portal is a refusal too.
class TestPortalGlobalShortcuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsNamedShortcutsAndDeliversPresses() {
        FakeGlobalShortcutsPortal portal;
        QVERIFY(portal.registered());
        PortalEndpoint endpoint;
        endpoint.service = portal.service();
        QVERIFY(PortalGlobalShortcuts::offered(endpoint, 2000));
        KeysUnderTest under(portal.service());
        QVERIFY(under.keys.grabNamed(1, kKeyC, kCtrlSuper, kFullSnip).ok());
        QVERIFY(under.keys.grabNamed(2, kKeyX, kCtrlSuper, kAreaSnip).ok());
        // Esc held for a moment has no name: never put before the user.
        const HotKeyGrabResult escape = under.keys.grab(3, 53, 0);
        QCOMPARE(escape.code, HotKeyGrabResult::Code::failed);
        QVERIFY(under.settle());
        QCOMPARE(portal.sessions(), 1);
        QCOMPARE(portal.binds(), 1);
        QString session;
        const QMap<QString, QString> bound = portal.lastBound(&session);
        QCOMPARE(bound, (QMap<QString, QString>{{"full-snip", "CTRL+LOGO+c"}, {"area-snip", "CTRL+LOGO+x"}}));
        QCOMPARE(under.keys.boundSession(), session);

        // A press of another session is not ours; the next one proves the
        // first was read.
        portal.press(session + QStringLiteral("other"), QStringLiteral("full-snip"));
        portal.press(session, QStringLiteral("area-snip"));
        QTRY_COMPARE(under.presses, QList<quint32>{2});

        // The same keys registered again under new ids: nothing asked.
        under.keys.ungrab(1);
        under.keys.ungrab(2);
        QVERIFY(under.keys.grabNamed(4, kKeyC, kCtrlSuper, kFullSnip).ok());
        QVERIFY(under.keys.grabNamed(5, kKeyX, kCtrlSuper, kAreaSnip).ok());
        QVERIFY(under.settle());
        QCOMPARE(portal.sessions(), 1);
        QCOMPARE(portal.binds(), 1);
        portal.press(session, QStringLiteral("full-snip"));
        QTRY_COMPARE(under.presses, (QList<quint32>{2, 4}));
        QCOMPARE(under.refusals.size(), 0);
    }

    void changedKeyRebindsInANewSession() {
        FakeGlobalShortcutsPortal portal;
        QVERIFY(portal.registered());
        KeysUnderTest under(portal.service());
        under.keys.grabNamed(1, kKeyC, kCtrlSuper, kFullSnip);
        under.keys.grabNamed(2, kKeyX, kCtrlSuper, kAreaSnip);
        QVERIFY(under.settle());
        const QString first = under.keys.boundSession();
        QVERIFY(!first.isEmpty());

        under.keys.ungrab(1);
        under.keys.ungrab(2);
        under.keys.grabNamed(3, kKeyC, kCtrlAlt, kFullSnip);
        under.keys.grabNamed(4, kKeyX, kCtrlSuper, kAreaSnip);
        QVERIFY(under.settle());
        QCOMPARE(portal.sessions(), 2);
        QString second;
        QCOMPARE(portal.lastBound(&second).value("full-snip"), QStringLiteral("CTRL+ALT+c"));
        QVERIFY(second != first);
        QTRY_COMPARE(portal.sessionCloses(), 1);

        portal.press(first, QStringLiteral("full-snip"));
        portal.press(second, QStringLiteral("full-snip"));
        QTRY_COMPARE(under.presses, QList<quint32>{3});

        // Every shortcut released, as while the editor listens for a key:
        // presses are dropped, and the same keys come back without a new
        // session (a new session may mean a dialog for the user).
        // A second client of the portal proves, by its own press sent
        // after ours, that ours was read.
        KeysUnderTest witness(portal.service());
        witness.keys.grabNamed(1, kKeyC, kCtrlSuper, kFullSnip);
        QVERIFY(witness.settle());
        under.keys.ungrab(3);
        under.keys.ungrab(4);
        QVERIFY(under.settle());
        portal.press(second, QStringLiteral("full-snip"));
        portal.press(witness.keys.boundSession(), QStringLiteral("full-snip"));
        QTRY_COMPARE(witness.presses, QList<quint32>{1});
        QCOMPARE(under.presses, QList<quint32>{3});
        under.keys.grabNamed(5, kKeyC, kCtrlAlt, kFullSnip);
        under.keys.grabNamed(6, kKeyX, kCtrlSuper, kAreaSnip);
        QVERIFY(under.settle());
        portal.press(second, QStringLiteral("area-snip"));
        QTRY_COMPARE(under.presses, (QList<quint32>{3, 6}));
        QCOMPARE(portal.sessions(), 3);  // ours twice, the witness's once
        QCOMPARE(portal.sessionCloses(), 1);
    }

    void refusalIsToldOnceUntilTheKeysChange() {
        FakeGlobalShortcutsPortal portal;
        QVERIFY(portal.registered());
        portal.setBindAnswer(1);
        KeysUnderTest under(portal.service());
        under.keys.grabNamed(1, kKeyC, kCtrlSuper, kFullSnip);
        under.keys.grabNamed(2, kKeyX, kCtrlSuper, kAreaSnip);
        QVERIFY(under.settle());
        QCOMPARE(under.refusals, (QList<QStringList>{{"Full Screen Snip", "Select Area Snip"}}));
        QVERIFY(under.keys.boundSession().isEmpty());
        QTRY_COMPARE(portal.sessionCloses(), 1);

        // Registered again as they were: the user is not asked again.
        under.keys.ungrab(1);
        under.keys.ungrab(2);
        under.keys.grabNamed(3, kKeyC, kCtrlSuper, kFullSnip);
        under.keys.grabNamed(4, kKeyX, kCtrlSuper, kAreaSnip);
        QVERIFY(under.settle());
        QCOMPARE(portal.binds(), 1);

        // A new combination is a new question, and this time it is allowed.
        portal.setBindAnswer(0);
        under.keys.ungrab(3);
        under.keys.grabNamed(5, kKeyC, kCtrlAlt, kFullSnip);
        QVERIFY(under.settle());
        QCOMPARE(portal.binds(), 2);
        QVERIFY(!under.keys.boundSession().isEmpty());
        QCOMPARE(under.refusals.size(), 1);
    }

    void noPortalIsARefusal() {
        KeysUnderTest under(QStringLiteral("org.quibra.test.nokeysportal%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(under.keys.grabNamed(1, kKeyC, kCtrlSuper, kFullSnip).ok());
        QVERIFY(under.settle());
        QCOMPARE(under.refusals, (QList<QStringList>{{"Full Screen Snip"}}));
        PortalEndpoint nowhere;
        nowhere.service = QStringLiteral("org.quibra.test.nokeysportal");
        QVERIFY(!PortalGlobalShortcuts::offered(nowhere, 2000));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPortalGlobalShortcuts)
#include "tst_portalglobalshortcuts.moc"
