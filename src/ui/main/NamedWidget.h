#pragma once
// A widget or action given its object name (the member's name) as it is made. Shared by the
// files of TForm1.
#include <QString>

namespace parloo {

template <typename W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace parloo
