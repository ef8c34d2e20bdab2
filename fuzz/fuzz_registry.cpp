// The registry file: import, export, import the export again: the same keys and values.
#include "FuzzText.h"

#include "platform/RegistryStore.h"

using namespace parloo;

// Every input is a round-trip test: whatever the first store makes of the raw text is taken as the
// baseline.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemoryRegistryStore first;
    first.importText(fuzz::Text(data, size));
    const QString exported = first.exportText();

    MemoryRegistryStore second;
    // The second store reads only the first store's export, so the checks compare what survives
    // one export and import, not the raw input.
    second.importText(exported);
    // QStringList equality is ordered, so the key order must survive as well as the set of keys.
    fuzz::Check(second.keys() == first.keys(), "the keys change through export and import",
                exported);
    for (const QString &key : first.keys()) {
        const QStringList names = first.valueNames(key);
        fuzz::Check(second.valueNames(key) == names, "the value names change", key);
        for (const QString &name : names)
            fuzz::Check(first.value(key, name) == second.value(key, name),
                        "a value changes through export and import", key + u'\\' + name);
    }
    // A second export must match the first byte for byte, so the text reaches a fixed point after
    // one round trip.
    fuzz::Check(second.exportText() == exported, "the export changes when read back", exported);
    return 0;
}
