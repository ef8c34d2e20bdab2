#pragma once
// The language texts the conversation windows show, by string id.
#include <QString>

namespace parloo {

// The current text of a string id (the language file's, else the built-in one).
QString ChatText(const char *id);
// The text with its first "%s" replaced by the argument.
QString ChatTextArg(const char *id, const QString &arg);

}  // namespace parloo
