// Picture decoding, by the address's extension; the extension follows the input's signature
// so that mutated pictures keep reaching their own decoder.
#include "FuzzText.h"

#include "protocol/Pictures.h"

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    QString address = QStringLiteral("http://pics.service.localhost/p_1.jpg");
    if (bytes.startsWith("GIF"))
        address = QStringLiteral("http://pics.service.localhost/p_1.gif");
    else if (bytes.startsWith("\x89PNG"))
        address = QStringLiteral("http://pics.service.localhost/p_1.PNG");
    if (const auto image = DecodePicture(bytes, address))
        fuzz::Check(!image->isNull(), "a decoded picture that is empty");
    DecodePicture(bytes, QStringLiteral("http://pics.service.localhost/p_1.bmp?x.gif/y"));
    return 0;
}
