#include "Simulator.h"

namespace parloo::sim {

QString Action::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

}  // namespace parloo::sim
