/*
 * Finds the music being played in two independent ways, each returning an empty string when it
 * finds nothing. ReadWinampTitle opens a short-lived X connection, looks through each screen's
 * top-level windows and their direct children for one whose WM_CLASS names the Winamp class, and
 * returns that window's title. ReadMprisSong lists the MPRIS players on a D-Bus connection, takes
 * the first one in name order that is playing and has a title, and formats its artist and title.
 */
#include "platform/MusicPlayers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusArgument>
#include <QStringList>
#include <QVariantMap>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace parloo {

namespace {
constexpr int kTitleLimit = 254;  // a 255-character buffer with its terminating null
const char kWinampClass[] = "Winamp v1.x";

// Interns the name, creating the atom if the server does not know it yet; returns XCB_ATOM_NONE
// when no reply comes.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (!r)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = r->atom;
    free(r);
    return a;
}

QByteArray property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
{
    // Reads at most 4096 32-bit units from offset 0 without deleting the property. A property of
    // another type comes back with no value, so the result is then empty.
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr);
    if (!r)
        return {};
    QByteArray value(static_cast<const char *>(xcb_get_property_value(r)),
                     xcb_get_property_value_length(r));
    free(r);
    return value;
}

bool isWinamp(xcb_connection_t *c, xcb_window_t w)
{
    // WM_CLASS holds the instance name and the class name, each ended by a null.
    const QList<QByteArray> parts = property(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    // The trailing null leaves an empty last part, which never equals the class name; a window
    // without WM_CLASS gives no match.
    for (const QByteArray &p : parts)
        if (p == kWinampClass)
            return true;
    return false;
}

QList<xcb_window_t> children(xcb_connection_t *c, xcb_window_t w)
{
    QList<xcb_window_t> out;
    xcb_query_tree_reply_t *r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r)
        return out;
    const xcb_window_t *kids = xcb_query_tree_children(r);
    for (int i = 0; i < xcb_query_tree_children_length(r); ++i)
        out.append(kids[i]);
    free(r);
    return out;
}

QString titleOf(xcb_connection_t *c, xcb_window_t w)
{
    QString title;
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    // The atoms are interned anew on every call. The UTF-8 _NET_WM_NAME is used first, and the
    // Latin-1 WM_NAME only when that is empty or absent; either way the result is cut to
    // kTitleLimit characters.
    const QByteArray netName = property(c, w, atom(c, "_NET_WM_NAME"), utf8);
    if (!netName.isEmpty())
        title = QString::fromUtf8(netName);
    else
        title = QString::fromLatin1(property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
    return title.left(kTitleLimit);
}
}  // namespace

QString ReadWinampTitle(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    xcb_connection_t *c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), nullptr);
    if (!c)
        return {};
    // From here on, the guard disconnects on every return, including the failed-connection return
    // just below.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> guard(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return {};
    // Top-level windows are the root's children; under a reparenting window manager the
    // client window sits one level further down, inside its frame.
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem;
         xcb_screen_next(&s)) {
        for (xcb_window_t top : children(c, s.data->root)) {
            // The first match wins, going screen by screen and in the order query_tree lists the
            // windows.
            if (isWinamp(c, top))
                return titleOf(c, top);
            for (xcb_window_t inner : children(c, top))
                if (isWinamp(c, inner))
                    return titleOf(c, inner);
        }
    }
    return {};
}

namespace {
const QString kMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
constexpr int kBusTimeoutMs = 1500;

QVariant playerProperty(const QDBusConnection &bus, const QString &service, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kPlayer << name;
    // This blocks for up to kBusTimeoutMs per property, so each player checked can cost two such
    // waits.
    const QDBusMessage answer = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return answer.arguments().first().value<QDBusVariant>().variant();
}

QVariantMap toMap(const QVariant &v)
{
    // A dictionary such as Metadata arrives still marshalled as a QDBusArgument and is
    // demarshalled here; anything else goes through QVariant::toMap.
    if (v.canConvert<QDBusArgument>()) {
        QVariantMap map;
        v.value<QDBusArgument>() >> map;
        return map;
    }
    return v.toMap();
}

QString plain(const QVariant &v)
{
    if (v.canConvert<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    // A value that is still marshalled is read as a string list, as xesam:artist is, and then
    // joined.
    if (v.canConvert<QDBusArgument>()) {
        QStringList list;
        v.value<QDBusArgument>() >> list;
        return list.join(QStringLiteral(", "));
    }
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}
}  // namespace

QString ReadMprisSong(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return {};
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    QStringList players;
    for (const QString &n : names.value())
        if (n.startsWith(kMprisPrefix))
            players << n;
    // Sorting keeps the choice stable when several players are playing at once: the alphabetically
    // first one with a title wins.
    players.sort();
    for (const QString &service : players) {
        if (playerProperty(bus, service, QStringLiteral("PlaybackStatus")).toString() !=
            QLatin1String("Playing"))
            continue;
        const QVariantMap meta = toMap(playerProperty(bus, service, QStringLiteral("Metadata")));
        const QString title = plain(meta.value(QStringLiteral("xesam:title"))).simplified();
        const QString artist = plain(meta.value(QStringLiteral("xesam:artist"))).simplified();
        if (title.isEmpty())
            continue;
        // Example: the artists "A" and "B" with the title "Song" give "A, B - Song"; with no
        // artist the result is just "Song".
        return artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
    }
    return {};
}

QString ReadMprisSong() { return ReadMprisSong(QDBusConnection::sessionBus()); }

}  // namespace parloo
