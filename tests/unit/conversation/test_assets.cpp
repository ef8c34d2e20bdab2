// The pictures and sounds the conversation shows and plays, as committed under data/.
#include "conversation/Emoticons.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace parloo;

namespace {

// PARLOO_SOURCE_DIR is pasted before "/data" by literal concatenation, so assets are read from the
// source tree.
QString DataDir() { return QStringLiteral(PARLOO_SOURCE_DIR "/data"); }

QByteArray Read(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, which the tests below treat as a failure.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Assets, EveryEmoticonOfTheTableIsAPictureOfItsKind)
{
    const QStringList files = EmoticonFiles();
    ASSERT_EQ(files.size(), 23);
    int count = 0;
    const EmoticonRule *rules = EmoticonTable(&count);
    // Every rule's file must appear in the list. Files that no rule names are still checked by the
    // loop below.
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(files.contains(QLatin1String(rules[i].file))) << rules[i].file;
    for (int i = 0; i < files.size(); ++i) {
        // The files must be named ref1, ref2 and so on, in list order. Only the part before the
        // first dot is compared, so files[0] must start "ref1.".
        EXPECT_EQ(files[i].section(QLatin1Char('.'), 0, 0), QStringLiteral("ref%1").arg(i + 1));
        const QString path = DataDir() + QStringLiteral("/Emoticons/") + files[i];
        const QByteArray bytes = Read(path);
        ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
        // The extension alone picks the expected signature. Any name not ending in .gif must be a
        // PNG.
        if (files[i].endsWith(QLatin1String(".gif")))
            EXPECT_TRUE(bytes.startsWith("GIF89a")) << path.toStdString();
        else
            EXPECT_TRUE(bytes.startsWith("\x89PNG")) << path.toStdString();
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes)) << path.toStdString();
        EXPECT_EQ(image.size(), QSize(16, 16)) << path.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel()) << path.toStdString();
    }
}

TEST(Assets, EmoticonButtonGlyphIsABitmap)
{
    const QByteArray bytes = Read(DataDir() + QStringLiteral("/emot.bmp"));
    ASSERT_TRUE(bytes.startsWith("BM"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
    EXPECT_GE(image.width(), 16);
}

class Sounds : public ::testing::TestWithParam<const char *> {};

// The header is read at fixed offsets of the 44-byte layout: RIFF size at 4, format tag at 20,
// channels at 22, rate at 24, bits at 34, and "data" at 36 with its size at 40. So the data chunk
// must directly follow a 16-byte fmt chunk.
TEST_P(Sounds, ShortSixteenBitPcmWave)
{
    const QByteArray wav = Read(DataDir() + QStringLiteral("/Sounds/") + QLatin1String(GetParam()));
    ASSERT_GE(wav.size(), 44);
    ASSERT_TRUE(wav.startsWith("RIFF"));
    ASSERT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    EXPECT_EQ(u32(4), quint32(wav.size() - 8));
    EXPECT_EQ(u16(20), 1);  // PCM
    EXPECT_EQ(u16(34), 16);  // bits per sample
    const quint32 rate = u32(24);
    const quint16 channels = u16(22);
    ASSERT_EQ(wav.mid(36, 4), QByteArray("data"));
    const quint32 dataBytes = u32(40);
    EXPECT_EQ(dataBytes, quint32(wav.size() - 44));
    // The duration is data bytes divided by (rate × channels × 2 bytes a sample). For example,
    // 44100 Hz mono with 44100 data bytes gives 0.5 s, which lies inside the allowed 0.1 to 2 s.
    const double seconds = double(dataBytes) / (rate * channels * 2);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 2.0);
    // Audible, not clipped, and silent at the end (no click when it stops).
    int peak = 0;
    // Every 16-bit sample after the header is read as signed little-endian. The i + 1 bound keeps
    // each read inside the array.
    for (quint32 i = 44; i + 1 < quint32(wav.size()); i += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(wav.constData() + i))));
    EXPECT_GT(peak, 3000);
    // A peak of 32767, or 32768 from a sample of -32768, fails as clipped.
    EXPECT_LT(peak, 32767);
    // Only the final sample is checked; its magnitude must stay under 64.
    EXPECT_LT(std::abs(int(qFromLittleEndian<qint16>(wav.constData() + wav.size() - 2))), 64);
}

INSTANTIATE_TEST_SUITE_P(Alerts, Sounds, ::testing::Values("NewMessage.wav", "SignIn.wav"));

}  // namespace
