/*
 * Tests the smaller protocol helpers: the endpoints file and the service address check built on
 * it, id and host label checks, picture format and decoding rules, the language field of error
 * reports, and the length cap on names read from the service. Endpoints are shared state, so tests
 * that change them with SetEndpoints restore the defaults at their end. Picture inputs are encoded
 * at run time with Qt's image writers. The name test runs one oversized name through six different
 * readers and expects the same capped result from each.
 */
#include "productweb/ErrorReport.h"
#include "session/Endpoints.h"
#include "protocol/BuddyList.h"
#include "protocol/Channel.h"
#include "protocol/Friends.h"
#include "protocol/Pictures.h"
#include "protocol/Sending.h"
#include "protocol/SignIn.h"
#include "session/Scraping.h"

#include <QBuffer>
#include <QImageWriter>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace parloo;

// Each key in the ini file replaces only its own default. The cookie domain keeps its default, and
// "bad/host" is dropped in favour of the default. ServiceUrl, ServiceRoot and ChannelHostName use
// the loaded values straight after the call, with no SetEndpoints in between.
TEST(EndpointsFile, ValuesOverrideDefaultsOneByOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("endpoints.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[service]\nweb_host=www.service.localhost:8123\nchannel_domain=service.localhost:8123\n"
        "[ipecho]\nsecond=bad/host\n");
    f.close();
    const TEndpoints e = LoadEndpoints(dir.path());
    EXPECT_EQ(e.WebHost, QStringLiteral("www.service.localhost:8123"));
    EXPECT_EQ(e.CookieDomain, QStringLiteral(".facebook.com"));
    EXPECT_EQ(e.IpEchoSecond, QStringLiteral("checkip.amazonaws.com"));  // a path is not a host
    EXPECT_EQ(ServiceUrl(QStringLiteral("/logout.php")),
              QStringLiteral("http://www.service.localhost:8123/logout.php"));
    EXPECT_EQ(ServiceRoot(), QStringLiteral("http://www.service.localhost:8123"));
    EXPECT_EQ(ChannelHostName(QStringLiteral("ch5")),
              QStringLiteral("0.ch5.service.localhost:8123"));
    // A directory without the file gives all defaults.
    EXPECT_EQ(LoadEndpoints(dir.filePath(QStringLiteral("absent"))).WebHost,
              QStringLiteral("www.facebook.com"));
}

// An address counts as the service only when its scheme is http or https and its host, with case
// and port ignored, is the web host or lies under the cookie domain. The suffix must start at a
// label boundary, so "notservice.localhost" fails. The web host followed by more labels fails, and
// so do ftp and a relative address without a host.
TEST(EndpointsFile, ServiceAddressesAreTheWebHostAndTheCookieDomain)
{
    TEndpoints e;
    e.WebHost = QStringLiteral("www.service.localhost:8123");
    e.CookieDomain = QStringLiteral(".service.localhost");
    SetEndpoints(e);
    struct Row {
        const char *url;
        bool service;
    };
    const Row rows[] = {
        {"http://www.service.localhost:8123/login.php", true},
        {"https://login.service.localhost/login.php?login_attempt=1", true},
        {"https://SERVICE.localhost:4430/x", true},
        {"http://evil.localhost:8123/login.php", false},
        {"http://www.service.localhost.evil.example/login.php", false},
        {"http://notservice.localhost/login.php", false},
        {"ftp://www.service.localhost/login.php", false},
        {"/login.php", false},  // relative: no host
        {"", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(IsServiceAddress(QLatin1String(r.url)), r.service) << r.url;
    // A cookie domain without an inner dot covers no host but the web host itself.
    e.CookieDomain = QStringLiteral(".localhost");
    SetEndpoints(e);
    EXPECT_FALSE(IsServiceAddress(QStringLiteral("http://evil.localhost/login.php")));
    EXPECT_TRUE(IsServiceAddress(QStringLiteral("http://www.service.localhost:8123/login.php")));
    // Back to defaults for later tests.
    SetEndpoints(TEndpoints{});
}

// A 20-digit id passes and a 21-digit one fails. A lone minus, letters, blanks, slashes and "&"
// all fail. A host label may hold letters, digits, "-" and "_", must not be empty, and may not
// contain dots, slashes, colons or "#".
TEST(Ids, DecimalAndHostLabelChecks)
{
    for (const char *ok : {"0", "123", "-1", "18446744073709551615"})
        EXPECT_TRUE(IsDecimalId(QLatin1String(ok))) << ok;
    for (const char *bad : {"", "-", "12a", "1 2", "../x", "1&x=2", "123456789012345678901"})
        EXPECT_FALSE(IsDecimalId(QLatin1String(bad))) << bad;
    EXPECT_TRUE(IsHostLabel(QStringLiteral("ch-12_a")));
    for (const char *bad : {"", "a.b", "a/b", "a:1", "evil.example#"})
        EXPECT_FALSE(IsHostLabel(QLatin1String(bad))) << bad;
}

// A format is chosen only when the whole address ends in .jpg, .jpeg, .gif or .png, in any case,
// so a query after the extension gives no format.
TEST(Pictures, FormatByExtension)
{
    struct Row {
        const char *address;
        const char *format;
    };
    const Row rows[] = {
        {"http://pics/p_1.jpg", "JPEG"},
        {"http://pics/P_1.JPG", "JPEG"},
        {"http://pics/a.jpeg", "JPEG"},
        {"http://pics/a.gif", "GIF"},
        {"http://pics/a.png", "PNG"},
        {"http://pics/a.bmp", ""},
        {"http://pics/a", ""},
        {"http://pics.x/a.png?v=1", ""},  // the query is part of it
        {"http://pics/a.png?x=b/c", ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(PictureFormat(QLatin1String(r.address)), QByteArray(r.format)) << r.address;
}

TEST(Pictures, DecodeRules)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");

    // The picture decodes at its 3 x 2 size.
    const std::optional<QImage> decoded = DecodePicture(png, QStringLiteral("http://p/a.png"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(3, 2));
    // With an unknown extension the result is engaged but null. Empty or undecodable bytes give no
    // result at all.
    const std::optional<QImage> unknown = DecodePicture(png, QStringLiteral("http://p/a.bmp"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->isNull());  // shown as an empty picture
    EXPECT_FALSE(DecodePicture(QByteArray(), QStringLiteral("http://p/a.png")).has_value());
    EXPECT_FALSE(
        DecodePicture(QByteArray("not a picture"), QStringLiteral("http://p/a.jpg")).has_value());
}

TEST(Reports, LangField)
{
    // The language file name gets "#" and the report kind appended.
    EXPECT_EQ(ErrorReportLang(QStringLiteral("English.lang"), QLatin1String(kReportSessionLost)),
              QStringLiteral("English.lang#0002"));
}

namespace {
// A picture encoded at test time. A one-bit picture compresses to almost nothing whatever its
// size, so a 20000 x 20000 PNG is a few kilobytes: the shape of a decompression bomb.
QByteArray Encoded(int width, int height, const char *format, bool progressive = false)
{
    // The bomb rows use one-bit pictures; progressive rows are written in 32-bit colour.
    QImage source(width, height, progressive ? QImage::Format_RGB32 : QImage::Format_Mono);
    source.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    // EXPECT, not ASSERT, since gtest's ASSERT cannot return a value. A failed write leaves the
    // bytes empty, which the row loop's ASSERT_FALSE catches.
    EXPECT_TRUE(writer.write(source)) << writer.errorString().toStdString();
    return bytes;
}
}  // namespace

// The largest side a picture from outside may have.
constexpr int kSide = 4096;

// Pictures from outside are refused by the size their header claims, before any pixel is
// decoded; ordinary ones (a progressive JPEG among them) still decode.
TEST(Pictures, DecodeWithinSizeBounds)
{
    // A side above kSide is refused: 4096 x 8 decodes, while 4097 x 8 and 8 x 6000 do not. The
    // 20000 x 20000 picture is refused although its bytes are under a megabyte.
    struct Row {
        const char *what;
        QByteArray bytes;
        const char *address;
        QSize decoded;  // invalid: refused
    };
    const Row rows[] = {
        {"a profile picture", Encoded(50, 50, "PNG"), "http://p/a.png", QSize(50, 50)},
        {"the largest side allowed", Encoded(kSide, 8, "PNG"), "http://p/a.png", QSize(kSide, 8)},
        {"a progressive JPEG", Encoded(200, 120, "JPEG", true), "http://p/a.jpg", QSize(200, 120)},
        {"one pixel too wide", Encoded(kSide + 1, 8, "PNG"), "http://p/a.png", {}},
        {"a tall picture", Encoded(8, 6000, "PNG"), "http://p/a.png", {}},
        {"a 20000 x 20000 bomb", Encoded(20000, 20000, "PNG"), "http://p/a.png", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_FALSE(r.bytes.isEmpty());
        // Every input stays small, so a refusal comes from the claimed size and not from the byte
        // count.
        EXPECT_LT(r.bytes.size(), 1 << 20);
        const std::optional<QImage> image = DecodePicture(r.bytes, QLatin1String(r.address));
        if (r.decoded.isValid()) {
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(image->size(), r.decoded);
        } else {
            EXPECT_FALSE(image.has_value());
        }
    }
}

// A name of megabytes from the service (a message's sender, a buddy, a friend list, a friend of
// the directory, the user's own name) is cut where it is read, and its line breaks go, before
// it reaches a tab, a title, the display or a log line.
TEST(Names, AreCappedWhereTheyAreRead)
{
    // "Eve", a CR and 2 Mi letters; every reader must give "Eve eee...", with the CR turned into a
    // blank.
    const QString huge = QStringLiteral("Eve\r") + QString(2 * 1024 * 1024, u'e');
    const QString json = huge;  // no character of it needs a JSON escape
    const struct {
        const char *where;
        std::function<QString()> read;
    } readers[] = {
        {"channel message",
         [&] {
             TMSg m;
             // The name arrives as the from_name of a channel message, with the CR written as a
             // JSON "\r" escape.
             ParseMessage(QStringLiteral(R"({"t":"msg","ms":[{"msg":{"text":"hi","time":1,)"
                                         R"("clientTime":2,"msgID":"1"},"from":9,"from_name":")") +
                              QString(json).replace(u'\r', QLatin1String("\\r")) +
                              QStringLiteral(R"("}]})"),
                          m);
             return m.FromName;
         }},
        {"buddy names of a poll",
         [&] {
             return BuddyNamesFromInfo(QStringLiteral(R"(},"userInfos":{"12":{"name":")") +
                                       QString(json).replace(u'\r', QLatin1String("\\r")) +
                                       QStringLiteral(R"("}})"))
                 .value(QStringLiteral("12"));
         }},
        {"one buddy's name",
         [&] {
             return BuddyNameFromInfo(QStringLiteral("12"),
                                      QStringLiteral(R"(},"userInfos":{"12":{"name":")") +
                                          QString(json).replace(u'\r', QLatin1String("\\r")) +
                                          QStringLiteral(R"("}})"));
         }},
        {"friend list",
         [&] {
             QStringList buddy, signOn;
             // The huge name belongs to friend list 20.
             ReadFriendLists(QStringLiteral(R"({"flData":{"10":{"n":"A"},"20":{"n":")") +
                                 QString(json).replace(u'\r', QLatin1String("\\r")) +
                                 QStringLiteral(R"("}}},"x":1)"),
                             buddy, signOn);
             return buddy.value(0).mid(4);  // "G20:" + name
         }},
        {"friends directory",
         [&] {
             return ReadDirectoryPage(
                        QStringLiteral(R"({"payload":{"entries":[{"id":"1001","title":")") +
                        QString(json).replace(u'\r', QLatin1String("\\r")) +
                        QStringLiteral(R"(","pic":""}]}})"))
                 .value(0)
                 .Name;
         }},
        {"own name on the signed-in page",
         [&] {
             // The own name is scraped from the navAccountName link, with the CR left raw.
             return ScrapeSessionTokens(
                        QStringLiteral("<script>window.Env={user:1001,method:\"GET\"};</script>"
                                       "<a id=\"navAccountName\" href=\"x\">") +
                        huge + QStringLiteral("</a>"))
                 .UserName;
         }},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.where);
        const QString name = r.read();
        // Each input exceeds the cap, so each reader returns exactly kMaxNameLength characters.
        EXPECT_EQ(name.size(), kMaxNameLength);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Eve eee")));
        EXPECT_FALSE(name.contains(u'\r'));
    }
}
