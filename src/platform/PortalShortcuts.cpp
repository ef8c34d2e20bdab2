/*
 * Binds application hotkeys through the desktop portal's GlobalShortcuts interface on the session
 * bus. NewPortalShortcuts first asks the portal for its version property and only then builds a
 * PortalShortcuts. That object creates a portal session asynchronously and, once the Response
 * arrives, sends the whole set of wanted combinations with BindShortcuts; every later grab or
 * release sends the set again. Activated signals for that session are mapped back to hotkey ids
 * through the names "Hotkey<id>", and PortalTrigger turns a Qt key combination into the portal's
 * preferred-trigger text.
 */
#include "platform/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QKeySequence>
#include <QObject>
#include <QUuid>
#include <map>

namespace parloo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the a(sa{sv}) list that BindShortcuts takes: the shortcut's name and its
// properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &arg, const PortalShortcut &s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalShortcut &s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

}  // namespace
}  // namespace parloo

Q_DECLARE_METATYPE(parloo::PortalShortcut)

namespace parloo {

namespace {

QString hotkeyName(int id) { return QStringLiteral("Hotkey%1").arg(id); }

// One portal session; the shortcuts are bound again whenever they change. Until the session
// exists the wanted combinations wait.
class PortalShortcuts final : public QObject, public QDBusContext, public GlobalHotkeys {
    Q_OBJECT
public:
    explicit PortalShortcuts(Pressed pressed)
        : m_bus(QDBusConnection::sessionBus()), m_pressed(std::move(pressed))
    {
        // The struct and its list must be known to the D-Bus type system before bind can marshal a
        // list of them.
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                      SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        // The token is "parloo" plus the first 12 of the UUID's 32 hex digits; it names both the
        // CreateSession request and the session.
        const QString token =
            QStringLiteral("parloo%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QVariantMap options{{QStringLiteral("handle_token"), token},
                            {QStringLiteral("session_handle_token"), token}};
        whenAnswered(token, call(QStringLiteral("CreateSession"), {options}),
                     [this](const QVariantMap &r) {
                         // A cancelled or failed CreateSession never reaches this, so m_session
                         // stays empty and bind keeps doing nothing.
                         m_session = r.value(QStringLiteral("session_handle")).toString();
                         bind();
                     });
    }

    bool grab(int id, QKeyCombination keys) override
    {
        const QString trigger = PortalTrigger(keys);
        if (trigger.isEmpty())
            return false;
        // Grabbing an id again replaces its combination; the whole set is rebound each time.
        m_wanted[id] = trigger;
        bind();
        return true;
    }

    void release(int id) override
    {
        if (m_wanted.erase(id))
            bind();
    }

public Q_SLOTS:
    void activated(const QDBusObjectPath &session, const QString &shortcut, qulonglong,
                   const QVariantMap &)
    {
        // Activations from other sessions on the same portal are ignored.
        if (session.path() != m_session)
            return;
        // Matched by name: "Hotkey3" reaches id 3 only while 3 is still wanted.
        for (const auto &[id, trigger] : m_wanted)
            if (shortcut == hotkeyName(id)) {
                m_pressed(id);
                return;
            }
    }

    void response(uint result, const QVariantMap &results)
    {
        // The Response signal comes from the request object, so the message's path tells which
        // call it answers.
        auto it = m_answers.find(message().path());
        if (it == m_answers.end())
            return;
        // The entry is removed before the callback runs and whatever the result, so a cancelled or
        // failed request leaves nothing behind.
        auto done = std::move(it->second);
        m_answers.erase(it);
        if (result == 0)  // 0: granted; 1: cancelled by the user; 2: failed
            done(results);
    }

private:
    QDBusMessage call(const QString &method, const QVariantList &args)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        m.setArguments(args);
        return m;
    }

    // Sends the call; its request object answers later with the signal Response. The
    // request's path follows from the token, so the answer is listened for before the call
    // goes out and cannot be missed.
    void whenAnswered(const QString &token, const QDBusMessage &message,
                      std::function<void(const QVariantMap &)> done)
    {
        // The request path uses the caller's unique bus name without its colon and with dots as
        // underscores: ":1.42" with token T gives /org/freedesktop/portal/desktop/request/1_42/T.
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
        m_answers[request] = std::move(done);
        m_bus.connect(kService, request, kRequest, QStringLiteral("Response"), this,
                      SLOT(response(uint, QVariantMap)));
        m_bus.asyncCall(message);
    }

    void bind()
    {
        // Combinations grabbed before the session exists wait in m_wanted and go out from the
        // CreateSession answer.
        if (m_session.isEmpty())
            return;
        QList<PortalShortcut> shortcuts;
        // Id 1 is described as the main window; any other id as the conversation window.
        for (const auto &[id, trigger] : m_wanted)
            shortcuts.append({hotkeyName(id),
                              {{QStringLiteral("description"),
                                id == 1 ? QStringLiteral("Show the main window")
                                        : QStringLiteral("Show the conversation window")},
                               {QStringLiteral("preferred_trigger"), trigger}}});
        // Arguments: the session path, the shortcut list, an empty parent window and no options;
        // no answer to this call is awaited.
        m_bus.asyncCall(call(QStringLiteral("BindShortcuts"),
                             {QVariant::fromValue(QDBusObjectPath(m_session)),
                              QVariant::fromValue(shortcuts), QString(), QVariantMap()}));
    }

    QDBusConnection m_bus;
    Pressed m_pressed;
    QString m_session;
    std::map<int, QString> m_wanted;
    std::map<QString, std::function<void(const QVariantMap &)>> m_answers;
};

}  // namespace

QString PortalTrigger(QKeyCombination keys)
{
    const int key = keys.key();
    QString name;
    // Letters become lower case, digits stay as they are (Qt's digit keys equal their ASCII
    // codes), and other keys take Qt's portable name, such as "F5".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QChar(char16_t(key - Qt::Key_A + 'a'));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QChar(char16_t(key));
    else if (key != Qt::Key_unknown && key != 0)
        name = QKeySequence(key).toString(QKeySequence::PortableText);
    if (name.isEmpty())
        return {};
    QString trigger;
    // Modifiers come in the order CTRL, ALT, SHIFT; others, such as Meta, are left out. Ctrl+Alt+C
    // gives "CTRL+ALT+c".
    if (keys.keyboardModifiers() & Qt::ControlModifier)
        trigger += QStringLiteral("CTRL+");
    if (keys.keyboardModifiers() & Qt::AltModifier)
        trigger += QStringLiteral("ALT+");
    if (keys.keyboardModifiers() & Qt::ShiftModifier)
        trigger += QStringLiteral("SHIFT+");
    return trigger + name;
}

std::unique_ptr<GlobalHotkeys> NewPortalShortcuts(GlobalHotkeys::Pressed pressed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kInterface, QStringLiteral("version")});
    // Anything but a reply, including an error or no answer within two seconds, means no usable
    // portal.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    return std::make_unique<PortalShortcuts>(std::move(pressed));
}

}  // namespace parloo

#include "PortalShortcuts.moc"
