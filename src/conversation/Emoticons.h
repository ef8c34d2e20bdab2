#pragma once
// The emoticon codes, their pictures in the "Emoticons" folder beside the program, and their
// replacement in a message text.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace parloo {

struct EmoticonRule {
    const char *code;  // as it appears after "<" and ">" are escaped; most end with a blank
    const char *file;  // picture in the Emoticons folder
    bool anyCase;  // letters compared without regard to case
};

// The substitution table, applied in this order.
const EmoticonRule *EmoticonTable(int *count);

// The 23 pictures ref1 ... ref23, in the order of the picker's grid, with their extensions.
QStringList EmoticonFiles();

// The picker's 23 codes, in the order of EmoticonFiles().
QStringList EmoticonCodes();

// Stands for the Emoticons folder's address inside a prepared text until it is resolved.
inline constexpr QLatin1StringView kEmoticonMarker{"prlfbemcbrp_uniquestr"};

// Replaces every code of the table by
// "</prev><img src="<kEmoticonMarker>/FILE"></img><prev>". A code written with a trailing
// blank matches before a blank, a tab, a line break or the end of the text, and that blank
// stays in the text: "Zoë :) tu" keeps the blank after the picture, "Bonjour :)" ends in one.
void ReplaceEmoticons(QString &text);

// "file://" + the Emoticons folder under installFolder, with "/" separators and no trailing
// separator; characters that would end an attribute or open a tag are percent-encoded.
QString EmoticonFolderUrl(const QString &installFolder);

// True when url names one of the emoticon pictures under folderUrl: the one kind of picture a
// conversation display loads.
bool IsEmoticonPicture(const QUrl &url, const QString &folderUrl);

}  // namespace parloo
