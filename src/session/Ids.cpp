/*
 * Checks ids that come from the network: each must be a run of 1 to 20 ASCII digits, and
 * IsDecimalId also allows one leading minus.
 */
#include "session/Ids.h"

namespace parloo {

bool IsUnsignedDecimalId(const QString &id)
{
    if (id.isEmpty() || id.size() > 20)
        return false;
    for (QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool IsDecimalId(const QString &id)
{
    return IsUnsignedDecimalId(id.startsWith(QLatin1Char('-')) ? id.mid(1) : id);
}

}  // namespace parloo
