// The language-file loader and the texts read from it.
#include "FuzzText.h"

#include "i18n/LanguageFile.h"

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    LanguageDocument doc;
    const bool loaded = doc.loadFromData(fuzz::Bytes(data, size));
    // The value loadFromData returns must agree with isLoaded afterwards.
    fuzz::Check(loaded == doc.isLoaded(), "load result and state disagree");
    for (const char *element :
         {"msgLoginFail", "OnlineCaption", "TForm1", "btnSignin", "Version"}) {
        const QString caption =
            ReadLanguageText(doc, QLatin1String(element), QStringLiteral("Caption"));
        // After a failed load, every element's Caption must read back empty; any text from an
        // unloaded file aborts.
        fuzz::Check(loaded || caption.isEmpty(), "a text from a file that did not load");
    }
    return 0;
}
