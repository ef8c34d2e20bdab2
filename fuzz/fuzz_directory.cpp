// One page of the friends directory.
#include "FuzzText.h"

#include "protocol/Friends.h"
#include "session/Ids.h"

using namespace parloo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString answer = fuzz::Text(data, size);
    // Whatever the input, each entry's id must pass IsDecimalId; otherwise the check aborts and
    // the fuzzer keeps the input.
    for (const TDirectoryEntry &e : ReadDirectoryPage(answer))
        fuzz::Check(IsDecimalId(e.Id), "a directory entry whose id is not decimal", e.Id);
    return 0;
}
