#include "platform/linux/KGlobalAccelShortcuts.h"

#include "base/AppLog.h"
#include "base/Language.h"
#include "platform/DesktopKeyNames.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace talvo {
namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kComponent = QStringLiteral("talvo");
const QString kAction = QStringLiteral("toggle-dictation");
// KGlobalAccel's setShortcut flags: the action is present, and the key given is the one
// to use (not one remembered from an earlier run).
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;
// The modifiers KWin names in [ModifierOnlyShortcuts].
const QStringList kModifiers = {QStringLiteral("Meta"), QStringLiteral("Alt"), QStringLiteral("Control"),
                                QStringLiteral("Shift")};

// KDE's programs rewrite kwinrc under this lock (KWin, for one, saves its tiling there
// whenever it likes): each reads the file, merges its own changes and renames the result
// over it. A write of ours between such a read and its rename would be undone, so ours
// reads and writes under the same lock.
bool lockKwinrc(QLockFile& lock, const QString& kwinrc) {
    QDir().mkpath(QFileInfo(kwinrc).absolutePath());
    if (lock.tryLock(2000)) return true;
    appLog(QStringLiteral("kwinrc is bezet (%1): niet gewijzigd").arg(kwinrc));
    return false;
}

// A modifier as a key of its own, as KGlobalAccel 6 takes it; other keys as KDE names them.
int combinedKey(const QString& sequence) {
    static const std::pair<const char*, Qt::Key> modifiers[] = {
        {"Meta", Qt::Key_Meta}, {"Alt", Qt::Key_Alt}, {"Control", Qt::Key_Control}, {"Shift", Qt::Key_Shift}};
    for (const auto& [name, key] : modifiers)
        if (sequence == QLatin1String(name)) return static_cast<int>(key);
    return QKeySequence::fromString(sequence, QKeySequence::PortableText)[0].toCombined();
}

QDBusMessage call(const QString& method, const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(args);
    return QDBusConnection::sessionBus().call(message);
}

QString errorOf(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

bool isGroupLine(const QString& trimmed) { return trimmed.startsWith(QLatin1Char('[')); }

// The key of a "key=value" line, without KConfig's [$e]-style flags.
QString keyOf(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return {};
    QString key = line.left(equals).trimmed();
    const qsizetype flags = key.indexOf(QLatin1Char('['));
    return flags < 0 ? key : key.left(flags).trimmed();
}

struct Located {
    qsizetype groupLine = -1;  // the group's header, -1 when the group is missing
    qsizetype endLine = -1;    // the first line after the group
    qsizetype keyLine = -1;    // the key's line, -1 when absent
};

Located locate(const QStringList& lines, const QString& key) {
    const QString header = QStringLiteral("[%1]").arg(QLatin1String(kwin_modifier_only::kGroup));
    Located at;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (at.groupLine < 0) {
            if (trimmed == header) at.groupLine = i;
            continue;
        }
        if (isGroupLine(trimmed)) {
            at.endLine = i;
            return at;
        }
        if (keyOf(trimmed) == key) at.keyLine = i;
    }
    at.endLine = lines.size();
    return at;
}

}  // namespace

namespace kwin_modifier_only {

QString entryValue(const DBusMethod& target) {
    return QStringList{target.service, target.path, target.interface, target.method}.join(QLatin1Char(','));
}

QString value(const QString& kwinrc, const QString& key) {
    const QStringList lines = kwinrc.split(QLatin1Char('\n'));
    const Located at = locate(lines, key);
    if (at.keyLine < 0) return {};
    const QString& line = lines[at.keyLine];
    return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QString withEntry(const QString& kwinrc, const QString& key, const QString& newValue) {
    QStringList lines = kwinrc.split(QLatin1Char('\n'));
    // A file ending in a newline splits into a last empty line; new lines go before it.
    const bool endsInNewline = !kwinrc.isEmpty() && kwinrc.endsWith(QLatin1Char('\n'));
    if (endsInNewline) lines.removeLast();
    if (kwinrc.isEmpty()) lines.clear();
    const Located at = locate(lines, key);
    const QString entry = key + QLatin1Char('=') + newValue;
    if (at.keyLine >= 0) {
        lines[at.keyLine] = entry;
    } else if (at.groupLine >= 0) {
        // After the group's last entry, before blank lines that part it from the next.
        qsizetype insert = at.endLine;
        while (insert > at.groupLine + 1 && lines[insert - 1].trimmed().isEmpty()) --insert;
        lines.insert(insert, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QString());
        lines.append(QStringLiteral("[%1]").arg(QLatin1String(kGroup)));
        lines.append(entry);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString withoutEntry(const QString& kwinrc, const QString& key) {
    QStringList lines = kwinrc.split(QLatin1Char('\n'));
    const Located at = locate(lines, key);
    if (at.keyLine < 0) return kwinrc;
    lines.removeAt(at.keyLine);
    return lines.join(QLatin1Char('\n'));
}

bool readsGroup(const QString& supportInformation) {
    static const QRegularExpression version(QStringLiteral("KWin version: (\\d+)\\."));
    const QRegularExpressionMatch match = version.match(supportInformation);
    return !match.hasMatch() || match.captured(1).toInt() < 6;
}

}  // namespace kwin_modifier_only

KGlobalAccelShortcuts::KGlobalAccelShortcuts(DBusMethod toggle, QString kwinrcPath, QObject* parent)
    : ShortcutService(parent), toggle_(std::move(toggle)), kwinrcPath_(std::move(kwinrcPath)) {}

// The kwinrc entry the user agreed to stays, like any setting of theirs; the shortcut
// registered for this run goes.
KGlobalAccelShortcuts::~KGlobalAccelShortcuts() { unregisterAction(); }

QStringList KGlobalAccelShortcuts::actionId() {
    return {kComponent, kAction, QStringLiteral("Talvo"), t(QStringLiteral("Dicteren"), QStringLiteral("Dictate"))};
}

bool KGlobalAccelShortcuts::available() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // At login Talvo may start before it; the bus starts it on the first call then.
    return bus &&
           (bus->isServiceRegistered(kService).value() || bus->activatableServiceNames().value().contains(kService));
}

ShortcutBinding KGlobalAccelShortcuts::bind(const ShortcutKey& key, bool mayWriteSettings) {
    const auto names = desktopKeyNames(key.keyCode, key.flag);
    if (!names) {
        unbind();
        return {ShortcutBinding::State::Unavailable,
                t(QStringLiteral("KDE kan %1 niet als sneltoets binden: kies een andere toets").arg(key.label),
                  QStringLiteral("KDE cannot bind %1 as a shortcut: choose another key").arg(key.label))};
    }
    if (!names->kdeModifierOnly.isEmpty()) {
        if (!kwinReadsModifierGroup_) {
            QDBusMessage ask =
                QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                               QStringLiteral("org.kde.KWin"), QStringLiteral("supportInformation"));
            const QDBusReply<QString> info = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
            // A KWin not answering yet is asked again at the next bind.
            if (info.isValid()) kwinReadsModifierGroup_ = kwin_modifier_only::readsGroup(info.value());
        }
        if (kwinReadsModifierGroup_.value_or(true)) return bindModifier(key, names->kdeModifierOnly, mayWriteSettings);
        return bindSequence(key, names->kdeModifierOnly);
    }
    return bindSequence(key, names->kdeKeySequence);
}

ShortcutBinding KGlobalAccelShortcuts::bindSequence(const ShortcutKey& key, const QString& sequence) {
    // A modifier entry of ours would fire beside the new key.
    bool changed = false;
    for (const QString& modifier : kModifiers) changed = removeModifierEntry(modifier) || changed;
    if (changed) reconfigureKwin();
    modifierBound_.clear();

    const QStringList id = actionId();
    const auto refused = [&key](const QString& reason) {
        appLog(QStringLiteral("KGlobalAccel: %1 niet gebonden: %2").arg(key.label, reason));
        return ShortcutBinding{ShortcutBinding::State::Unavailable,
                               t(QStringLiteral("KDE bindt %1 niet: %2").arg(key.label, reason),
                                 QStringLiteral("KDE does not bind %1: %2").arg(key.label, reason))};
    };
    if (const QString error = errorOf(call(QStringLiteral("doRegister"), {id})); !error.isEmpty()) {
        actionBound_ = false;
        return refused(error);
    }
    const int wanted = combinedKey(sequence);
    const QDBusReply<QList<int>> set = call(
        QStringLiteral("setShortcut"), {id, QVariant::fromValue(QList<int>{wanted}), kSetPresent | kNoAutoloading});
    if (!set.isValid()) {
        actionBound_ = false;
        return refused(set.error().message());
    }
    // KGlobalAccel leaves out a key another program's shortcut holds.
    if (!set.value().contains(wanted)) {
        unregisterAction();
        return refused(t(QStringLiteral("een ander programma gebruikt die toets al"),
                         QStringLiteral("another program's shortcut uses that key")));
    }
    if (componentPath_.isEmpty()) {
        const QDBusReply<QDBusObjectPath> component = call(QStringLiteral("getComponent"), {kComponent});
        if (!component.isValid()) {
            unregisterAction();
            return refused(component.error().message());
        }
        componentPath_ = component.value().path();
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.connect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
                    SLOT(onPressed(QString, QString, qlonglong)));
        bus.connect(kService, componentPath_, kComponentInterface, QStringLiteral("globalShortcutReleased"), this,
                    SLOT(onReleased(QString, QString, qlonglong)));
    }
    actionBound_ = true;
    appLog(QStringLiteral("Sneltoets %1 gebonden in KGlobalAccel (tot Talvo stopt)").arg(sequence));
    return {ShortcutBinding::State::Bound, t(QStringLiteral("%1 is gebonden in KDE zolang Talvo draait").arg(key.label),
                                             QStringLiteral("%1 is bound in KDE while Talvo runs").arg(key.label))};
}

ShortcutBinding KGlobalAccelShortcuts::bindModifier(const ShortcutKey& key, const QString& modifier,
                                                    bool mayWriteSettings) {
    unregisterAction();
    bool changed = false;
    for (const QString& other : kModifiers)
        if (other != modifier || !mayWriteSettings) changed = removeModifierEntry(other) || changed;
    modifierBound_.clear();
    const QString value = kwin_modifier_only::entryValue(toggle_);
    if (!mayWriteSettings) {
        if (changed) reconfigureKwin();
        return {
            ShortcutBinding::State::NeedsUser,
            t(QStringLiteral("Sta Talvo toe %1 als KDE-sneltoets in te stellen (menu Sneltoets)").arg(key.label),
              QStringLiteral("Allow Talvo to set %1 as a KDE shortcut (Hotkey menu)").arg(key.label)),
            t(QStringLiteral("In %1, groep [%2], komt de regel \"%3=%4\": %3 alleen (links of rechts, KDE maakt "
                             "geen onderscheid) start en stopt dan het dicteren. Wat %3 alleen tot nu toe deed "
                             "(zoals het startmenu openen) vervalt zolang die regel er staat. Oudere KDE-versies lezen "
                             "de regel pas na opnieuw aanmelden."),
              QStringLiteral("%1, group [%2], gets the line \"%3=%4\": %3 alone (left or right, KDE does not "
                             "tell them apart) then starts and stops dictation. What %3 alone did so far "
                             "(such as opening the launcher) is replaced while that line is there. Older KDE versions "
                             "read the line only after logging in again."))
                .arg(QDir::toNativeSeparators(kwinrcPath_), QLatin1String(kwin_modifier_only::kGroup), modifier,
                     value)};
    }
    QLockFile lock(kwinrcPath_ + QStringLiteral(".lock"));
    if (!lockKwinrc(lock, kwinrcPath_)) {
        return {
            ShortcutBinding::State::Unavailable,
            t(QStringLiteral("%1 wordt door een ander programma geschreven: probeer het zo nog eens").arg(kwinrcPath_),
              QStringLiteral("Another program is writing %1: try again in a moment").arg(kwinrcPath_))};
    }
    QFile file(kwinrcPath_);
    // A missing file is an empty one; an unreadable one is not overwritten.
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        const QString reason = file.errorString();
        return {ShortcutBinding::State::Unavailable,
                t(QStringLiteral("%1 is niet te lezen: %2").arg(kwinrcPath_, reason),
                  QStringLiteral("%1 cannot be read: %2").arg(kwinrcPath_, reason))};
    }
    const QString before = QString::fromUtf8(file.readAll());
    file.close();
    const bool written = kwin_modifier_only::value(before, modifier) != value;
    if (written && !writeKwinrc(kwin_modifier_only::withEntry(before, modifier, value))) {
        return {ShortcutBinding::State::Unavailable, t(QStringLiteral("%1 is niet te schrijven").arg(kwinrcPath_),
                                                       QStringLiteral("%1 cannot be written").arg(kwinrcPath_))};
    }
    // Released first: KWin may write the file while it reloads.
    lock.unlock();
    // Newer KWins take the line in at once; KWin 5.27 reads the group only when it starts.
    if (written) reconfigureKwin();
    modifierBound_ = modifier;
    appLog(QStringLiteral("kwinrc [%1] %2 roept Talvo aan").arg(QLatin1String(kwin_modifier_only::kGroup), modifier));
    const QString nl = QStringLiteral("%1 alleen (links of rechts: KDE maakt geen onderscheid) is ingesteld in KDE");
    const QString en = QStringLiteral("%1 alone (left or right: KDE does not tell them apart) is set in KDE");
    if (!written) return {ShortcutBinding::State::Bound, t(nl.arg(modifier), en.arg(modifier))};
    return {ShortcutBinding::State::Bound,
            t(nl.arg(modifier) + QStringLiteral("; werkt het nog niet, meld u dan af en weer aan"),
              en.arg(modifier) + QStringLiteral("; if it does not work yet, log out and back in"))};
}

void KGlobalAccelShortcuts::unbind() {
    unregisterAction();
    bool changed = false;
    for (const QString& modifier : kModifiers) changed = removeModifierEntry(modifier) || changed;
    if (changed) reconfigureKwin();
    modifierBound_.clear();
}

void KGlobalAccelShortcuts::unregisterAction() {
    if (!actionBound_) return;
    actionBound_ = false;
    repeats_.released();
    if (const QString error = errorOf(call(QStringLiteral("unRegister"), {actionId()})); !error.isEmpty())
        appLog(QStringLiteral("KGlobalAccel haalt de sneltoets niet weg: ") + error);
}

bool KGlobalAccelShortcuts::removeModifierEntry(const QString& modifier) {
    QFile file(kwinrcPath_);
    if (!file.exists()) return false;
    QLockFile lock(kwinrcPath_ + QStringLiteral(".lock"));
    if (!lockKwinrc(lock, kwinrcPath_) || !file.open(QIODevice::ReadOnly)) return false;
    const QString before = QString::fromUtf8(file.readAll());
    file.close();
    if (kwin_modifier_only::value(before, modifier) != kwin_modifier_only::entryValue(toggle_)) return false;
    return writeKwinrc(kwin_modifier_only::withoutEntry(before, modifier));
}

bool KGlobalAccelShortcuts::writeKwinrc(const QString& text) {
    QDir().mkpath(QFileInfo(kwinrcPath_).absolutePath());
    QSaveFile file(kwinrcPath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        appLog(QStringLiteral("kwinrc niet geschreven: ") + file.errorString());
        return false;
    }
    return true;
}

void KGlobalAccelShortcuts::reconfigureKwin() {
    // KWin reads [ModifierOnlyShortcuts] again on reconfigure; without a KWin on the bus
    // the file is read at its next start.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("reconfigure")));
    if (reply.type() == QDBusMessage::ErrorMessage)
        appLog(QStringLiteral("KWin herlaadt niet: ") + reply.errorMessage());
}

void KGlobalAccelShortcuts::onPressed(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    if (component != kComponent || action != kAction || !actionBound_) return;
    // KWin sends a held key's repeats as presses of their own.
    if (!repeats_.newPress()) return;
    Q_EMIT pressed();
    // KGlobalAccel fires for exactly this key, never as part of a longer chord, so the
    // press itself can toggle.
    Q_EMIT toggled();
}

void KGlobalAccelShortcuts::onReleased(const QString& component, const QString& action, qlonglong /*timestamp*/) {
    if (component != kComponent || action != kAction || !actionBound_) return;
    repeats_.released();
    Q_EMIT released();
}

}  // namespace talvo
