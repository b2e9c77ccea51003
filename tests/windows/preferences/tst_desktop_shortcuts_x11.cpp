// The shortcut editor's offer to bind our shortcuts in the desktop's own
// settings, as a user meets it in the preferences window under a window
// manager: the consent dialog lists what will be written and Cancel writes
// nothing; Add writes GNOME's real settings (a private keyfile) beside the
// user's own entry; a changed shortcut updates its entry; Remove takes them
// out. Where we cannot write, the commands to bind are shown and copied.
// Pictures of the panel and the dialog go to build/screens/.
#include "PreferencesFixture.h"
#include "testing/LayoutCheck.h"
#include "platform/desktop/CommandRunner.h"
#include "platform/desktop/GSettingsText.h"
#include "platform/desktop/GnomeCustomKeybindings.h"
#include "windows/preferences/DesktopShortcutsPanel.h"
#include "windows/preferences/EditableShortcutsCard.h"
#include "windows/preferences/SettingsView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kUserPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");

QString readSetting(const QStringList &arguments) {
    return QString::fromUtf8(CommandRunner::run(QStringLiteral("gsettings"), arguments).output).trimmed();
}

QStringList bindingList() {
    return GSettingsText::parseStringArray(readSetting({"get", kMediaKeys, "custom-keybindings"}))
        .value_or(QStringList{});
}

QString bindingOf(const QString &action) {
    return readSetting(
        {"get", kMediaKeys + ".custom-keybinding:" + GnomeCustomKeybindings::pathFor(action), "binding"});
}

QMessageBox *consentDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("desktop-shortcuts-consent") && widget->isVisible())
            return qobject_cast<QMessageBox *>(widget);
    }
    return nullptr;
}

QPushButton *dialogButton(QMessageBox *dialog, const QString &text) {
    for (QAbstractButton *button : dialog->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text) return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// The consent dialog's text as the user reads it, one entry a line as laid
// out in its label (a command broken at a hyphen would span two).
QStringList consentLines(QMessageBox *dialog) {
    QStringList lines;
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->objectName() != QLatin1String("qt_msgbox_label")) continue;
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        document.setTextWidth(label->contentsRect().width());
        (void)document.size();  // lays the text out
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                lines << block.text().mid(line.textStart(), line.textLength()).trimmed();
            }
        }
    }
    return lines;
}

// What of the panel is cut off or overlaps, as the window shows it.
QStringList panelFaults(const QWidget *panel) {
    return LayoutCheck::clippedTexts(panel) + LayoutCheck::overlappingControls(panel);
}

// Scrolls the preferences section to `widget`, as a user would.
void bringIntoView(SettingsView &view, QWidget *widget) {
    for (QScrollArea *area : view.findChildren<QScrollArea *>()) {
        if (area->isAncestorOf(widget)) area->ensureWidgetVisible(widget);
    }
}

}  // namespace

class TestDesktopShortcutsX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QVERIFY(m_home.isValid());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", m_home.path().toLocal8Bit());
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
    }

    void gnomeOfferAsksFirstAndKeepsEntriesInStep() {
        // The user's own shortcut, there before us.
        readSetting({"set", kMediaKeys, "custom-keybindings", GSettingsText::stringArray({kUserPath})});
        PreferencesFixture f;
        f.vault.open();
        f.services.desktopShortcuts = std::make_shared<GnomeCustomKeybindings>(QStringLiteral("/usr/bin/quibra"));
        SettingsView view(f.services, SettingsTab::general);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *panel = view.section()->findChild<DesktopShortcutsPanel *>();
        QVERIFY(panel);
        auto *add = panel->findChild<QPushButton *>(QStringLiteral("desktop-shortcuts-add"));
        auto *remove = panel->findChild<QPushButton *>(QStringLiteral("desktop-shortcuts-remove"));
        QTRY_VERIFY(add->isEnabled());
        QVERIFY(!panel->installed());
        bringIntoView(view, panel);
        QTRY_VERIFY2(panelFaults(panel).isEmpty(), qPrintable(panelFaults(panel).join(QLatin1Char('\n'))));
        QVERIFY(view.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/desktop-shortcuts-gnome-window.png")));
        QVERIFY(panel->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/desktop-shortcuts-gnome-offer.png")));

        // Cancel: nothing written.
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(consentDialog());
        QMessageBox *dialog = consentDialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Each command on a line of its own, whole: never broken at a hyphen,
        // and the dialog is wide enough for the longest; its buttons fit.
        const QStringList lines = consentLines(dialog);
        const int shortcut = int(lines.indexOf(QStringLiteral("Ctrl+Super+C \u2014 Full Screen Snip:")));
        QVERIFY2(shortcut >= 0, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.value(shortcut + 1), QStringLiteral("/usr/bin/quibra --action full-snip"));
        QVERIFY(lines.contains(QStringLiteral("/usr/bin/quibra --action capture-vault")));
        QVERIFY(lines.join(QLatin1Char(' ')).contains(QStringLiteral("Your other shortcuts stay as they are")));
        QTRY_VERIFY2(LayoutCheck::clippedTexts(dialog).isEmpty(),
                     qPrintable(LayoutCheck::clippedTexts(dialog).join(QLatin1Char('\n'))));
        QVERIFY(dialog->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/desktop-shortcuts-gnome-consent.png")));
        QTest::mouseClick(dialogButton(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTRY_VERIFY(!consentDialog());
        QVERIFY(!panel->busy());
        QCOMPARE(bindingList(), QStringList{kUserPath});

        // Add: our six beside the user's entry.
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(consentDialog());
        QTest::mouseClick(dialogButton(consentDialog(), QStringLiteral("Add Shortcuts")), Qt::LeftButton);
        QTRY_VERIFY(panel->installed());
        QCOMPARE(bindingList().size(), 7);
        QCOMPARE(bindingList().first(), kUserPath);
        QCOMPARE(bindingOf(QStringLiteral("full-snip")), QStringLiteral("'<Control><Super>c'"));
        QTRY_VERIFY(remove->isVisible() && remove->isEnabled());
        QVERIFY(!add->isVisible());
        QVERIFY(panel->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/desktop-shortcuts-gnome-added.png")));

        // A changed shortcut updates its entry.
        EditableShortcutsCard *card = view.findChild<EditableShortcutsCard *>();
        QVERIFY(card->attemptCommit(EditableShortcutsCard::rows().front(), 3, 0x1000 | 0x100));
        QTRY_COMPARE(bindingOf(QStringLiteral("full-snip")), QStringLiteral("'<Control><Super>f'"));
        QTRY_VERIFY(!panel->busy());

        // Remove: only the user's entry is left.
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_VERIFY(!panel->installed() && !panel->busy());
        QCOMPARE(bindingList(), QStringList{kUserPath});
        QTRY_VERIFY(add->isVisible());
    }

    void elsewhereTheCommandsAreShownToCopy() {
        PreferencesFixture f;
        f.vault.open();
        f.services.desktopShortcuts = std::make_shared<ManualDesktopShortcuts>(QStringLiteral("/usr/bin/quibra"));
        SettingsView view(f.services, SettingsTab::general);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *panel = view.section()->findChild<DesktopShortcutsPanel *>();
        QVERIFY(panel);
        QVERIFY(!panel->findChild<QPushButton *>(QStringLiteral("desktop-shortcuts-add")));
        auto *command = panel->findChild<QLineEdit *>(QStringLiteral("command-area-snip"));
        QVERIFY(command);
        QCOMPARE(command->text(), QStringLiteral("/usr/bin/quibra --action area-snip"));
        QVERIFY(command->isReadOnly());
        bringIntoView(view, panel);
        QTRY_VERIFY2(panelFaults(panel).isEmpty(), qPrintable(panelFaults(panel).join(QLatin1Char('\n'))));
        QToolButton *copy = nullptr;
        for (QToolButton *button : panel->findChildren<QToolButton *>()) {
            if (button->accessibleName() == QLatin1String("Copy the command of Select Area Snip")) copy = button;
        }
        QVERIFY(copy);
        QTest::mouseClick(copy, Qt::LeftButton);
        QTRY_COMPARE(QApplication::clipboard()->text(), command->text());
        QVERIFY(panel->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/desktop-shortcuts-manual.png")));
    }

private:
    QTemporaryDir m_home;
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestDesktopShortcutsX11)
#include "tst_desktop_shortcuts_x11.moc"
